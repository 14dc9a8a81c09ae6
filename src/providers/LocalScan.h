#pragma once

#include "compare/FilterEngine.h"
#include "model/SyncOptions.h"
#include "providers/SyncProvider.h"

namespace ordel {

/// One parallel walk of a local folder tree.
struct LocalScanRequest {
    /// Absolute path of the folder to list, in its stored spelling.
    QString root;
    SymlinkMode symlinkMode = SymlinkMode::skip;
    /// Folders listed at the same time.
    int concurrency = 1;
    /// Failed listings are tried twice more on a network volume.
    bool isNetworkFS = false;
    FilterEngine::ScanFilter filter;
    ScanProgressHandler progress;
};

struct LocalScanResult {
    FileListing entries;
    PathSet incomplete;
    PathSet skippedLinks;
    /// Our temporary files left behind by a run that died.
    PathSet staleTemporaries;
    /// Relative path → stored relative spelling, for entries whose spellings differ.
    PathMap<QString> diskPaths;
};

/// Walks the tree on `concurrency` threads. Cancellation stops the walk at the next item and
/// returns what was merged; nothing fails the scan as a whole.
LocalScanResult runLocalScan(const LocalScanRequest& request, std::stop_token stop);

} // namespace ordel

#pragma once

#include "compare/FileEntry.h"
#include "compare/FilterEngine.h"
#include "model/SyncOptions.h"
#include "providers/SyncProvider.h"

#include <QByteArray>

#include <stop_token>

namespace ordel {

class SftpSession;

/// What a listing of a remote tree found, and where it could not look.
struct ScanResult {
    FileListing entries;
    PathSet incompletePaths;
};

/// Lists the whole tree below `basePath` with one find command on the server, reading its
/// output as it streams in; progress after every 1,000 new entries and once at the end.
/// Throws `SFTPProviderError::incompleteScan` when the output cannot be trusted (no end
/// marker, a malformed record, or a failed find without a single entry), the session's error
/// when the command cannot run, and `CancellationError`.
ScanResult findScan(SftpSession& session, const QByteArray& basePath, SymlinkMode mode,
                    const FilterEngine::ScanFilter& filter, const ScanProgressHandler& progress, std::stop_token stop);

} // namespace ordel

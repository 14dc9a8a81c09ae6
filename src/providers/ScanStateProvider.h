#pragma once

#include "compare/FilterEngine.h"
#include "providers/SyncProvider.h"

#include <mutex>

namespace ordel {

/// The part of the contract every backend keeps alike: the scan settings the orchestrator
/// hands over, what the last scan left behind, and the stored spellings of listed paths.
/// Guarded by its own mutex, apart from each backend's state.
class ScanStateProvider : public SyncProvider {
public:
    PathSet incompletePaths() const override;
    PathSet skippedLinkPaths() const override;
    PathSet staleTemporaryPaths() const override;
    void setOnScanProgress(ScanProgressHandler handler) override;
    void setScanFilters(std::optional<FilterSet> filters) override;
    void setDiskPaths(const PathMap<QString>& diskPaths) override;

protected:
    struct ScanSettings {
        ScanProgressHandler progress;
        std::optional<FilterSet> filters;
        /// The compiled filters; one that lets everything through when there are none.
        FilterEngine::ScanFilter filter() const;
    };

    /// Forgets what the previous scan left behind and returns the settings of this one.
    ScanSettings beginScan();
    void recordScanResult(PathSet incompletePaths, PathSet skippedLinkPaths = {});
    void recordStaleTemporaries(PathSet paths);
    void recordDiskPaths(PathMap<QString> diskPaths);
    /// The stored spelling of a relative path, after the listing's disk paths.
    QString diskRelativePath(const QString& relativePath) const;

private:
    mutable std::mutex scanMutex_;
    ScanProgressHandler onScanProgress_;
    std::optional<FilterSet> scanFilters_;
    PathSet incompletePaths_;
    PathSet skippedLinkPaths_;
    PathSet staleTemporaryPaths_;
    PathMap<QString> diskPaths_;
};

} // namespace ordel

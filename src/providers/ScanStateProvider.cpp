/*
 * Holds scan settings and results behind one mutex, so they can be set and read while a scan runs.
 * A scan starts with beginScan, works on the returned copy of the settings, and hands its results
 * back through the record methods. Getters return copies, which stay valid after the lock is
 * released.
 */
#include "providers/ScanStateProvider.h"

#include "providers/PathRules.h"

namespace ordel {

PathSet ScanStateProvider::incompletePaths() const {
    std::lock_guard lock(scanMutex_);
    return incompletePaths_;
}

PathSet ScanStateProvider::skippedLinkPaths() const {
    std::lock_guard lock(scanMutex_);
    return skippedLinkPaths_;
}

PathSet ScanStateProvider::staleTemporaryPaths() const {
    std::lock_guard lock(scanMutex_);
    return staleTemporaryPaths_;
}

void ScanStateProvider::setOnScanProgress(ScanProgressHandler handler) {
    std::lock_guard lock(scanMutex_);
    onScanProgress_ = std::move(handler);
}

void ScanStateProvider::setScanFilters(std::optional<FilterSet> filters) {
    std::lock_guard lock(scanMutex_);
    scanFilters_ = std::move(filters);
}

void ScanStateProvider::setDiskPaths(const PathMap<QString>& diskPaths) {
    recordDiskPaths(diskPaths);
}

FilterEngine::ScanFilter ScanStateProvider::ScanSettings::filter() const {
    return filters ? FilterEngine::ScanFilter(filters->excludes, filters->includes) : FilterEngine::ScanFilter();
}

// Clearing and copying happen under one lock. A handler or filter installed later takes effect at
// the next call. The disk paths are not cleared here and stay in use until replaced.
ScanStateProvider::ScanSettings ScanStateProvider::beginScan() {
    std::lock_guard lock(scanMutex_);
    incompletePaths_ = {};
    skippedLinkPaths_ = {};
    staleTemporaryPaths_ = {};
    return {onScanProgress_, scanFilters_};
}

// Both sets are replaced, not merged, so leaving out the second argument empties the skipped
// links.
void ScanStateProvider::recordScanResult(PathSet incompletePaths, PathSet skippedLinkPaths) {
    std::lock_guard lock(scanMutex_);
    incompletePaths_ = std::move(incompletePaths);
    skippedLinkPaths_ = std::move(skippedLinkPaths);
}

void ScanStateProvider::recordStaleTemporaries(PathSet paths) {
    std::lock_guard lock(scanMutex_);
    staleTemporaryPaths_ = std::move(paths);
}

void ScanStateProvider::recordDiskPaths(PathMap<QString> diskPaths) {
    std::lock_guard lock(scanMutex_);
    diskPaths_ = std::move(diskPaths);
}

QString ScanStateProvider::diskRelativePath(const QString& relativePath) const {
    std::lock_guard lock(scanMutex_);
    // The qualifier is needed because this method hides the free function of the same name. The
    // lock is held throughout, since the lookup reads the map itself and not a copy.
    return ordel::diskRelativePath(diskPaths_, relativePath);
}

} // namespace ordel

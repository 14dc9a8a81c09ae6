#include "app/RunSettings.h"

namespace ordel {

namespace {

/// The pairs without their recorded mount origins, which a background refresh may add at any time.
QList<FolderPair> pairsForRun(QList<FolderPair> pairs) {
    for (FolderPair& pair : pairs) {
        pair.source.mountOrigin.reset();
        pair.target.mountOrigin.reset();
    }
    return pairs;
}

} // namespace

bool sameRunSettings(const SyncJob& compared, const SyncJob& stored) {
    return compared.syncMode == stored.syncMode && compared.comparison == stored.comparison
        && compared.globalFilters == stored.globalFilters && compared.options == stored.options
        && pairsForRun(compared.pairs) == pairsForRun(stored.pairs);
}

} // namespace ordel

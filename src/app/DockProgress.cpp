/*
 * Adds up done and total work over the running syncs and divides once at the end.
 */
#include "app/DockProgress.h"

#include <algorithm>

namespace ordel {

DockDisplay dockDisplay(bool enabled, const QSet<QUuid>& syncing, const QHash<QUuid, SyncProgress>& progress) {
    double total = 0;
    double done = 0;
    for (const QUuid& jobId : syncing) {
        const auto found = progress.constFind(jobId);
        // A sync without a progress entry adds no work but still counts in the badge.
        if (found == progress.constEnd())
            continue;
        total += found->totalWork();
        done += std::min(found->completedWork(), found->totalWork());
    }
    if (!enabled || syncing.isEmpty() || total <= 0)
        return {};
    return {done / total, false, int(syncing.size())};
}

} // namespace ordel

#pragma once

#include "model/SyncJob.h"
#include "sync/SyncOrchestrator.h"

#include <QUuid>

#include <optional>

namespace ordel {

/// The job with a pattern appended to a pair's excludes or includes (kept when already there);
/// none when the job has no pair with that id.
std::optional<SyncJob> jobAddingPattern(const SyncJob& job, const QUuid& pairId, const QString& pattern, bool exclude);

/// The filters panel's working copies and the stored lists they were loaded from.
struct FilterWorkingCopy {
    FilterSet loadedGlobal;
    FilterSet global;
    /// The pair whose filters are edited; none when the job has no active pair.
    std::optional<QUuid> pairId;
    FilterSet loadedPair;
    FilterSet pair;

    /// Loads both copies from a job: its own filters and those of the pair.
    static FilterWorkingCopy loadedFrom(const SyncJob& job, const std::optional<QUuid>& pairId);
    /// Reloads the pair's copy only, for another pair.
    void reloadPair(const SyncJob& job, const std::optional<QUuid>& pairId);
    /// The stored job with the lists changed since the load written into it, so filters
    /// saved meanwhile elsewhere are kept. A pair left with three empty lists loses its own filters.
    SyncJob appliedTo(const SyncJob& stored) const;
};

/// The trees of the job's active pairs re-judged against its filters, without scanning again.
ComparisonTrees refilteredTrees(ComparisonTrees trees, const SyncJob& job);

} // namespace ordel

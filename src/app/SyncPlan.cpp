/*
 * Builds the per-pair counts shown before a sync and sums them up. A request first applies the
 * added excludes to its trees, then makes the plan from them.
 */
#include "app/SyncPlan.h"

#include "app/RunSettings.h"

namespace ordel {

ComparisonSummary SyncPlan::totals() const {
    ComparisonSummary sum;
    for (const Row& row : rows)
        sum = sum.adding(row.summary);
    return sum;
}

bool SyncPlan::deletesAnything() const {
    const ComparisonSummary sum = totals();
    return sum.deleteOnTarget + sum.deleteOnSource > 0;
}

SyncPlan SyncPlan::make(const SyncJob& job, const QHash<QUuid, ComparisonTree>& trees) {
    SyncPlan plan;
    plan.id = QUuid::createUuid();
    plan.jobName = job.displayName();
    plan.syncMode = job.syncMode;
    for (const FolderPair& pair : job.activePairs()) {
        const auto tree = trees.constFind(pair.id);
        if (tree == trees.constEnd())
            continue;
        // Counted after preparing for the job's mode, so the figures match what the sync will do.
        const ComparisonSummary summary = tree->preparedForSync(job.syncMode).summary();
        // Conflicts alone keep a row, even with nothing to copy or delete.
        if (summary.toCopy > 0 || summary.toDelete > 0 || summary.conflicts > 0)
            plan.rows.append({pair, summary});
    }
    return plan;
}

SyncPlan SyncPlanRequest::make() const { return SyncPlan::make(job, treesNarrowedBy(trees, addedExcludes)); }

} // namespace ordel

/*
 * Edits the filters of a sync job on a copy, leaving the job passed in as it was. A working copy
 * keeps the lists as loaded beside the lists as edited, and applying it compares the two, so that
 * only changed lists reach the stored job. Existing comparison trees can then be judged again
 * under a job's filters.
 */
#include "app/CompareFilterEdits.h"

#include "compare/FilterEngine.h"

namespace ordel {

namespace {

// None means either an unknown pair or a pair without filters of its own.
std::optional<FilterSet> pairFiltersOf(const SyncJob& job, const QUuid& pairId) {
    for (const FolderPair& pair : job.pairs)
        if (pair.id == pairId)
            return pair.pairFilters;
    return std::nullopt;
}

FolderPair* findPair(SyncJob& job, const QUuid& pairId) {
    for (FolderPair& pair : job.pairs)
        if (pair.id == pairId)
            return &pair;
    return nullptr;
}

/// Copies each list of `edited` that differs from `loaded` into `target`.
void writeChangedLists(FilterSet& target, const FilterSet& loaded, const FilterSet& edited) {
    if (edited.includes != loaded.includes)
        target.includes = edited.includes;
    if (edited.excludes != loaded.excludes)
        target.excludes = edited.excludes;
    if (edited.newestOnly != loaded.newestOnly)
        target.newestOnly = edited.newestOnly;
}

} // namespace

std::optional<SyncJob> jobAddingPattern(const SyncJob& job, const QUuid& pairId, const QString& pattern, bool exclude) {
    SyncJob updated = job;
    FolderPair* pair = findPair(updated, pairId);
    if (!pair)
        return std::nullopt;
    // A pair without its own filters starts from an empty set and has its own from here on.
    FilterSet filters = pair->pairFilters.value_or(FilterSet{});
    (exclude ? filters.excludes : filters.includes).append(pattern);
    pair->pairFilters = filters;
    return updated;
}

FilterWorkingCopy FilterWorkingCopy::loadedFrom(const SyncJob& job, const std::optional<QUuid>& pairId) {
    FilterWorkingCopy copy;
    copy.loadedGlobal = copy.global = job.globalFilters;
    copy.reloadPair(job, pairId);
    return copy;
}

void FilterWorkingCopy::reloadPair(const SyncJob& job, const std::optional<QUuid>& newPairId) {
    pairId = newPairId;
    // Both sides get the same value, so the pair counts as unchanged and earlier edits to it are
    // dropped.
    loadedPair = pair = (newPairId ? pairFiltersOf(job, *newPairId) : std::nullopt).value_or(FilterSet{});
}

SyncJob FilterWorkingCopy::appliedTo(const SyncJob& stored) const {
    SyncJob job = stored;
    // Lists are replaced whole, not merged: excludes loaded as [a], edited to [a, b] and meanwhile
    // stored as [a, c] end up as [a, b].
    writeChangedLists(job.globalFilters, loadedGlobal, global);
    if (!pairId)
        return job;
    FolderPair* target = findPair(job, *pairId);
    // An untouched pair leaves before the emptiness test below, so its stored filters stay exactly
    // as they are.
    if (!target || pair == loadedPair)
        return job;
    FilterSet filters = target->pairFilters.value_or(FilterSet{});
    writeChangedLists(filters, loadedPair, pair);
    const bool empty = filters.includes.isEmpty() && filters.excludes.isEmpty() && filters.newestOnly.isEmpty();
    target->pairFilters = empty ? std::nullopt : std::optional<FilterSet>(filters);
    return job;
}

ComparisonTrees refilteredTrees(ComparisonTrees trees, const SyncJob& job) {
    // Trees of pairs that are not active pass through unchanged.
    for (const FolderPair& pair : job.activePairs()) {
        const auto found = trees.find(pair.id);
        if (found != trees.end())
            found.value() = FilterEngine::refilterTree(found.value(), pair.pairFilters, job.globalFilters);
    }
    return trees;
}

} // namespace ordel

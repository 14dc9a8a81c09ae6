/*
 * Decides whether an edit to a job changed its filters in a way that counts: different includes, a
 * lost exclude or a changed newest-only setting. The job-wide patterns are compared first, then
 * the merged filters of each pair.
 */
#include "app/FilterChanges.h"

#include "compare/FilterEngine.h"

#include <QSet>

namespace ordel {

namespace {

bool lostAnExclude(const QStringList& before, const QStringList& after) {
    // Order and duplicates do not matter, and added patterns are ignored: going from a, b to b, a,
    // c loses nothing.
    const QSet<QString> kept(after.begin(), after.end());
    for (const QString& pattern : before)
        if (!kept.contains(pattern))
            return true;
    return false;
}

} // namespace

std::optional<FilterSet> pairFiltersOf(const SyncJob& job, const QUuid& pairId) {
    for (const FolderPair& pair : job.pairs)
        if (pair.id == pairId)
            return pair.pairFilters;
    return std::nullopt;
}

bool pairFiltersChanged(const QUuid& pairId, const SyncJob& before, const SyncJob& after) {
    // Each version is merged with its own job-wide filters. A pair absent from one version brings
    // no filters of its own.
    const FilterSet old = FilterEngine::effectiveFilters(pairFiltersOf(before, pairId), before.globalFilters);
    const FilterSet now = FilterEngine::effectiveFilters(pairFiltersOf(after, pairId), after.globalFilters);
    return old.includes != now.includes || lostAnExclude(old.excludes, now.excludes)
        || old.newestOnly != now.newestOnly;
}

bool jobFiltersChanged(const SyncJob& before, const SyncJob& after) {
    // A cleared box is stored as one empty pattern, which no filter uses.
    const FilterSet old = before.globalFilters.removingEmptyPatterns();
    const FilterSet now = after.globalFilters.removingEmptyPatterns();
    if (old.includes != now.includes || lostAnExclude(old.excludes, now.excludes))
        return true;
    // Collected from both versions, so added and removed pairs are checked as well.
    QSet<QUuid> pairIds;
    for (const FolderPair& pair : before.pairs)
        pairIds.insert(pair.id);
    for (const FolderPair& pair : after.pairs)
        pairIds.insert(pair.id);
    for (const QUuid& pairId : pairIds)
        if (pairFiltersChanged(pairId, before, after))
            return true;
    return false;
}

} // namespace ordel

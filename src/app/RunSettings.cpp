/*
 * Decides whether a comparison still fits the job as stored now, and adapts its trees when only
 * excludes were added. comparisonValidity gives the verdict; for a narrowed comparison,
 * addedExcludes collects the new patterns by pair id, and treesNarrowedBy applies them to the
 * trees with the same ids.
 */
#include "app/RunSettings.h"

#include "app/FilterChanges.h"
#include "compare/FilterEngine.h"

#include <QSet>

namespace ordel {

namespace {

/// The pairs without what filters and background refreshes change: their own filters and the
/// recorded mount origins.
QList<FolderPair> pairsForRun(QList<FolderPair> pairs) {
    // The list is a copy, so clearing these fields leaves the caller's job as it was.
    for (FolderPair& pair : pairs) {
        pair.source.mountOrigin.reset();
        pair.target.mountOrigin.reset();
        pair.pairFilters.reset();
    }
    return pairs;
}

} // namespace

ComparisonValidity comparisonValidity(const SyncJob& compared, const SyncJob& stored) {
    const bool sameRun = compared.syncMode == stored.syncMode && compared.comparison == stored.comparison
                      && compared.options == stored.options && pairsForRun(compared.pairs) == pairsForRun(stored.pairs);
    // This must come before the check below, which sees only that filters differ and would call
    // such a change narrowed.
    if (!sameRun || jobFiltersChanged(compared, stored))
        return ComparisonValidity::stale;
    bool samePairFilters = true;
    for (const FolderPair& pair : stored.pairs)
        samePairFilters = samePairFilters && pair.pairFilters == pairFiltersOf(compared, pair.id);
    return compared.globalFilters == stored.globalFilters && samePairFilters ? ComparisonValidity::valid
                                                                            : ComparisonValidity::narrowedByExcludes;
}

QHash<QUuid, QStringList> addedExcludes(const SyncJob& compared, const SyncJob& stored) {
    QHash<QUuid, QStringList> added;
    for (const FolderPair& pair : stored.pairs) {
        const FilterSet before = FilterEngine::effectiveFilters(pairFiltersOf(compared, pair.id), compared.globalFilters);
        const FilterSet now = FilterEngine::effectiveFilters(pair.pairFilters, stored.globalFilters);
        // Patterns are matched as exact text: with *.tmp before and *.tmp, *.log now, only *.log
        // is added. A pair with nothing new gets no entry, so its tree is not walked later.
        const QSet<QString> known(before.excludes.begin(), before.excludes.end());
        for (const QString& pattern : now.excludes)
            if (!known.contains(pattern))
                added[pair.id].append(pattern);
    }
    return added;
}

QHash<QUuid, ComparisonTree> treesNarrowedBy(QHash<QUuid, ComparisonTree> trees,
                                             const QHash<QUuid, QStringList>& addedExcludes) {
    for (auto pair = addedExcludes.cbegin(); pair != addedExcludes.cend(); ++pair) {
        const auto tree = trees.find(pair.key());
        if (tree == trees.end())
            continue;
        // Works on this function's own hash, so the trees the caller keeps stay whole.
        for (const QString& pattern : pair.value())
            FilterEngine::excludeMatching(*tree, pattern);
    }
    return trees;
}

} // namespace ordel

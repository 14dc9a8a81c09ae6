// Comparison edits of AppState made from the compare window: they change the trees held in
// memory only, never the job or the two-way memory.

#include "app/AppState.h"

#include "compare/FilterEngine.h"

namespace ordel {

bool AppState::excludeTemporarily(const QUuid& jobId, const QUuid& pairId, const QString& relativePath) {
    const auto trees = comparisonTrees_.constFind(jobId);
    if (trees == comparisonTrees_.constEnd() || !trees->contains(pairId))
        return false;
    excludeTemporarily(jobId, QList<CompareRowID>{{pairId, relativePath}});
    return true;
}

void AppState::excludeTemporarily(const QUuid& jobId, const QList<CompareRowID>& rows) {
    const auto trees = comparisonTrees_.find(jobId);
    if (trees == comparisonTrees_.end())
        return;
    QHash<QUuid, PathSet> pathsByPair;
    for (const CompareRowID& row : rows)
        pathsByPair[row.pairId].insert(row.path);
    for (auto paths = pathsByPair.cbegin(); paths != pathsByPair.cend(); ++paths) {
        const auto tree = trees->find(paths.key());
        if (tree == trees->end())
            continue;
        tree->excludeByHand(paths.value());
        emit comparisonTreesChanged(jobId);
    }
}

void AppState::storeRefilteredTrees(const QUuid& jobId, const ComparisonTrees& trees) {
    if (!comparisonTrees_.contains(jobId))
        return;
    comparisonTrees_.insert(jobId, trees);
    emit comparisonTreesChanged(jobId);
}

bool AppState::excludeMatching(const QUuid& jobId, const QUuid& pairId, const QString& pattern) {
    const auto trees = comparisonTrees_.find(jobId);
    if (trees == comparisonTrees_.end() || !trees->contains(pairId))
        return false;
    // The pattern stands in the job's filters now, so this exclusion is theirs: a later change
    // of them may lift it, and the entries then come back with their actions.
    FilterEngine::excludeMatching((*trees)[pairId], pattern);
    emit comparisonTreesChanged(jobId);
    return true;
}

void AppState::setAction(FileAction action, const CompareRowSet& rows, const QUuid& jobId, SyncMode mode) {
    QHash<QUuid, PathSet> pathsByPair;
    for (const CompareRowID& row : rows)
        pathsByPair[row.pairId].insert(row.path);
    const auto trees = comparisonTrees_.find(jobId);
    if (trees == comparisonTrees_.end())
        return;
    for (auto paths = pathsByPair.cbegin(); paths != pathsByPair.cend(); ++paths) {
        const auto tree = trees->find(paths.key());
        if (tree == trees->end())
            continue;
        tree->setAction(action, paths.value(), mode);
        emit comparisonTreesChanged(jobId);
    }
}

} // namespace ordel

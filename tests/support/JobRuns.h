#pragma once

// Whole job runs through the orchestrator, as the application starts them.
// Header-only: a test that includes it links ordel_sync.

#include "sync/SyncOrchestrator.h"

#include <QDebug>
#include <QStringList>

namespace ordel::test {

inline ComparisonTrees compareJob(const SyncJob& job) {
    SyncOrchestrator orchestrator(job, {});
    orchestrator.runComparison({});
    if (orchestrator.state().value != OrchestratorState::Case::readyToSync)
        qWarning() << "comparison ended in" << orchestrator.state().label();
    return orchestrator.comparisonTrees();
}

/// Compares and syncs the job with one orchestrator.
inline SyncResult compareAndSync(const SyncJob& job) {
    SyncOrchestrator orchestrator(job, {});
    orchestrator.runComparison({});
    return orchestrator.runSync(orchestrator.comparisonTrees(), {});
}

/// The paths whose action is not `identical`, sorted.
inline QStringList nonIdenticalPaths(const ComparisonTrees& trees) {
    QStringList paths;
    for (const ComparisonTree& tree : trees)
        for (const ComparisonEntry& entry : tree.entries)
            if (entry.action != FileAction::identical)
                paths << entry.relativePath();
    paths.sort();
    return paths;
}

} // namespace ordel::test

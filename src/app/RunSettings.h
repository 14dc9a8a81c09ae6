#pragma once

#include "compare/FileEntry.h"
#include "model/SyncJob.h"

#include <QHash>
#include <QStringList>
#include <QUuid>

namespace ordel {

/// Whether a sync may run with a comparison made of `compared` now that the job is stored as
/// `stored`. Names, notes, group, the last result and recorded mount origins never count.
enum class ComparisonValidity {
    /// Everything that decides what is copied or deleted is unchanged.
    valid,
    /// Only exclude patterns were added: valid once the trees leave out what they match.
    narrowedByExcludes,
    /// Pairs, endpoints, mode, comparison method, options, or filters that may bring paths back
    /// changed: the job must be compared again.
    stale,
};

ComparisonValidity comparisonValidity(const SyncJob& compared, const SyncJob& stored);

/// Per pair of `stored`, the exclude patterns of its effective filters that the same pair of
/// `compared` did not have.
QHash<QUuid, QStringList> addedExcludes(const SyncJob& compared, const SyncJob& stored);

/// The trees with what the added excludes match left out of the run, as the compare window
/// leaves it out when a pattern is added there. Walks every tree an exclude was added to.
QHash<QUuid, ComparisonTree> treesNarrowedBy(QHash<QUuid, ComparisonTree> trees,
                                             const QHash<QUuid, QStringList>& addedExcludes);

} // namespace ordel

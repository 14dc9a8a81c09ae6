#pragma once

#include "compare/FileEntry.h"
#include "model/SyncJob.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

namespace ordel {

/// What the sync of one job will do, pair by pair: made when the user asks to synchronise,
/// dropped when the sync starts or the confirmation is cancelled. Holds copies only.
struct SyncPlan {
    struct Row {
        FolderPair pair;
        /// The counts of the pair's tree as the sync will execute it.
        ComparisonSummary summary;
    };

    /// New for every plan, so each request to synchronise presents its own sheet.
    QUuid id;
    QString jobName;
    SyncMode syncMode = SyncMode::mirror;
    /// One row for each enabled pair with a tree that copies, deletes or conflicts, in the
    /// job's order.
    QList<Row> rows;

    /// The field-by-field sum of the rows' summaries.
    ComparisonSummary totals() const;
    /// Deletes anything on either side: the user confirms before the sync starts.
    bool deletesAnything() const;

    static SyncPlan make(const SyncJob& job, const QHash<QUuid, ComparisonTree>& trees);
};

/// What the plan of a job's sync is made from: the job as its comparison ran, the trees to
/// sync and the exclude patterns added to the stored job since, which the sync leaves out too.
/// Making the plan prepares every tree as the sync will, which takes long on large trees, so
/// the compare window makes it off the UI thread.
struct SyncPlanRequest {
    SyncJob job;
    QHash<QUuid, ComparisonTree> trees;
    QHash<QUuid, QStringList> addedExcludes;

    SyncPlan make() const;
};

} // namespace ordel

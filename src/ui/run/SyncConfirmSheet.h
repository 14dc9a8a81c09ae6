#pragma once

#include "app/SyncPlan.h"
#include "kit/Theme.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace ordel {

class SheetContainer;

/// One count column of the confirmation table.
struct SyncConfirmColumn {
    QString id;
    QString titleKey;
    QString symbol;
    SystemColor color;
    qint64 ComparisonSummary::*value;
};

/// The columns of the plan's mode whose total is above 0, in table order: a column that is 0
/// for the whole plan is left out of the header and of every row.
QList<SyncConfirmColumn> shownColumns(const SyncPlan& plan);

/// The sheet shown before a sync that deletes anything: per pair what will be copied and
/// deleted in each direction and how many bytes move, with a totals row from two pairs on.
/// Its Sync button is destructive, so Return never starts the sync; Escape cancels. The sheet
/// does not close itself: `onCancel` and `onSync` decide.
SheetContainer* makeSyncConfirmSheet(QWidget* parent, const SyncPlan& plan, std::function<void()> onCancel,
                                     std::function<void()> onSync);

} // namespace ordel

#pragma once

#include "sync/SyncProgress.h"

#include <QHash>
#include <QSet>
#include <QUuid>

namespace ordel {

/// What the launcher item shows for the running syncs.
struct DockDisplay {
    double fraction = 0;
    /// No bar and no badge.
    bool finished = true;
    /// The badge: the number of running syncs.
    int count = 0;

    bool operator==(const DockDisplay&) const = default;
};

/// The combined progress of the running syncs, each weighed by its work (a file 1,000,000, a
/// folder 500,000, a byte 1; a run's done work capped at its total). Finished when the setting
/// is off, no sync runs, or none has work to show.
DockDisplay dockDisplay(bool enabled, const QSet<QUuid>& syncing, const QHash<QUuid, SyncProgress>& progress);

} // namespace ordel

#include "ui/compare/CompareWindowManager.h"

#include "app/AppState.h"
#include "ui/compare/CompareWindow.h"

namespace ordel {

CompareWindowManager& CompareWindowManager::shared() {
    static CompareWindowManager manager;
    return manager;
}

CompareWindow* CompareWindowManager::window(const QUuid& jobId) const { return windows_.value(jobId).data(); }

void CompareWindowManager::showCompareWindow(AppState& state, const QUuid& jobId) {
    if (CompareWindow* open = window(jobId)) {
        open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    state.startCompare(jobId);
    auto* created = new CompareWindow(state, jobId);
    windows_.insert(jobId, created);
    connect(created, &QObject::destroyed, this, [this, jobId] {
        // Unless a new window took its place; isNull, since the window is no CompareWindow any more.
        if (windows_.value(jobId).isNull())
            windows_.remove(jobId);
    });
    created->show();
    created->raise();
    created->activateWindow();
}

void CompareWindowManager::close(const QUuid& jobId) {
    // The report's close: no question, even though the window would ask during a sync.
    if (CompareWindow* open = window(jobId))
        open->closeWithoutAsking();
    windows_.remove(jobId);
}

} // namespace ordel

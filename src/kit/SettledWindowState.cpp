/*
 * Delays a write until the view hides or a watched handle gets a mouse release, and skips it when
 * nothing was marked as changed.
 */
#include "kit/SettledWindowState.h"

#include <QEvent>
#include <QWidget>

namespace ordel {

SettledWindowState::SettledWindowState(std::function<void()> write, QWidget* view)
    : QObject(view), write_(std::move(write)), view_(view) {
    view->installEventFilter(this);
}

void SettledWindowState::watchDragsOn(QWidget* handle) { handle->installEventFilter(this); }

bool SettledWindowState::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Hide)
        writeIfChanged();
    // Once the handle has taken the release, which may make the last change.
    else if (watched != view_ && event->type() == QEvent::MouseButtonRelease)
        QMetaObject::invokeMethod(this, &SettledWindowState::writeIfChanged, Qt::QueuedConnection);
    // The event is observed, not consumed, so the widget still handles it.
    return false;
}

void SettledWindowState::writeIfChanged() {
    if (!changed_)
        return;
    // Cleared before the write, so a change marked during write_ stays pending.
    changed_ = false;
    write_();
}

} // namespace ordel

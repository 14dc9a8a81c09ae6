#pragma once

#include "kit/WindowState.h"

#include <QObject>

#include <functional>

class QWidget;

namespace ordel {

/// One window-state value that is written once it has settled: a drag changes it at every
/// step, and each write is a write of the file. Changes are marked, and a marked value is
/// written when the mouse button goes up on a watched widget and when the view hides.
class SettledWindowState : public QObject {
public:
    /// `value` reads the value to store from the view, a child of which this becomes.
    template <typename Value>
    SettledWindowState(const WindowStateItem<Value>& item, std::type_identity_t<std::function<Value()>> value,
                       QWidget* view)
        : SettledWindowState([item, value = std::move(value)] { writeWindowState(item, value()); }, view) {}

    /// Drags on `handle` change the value; the release of the mouse button ends one.
    void watchDragsOn(QWidget* handle);
    void markChanged() { changed_ = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SettledWindowState(std::function<void()> write, QWidget* view);
    void writeIfChanged();

    std::function<void()> write_;
    QWidget* view_;
    bool changed_ = false;
};

} // namespace ordel

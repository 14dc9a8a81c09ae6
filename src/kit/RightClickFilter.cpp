/*
 * Swallows right-button presses, releases and double clicks before an item view can handle them.
 */
#include "kit/RightClickFilter.h"

#include <QAbstractItemView>
#include <QMouseEvent>

namespace ordel {

namespace {

class RightButtonFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Checking the type first makes the cast to QMouseEvent below valid.
        const bool mouseButton = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
            || type == QEvent::MouseButtonDblClick;
        // The context-menu request the window sends after the press still arrives.
        if (mouseButton && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void keepRightClicksOffRows(QAbstractItemView* view) {
    // Item views receive mouse events on their viewport, which also owns the filter and deletes
    // it.
    view->viewport()->installEventFilter(new RightButtonFilter(view->viewport()));
}

} // namespace ordel

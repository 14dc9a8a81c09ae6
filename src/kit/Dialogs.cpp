/*
 * Opens dialogs that delete themselves on closing and come back at the size they last had.
 */
#include "kit/Dialogs.h"

#include "kit/WindowState.h"

#include <QDialog>
#include <QEvent>
#include <QWidget>

namespace ordel {

namespace {

// Writes the window's size when it is hidden (closed), once, rather than on every step of a drag.
class SizeKeeper : public QObject {
public:
    SizeKeeper(QWidget* window, QString key) : QObject(window), key_(std::move(key)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            writeWindowState(WindowStateKey::dialogSize(key_), static_cast<QWidget*>(watched)->size());
        return false;
    }

private:
    QString key_;
};

} // namespace

void rememberSize(QWidget* window, const QString& key) {
    const QSize stored = readWindowState(WindowStateKey::dialogSize(key));
    // With nothing usable stored the window keeps its own size. A stored 300 by 200 under a
    // minimum of 400 by 250 becomes 400 by 250, so set the limits before this call.
    if (stored.isValid() && !stored.isEmpty())
        window->resize(stored.expandedTo(window->minimumSize()).boundedTo(window->maximumSize()));
    new SizeKeeper(window, key);
}

void openDialog(QDialog* dialog, const QString& sizeKey) {
    // The dialog must come from new, and its pointer is not to be used once it has closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (dialog->parentWidget())
        dialog->setWindowModality(Qt::WindowModal);
    // Before open(), so the dialog first appears at its stored size.
    rememberSize(dialog, sizeKey);
    dialog->open();
}

} // namespace ordel

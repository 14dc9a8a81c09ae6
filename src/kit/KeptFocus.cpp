/*
 * Parks the keyboard focus on a holder widget while a control is disabled, with a property on the
 * holder remembering which control to return it to.
 */
#include "kit/KeptFocus.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace ordel {

namespace {

/// The holder's property naming the control whose focus it keeps.
constexpr char kKeptFor[] = "ordel.focusKeptFor";

} // namespace

void setEnabledKeepingFocus(QWidget* control, bool enabled, QWidget* holder) {
    QWidget* window = control->window();
    // Checked before setEnabled(false), which would already have moved the focus.
    if (!enabled && window->focusWidget() == control) {
        holder->setFocus(Qt::OtherFocusReason);
        holder->setProperty(kKeptFor, QVariant::fromValue(QPointer<QObject>(control)));
    }
    control->setEnabled(enabled);
    if (enabled && holder->property(kKeptFor).value<QPointer<QObject>>() == control) {
        holder->setProperty(kKeptFor, QVariant());
        // If the user has moved the focus elsewhere meanwhile, it stays there.
        if (window->focusWidget() == holder)
            control->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace ordel

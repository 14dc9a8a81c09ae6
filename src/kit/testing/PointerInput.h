#pragma once

// Pointer input for Qt Test cases on real windows. A click goes through the window, which
// hands it to whatever lies under the pointer, so a control that is hidden, disabled, covered
// or scrolled out of sight fails the test instead of taking the click.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace ordel {

/// The modal window that keeps input from `window`: one modal to the application, or one
/// modal to a window that `window` is or holds.
inline const QWidget* blockingModal(const QWidget* window) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == window)
        return nullptr;
    if (modal->windowModality() == Qt::ApplicationModal)
        return modal;
    for (const QWidget* owner = modal->parentWidget(); owner; owner = owner->parentWidget())
        if (owner->window() == window)
            return modal;
    return nullptr;
}

/// Why a user could not click `widget` at `pos` (its centre when none is given): it is
/// missing, hidden, disabled, held back by a modal window, or something else lies there.
/// Empty when they can.
inline QString whyNotClickable(const QWidget* widget, std::optional<QPoint> pos = std::nullopt) {
    if (!widget)
        return QStringLiteral("no widget");
    const auto nameOf = [](const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    if (!widget->isVisible())
        return nameOf(widget) + QStringLiteral(" is hidden");
    if (!widget->isEnabled())
        return nameOf(widget) + QStringLiteral(" is disabled");
    const QWidget* window = widget->window();
    if (const QWidget* modal = blockingModal(window))
        return nameOf(widget) + QStringLiteral(" is held back by ") + nameOf(modal);
    const QPoint at = widget->mapTo(window, pos.value_or(widget->rect().center()));
    if (!window->rect().contains(at))
        return nameOf(widget) + QStringLiteral(" lies outside its window");
    const QWidget* hit = window->childAt(at);
    if (!hit)
        hit = window;
    if (hit != widget && !widget->isAncestorOf(hit))
        return nameOf(widget) + QStringLiteral(" is not under the pointer: ") + nameOf(hit) + QStringLiteral(" is there");
    return {};
}

/// Clicks `widget` at `pos` (its centre when none is given) through its window, as the
/// pointer does. Says why when the user could not.
inline QString clickThroughWindow(QWidget* widget, Qt::MouseButton button = Qt::LeftButton,
                                  Qt::KeyboardModifiers modifiers = {}, std::optional<QPoint> pos = std::nullopt) {
    if (const QString why = whyNotClickable(widget, pos); !why.isEmpty())
        return why;
    QWindow* window = widget->window()->windowHandle();
    const QPoint global = widget->mapToGlobal(pos.value_or(widget->rect().center()));
    QTest::mouseClick(window, button, modifiers, window->mapFromGlobal(global));
    return {};
}

/// Right-clicks `widget` at `pos` through its window (the window turns the press into the
/// context-menu request) and returns the menu that opened; null when none did.
inline QMenu* rightClick(QWidget* widget, const QPoint& pos) {
    if (!clickThroughWindow(widget, Qt::RightButton, {}, pos).isEmpty())
        return nullptr;
    QMenu* menu = nullptr;
    (void)QTest::qWaitFor([&menu] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                          2000);
    return menu;
}

/// The submenu titled `title`; null when there is none.
inline QMenu* submenu(const QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

/// Clicks through an open menu item by item (an item with a submenu opens it); false when an
/// item is missing or disabled.
inline bool chooseFromMenu(QMenu* menu, const QStringList& texts) {
    for (const QString& text : texts) {
        const QList<QAction*> items = menu ? menu->actions() : QList<QAction*>();
        const auto item = std::find_if(items.cbegin(), items.cend(), [&text](const QAction* a) { return a->text() == text; });
        if (item == items.cend() || !(*item)->isEnabled())
            return false;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(*item).center());
        menu = (*item)->menu();
        if (menu && !QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000))
            return false;
    }
    return true;
}

} // namespace ordel

/// Clicks a widget at its centre through its window; fails the test when the user could not.
#define ORDEL_CLICK(widget)                                                                     \
    do {                                                                                        \
        const QString ordelWhyNot_ = ::ordel::clickThroughWindow(widget);                       \
        QVERIFY2(ordelWhyNot_.isEmpty(), qPrintable(ordelWhyNot_));                             \
    } while (false)

// UI tests click as a user does: points of item views, a click at a point with modifiers held,
// and Escape on an open menu.

namespace ordel {

/// The centre of a view's row `index`, in its viewport.
inline QPoint centreOf(const QAbstractItemView* view, const QModelIndex& index) {
    return view->visualRect(index).center();
}

/// The arrow in front of a tree's row, which opens or closes it, in its viewport.
inline QPoint arrowOf(const QTreeView* tree, const QModelIndex& index) {
    const QRect row = tree->visualRect(index);
    return {row.left() - tree->indentation() / 2, row.center().y()};
}

/// Closes an open menu as the user does, with Escape; false when it stays open.
inline bool closeWithEscape(QMenu* menu) {
    if (!menu)
        return false;
    QTest::keyClick(menu, Qt::Key_Escape);
    return QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; });
}

} // namespace ordel

/// Clicks `widget` at `pos` with the left button and `modifiers` held, through its window;
/// fails the test when the user could not.
#define ORDEL_CLICK_AT(widget, pos, modifiers)                                                  \
    do {                                                                                        \
        const QString ordelWhyNot_ =                                                            \
            ::ordel::clickThroughWindow((widget), Qt::LeftButton, modifiers, (pos));            \
        QVERIFY2(ordelWhyNot_.isEmpty(), qPrintable(ordelWhyNot_));                             \
    } while (false)

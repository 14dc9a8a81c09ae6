#pragma once

// Input for Qt Test cases on real windows, as a user gives it: a click goes through the
// window, which hands it to whatever lies under the pointer, so a control that is hidden,
// disabled, held back by a modal window, covered or scrolled out of sight fails the test
// instead of taking the click. Menus are opened and chosen from, controls wheeled into sight
// and shortcuts typed into the active window the same way.

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QWheelEvent>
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

/// A widget's name in a test's message: its object name, else its class.
inline QString nameOf(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
}

/// Why no input of the user's could reach `widget`, by pointer or keyboard: it is missing,
/// hidden, disabled or held back by a modal window. Empty when input can.
inline QString whyNotReachable(const QWidget* widget) {
    if (!widget)
        return QStringLiteral("no widget");
    if (!widget->isVisible())
        return nameOf(widget) + QStringLiteral(" is hidden");
    if (!widget->isEnabled())
        return nameOf(widget) + QStringLiteral(" is disabled");
    if (const QWidget* modal = blockingModal(widget->window()))
        return nameOf(widget) + QStringLiteral(" is held back by ") + nameOf(modal);
    return {};
}

/// Why a user could not click `widget` at `pos` (its centre when none is given): input cannot
/// reach it (`whyNotReachable`), or something else lies there. Empty when they can.
inline QString whyNotClickable(const QWidget* widget, std::optional<QPoint> pos = std::nullopt) {
    if (const QString why = whyNotReachable(widget); !why.isEmpty())
        return why;
    const QWidget* window = widget->window();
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

/// Clicks `button`, which opens a menu, and clicks through the menu item by item as
/// `chooseFromMenu` does. A button's menu runs its own event loop until it closes, so the
/// choosing waits on a timer that runs inside that loop. Says why when the user could not.
inline QString chooseFromButtonMenu(QWidget* button, const QStringList& texts) {
    bool opened = false;
    bool chosen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        opened = true;
        chosen = chooseFromMenu(menu, texts);
        // A menu left open would keep its loop, and the test, waiting.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    poll.start();
    if (const QString why = clickThroughWindow(button); !why.isEmpty())
        return why;
    if (!QTest::qWaitFor([&opened] { return opened; }, 2000))
        return QStringLiteral("no menu opened");
    return chosen ? QString() : QStringLiteral("the menu has no enabled item ") + texts.join(QStringLiteral(" > "));
}

/// Waits until the user could click `widget`: a window places its controls a moment after it
/// shows, and a form built from loaded values after that. Says why not when the wait ends.
inline QString waitUntilClickable(const QWidget* widget, int timeoutMs = 2000) {
    QString why;
    (void)QTest::qWaitFor([&] { return (why = whyNotClickable(widget)).isEmpty(); }, timeoutMs);
    return why;
}

/// Turns the mouse wheel over the scroll bar of the area that holds `widget` until the whole
/// of it is in sight, as a user brings a control into view. Says why when they could not.
inline QString wheelIntoView(QWidget* widget) {
    QAbstractScrollArea* area = nullptr;
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up && !area; up = up->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(up);
    if (!area)
        return QStringLiteral("no scroll area holds the widget");
    const QWidget* viewport = area->viewport();
    const auto place = [&] { return QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()); };
    QScrollBar* bar = area->verticalScrollBar();
    while (!viewport->rect().contains(place())) {
        if (const QString why = whyNotClickable(bar); !why.isEmpty())
            return QStringLiteral("the widget is out of sight and ") + why;
        const int before = bar->value();
        const QPoint at = bar->rect().center();
        const QPoint notch(0, place().top() > 0 ? -120 : 120);
        QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), notch, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(bar, &wheel);
        if (bar->value() == before)
            return QStringLiteral("the wheel cannot bring the widget into sight");
    }
    return {};
}

/// Clicks a check box on its indicator: a click on the empty width of a wide box toggles nothing.
inline QString clickCheckBox(QCheckBox* box) {
    if (!box)
        return QStringLiteral("no check box");
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    return clickThroughWindow(box, Qt::LeftButton, {}, indicator.center());
}

/// The toolbar button that shows `action`; null when no toolbar shows it.
inline QWidget* toolbarButtonFor(QAction* action) {
    for (QObject* owner : action ? action->associatedObjects() : QList<QObject*>())
        if (auto* toolbar = qobject_cast<QToolBar*>(owner))
            if (QWidget* button = toolbar->widgetForAction(action))
                return button;
    return nullptr;
}

/// Types `key` into `window` as the keyboard does: the window is made active (shortcuts
/// answer only in the active window) and the key goes through it to its focused control.
/// Says why when the window could not be made active.
inline QString typeIntoWindow(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return QStringLiteral("the window did not become active");
    QTest::keyClick(window->windowHandle(), key, modifiers);
    return {};
}

} // namespace ordel

/// Takes a step as the user would; fails the test with the step's reason when they could not.
#define ORDEL_AS_USER(step)                                                                     \
    do {                                                                                        \
        const QString ordelWhyNot_ = (step);                                                    \
        QVERIFY2(ordelWhyNot_.isEmpty(), qPrintable(ordelWhyNot_));                             \
    } while (false)

/// Clicks a widget at its centre through its window.
#define ORDEL_CLICK(widget) ORDEL_AS_USER(::ordel::clickThroughWindow(widget))
/// Clicks `widget` at `pos` with the left button and `modifiers` held, through its window.
#define ORDEL_CLICK_AT(widget, pos, modifiers) \
    ORDEL_AS_USER(::ordel::clickThroughWindow((widget), Qt::LeftButton, modifiers, (pos)))
/// Chooses through the menu a button opens.
#define ORDEL_CHOOSE_FROM_BUTTON(button, texts) ORDEL_AS_USER(::ordel::chooseFromButtonMenu((button), (texts)))
/// Brings a widget into sight with the wheel.
#define ORDEL_WHEEL_INTO_VIEW(widget) ORDEL_AS_USER(::ordel::wheelIntoView(widget))
/// Types a key (a shortcut) into the active window.
#define ORDEL_TYPE_INTO(window, key, modifiers) ORDEL_AS_USER(::ordel::typeIntoWindow((window), (key), (modifiers)))

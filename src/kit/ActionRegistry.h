#pragma once

#include <QAction>
#include <QKeySequence>
#include <QString>

#include <functional>

class QWidget;

namespace ordel {

/// The actions of one window, made in one place: each has an object name ("job.compare"), its
/// text, shortcut and handler. The window sets what is enabled in one `updateActions()` from its
/// state; tests reach an action as the user does: its shortcut, its toolbar button or its menu.
class ActionRegistry {
public:
    /// Actions are children of `window` and added to it, so their shortcuts work in it.
    explicit ActionRegistry(QWidget* window);

    QAction* add(const QString& name, const QString& text, const QKeySequence& shortcut,
                 std::function<void()> handler);
    QAction* add(const QString& name, const QString& text, std::function<void()> handler);
    /// The action of that name. A name never added is a programming error: it stops a debug
    /// build or a test run (ORDEL_STRICT_CHECKS set); a release build logs it and gets null.
    QAction* action(const QString& name) const;
    /// As `action`, for a name never added.
    void setEnabled(const QString& name, bool enabled);
    QList<QAction*> actions() const { return actions_; }

private:
    QWidget* window_;
    QList<QAction*> actions_;
};

/// The action named `name` among the children of `root` (a window and its menus); null when
/// there is none.
QAction* findAction(const QObject* root, const QString& name);

} // namespace ordel

#include "kit/ActionRegistry.h"

#include <QWidget>

namespace ordel {

ActionRegistry::ActionRegistry(QWidget* window) : window_(window) {}

QAction* ActionRegistry::add(const QString& name, const QString& text, const QKeySequence& shortcut,
                             std::function<void()> handler) {
    auto* action = new QAction(text, window_);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (handler)
        QObject::connect(action, &QAction::triggered, window_, [handler = std::move(handler)] { handler(); });
    window_->addAction(action);
    actions_ << action;
    return action;
}

QAction* ActionRegistry::add(const QString& name, const QString& text, std::function<void()> handler) {
    return add(name, text, QKeySequence(), std::move(handler));
}

QAction* ActionRegistry::action(const QString& name) const {
    for (QAction* action : actions_)
        if (action->objectName() == name)
            return action;
    return nullptr;
}

void ActionRegistry::setEnabled(const QString& name, bool enabled) {
    if (QAction* found = action(name))
        found->setEnabled(enabled);
}

QAction* findAction(const QObject* root, const QString& name) {
    if (!root)
        return nullptr;
    return root->findChild<QAction*>(name, Qt::FindChildrenRecursively);
}

} // namespace ordel

#include "kit/ActionRegistry.h"

#include "model/LogService.h"

#include <QWidget>

namespace ordel {

namespace {

// A name the registry does not hold is a misspelling in the code, and the command it meant
// would quietly stay as it was. Debug builds and test runs stop at it; a release build logs it.
void unknownName(const QString& name) {
    const QString message = QStringLiteral("Unknown action name \"%1\"").arg(name);
#ifdef QT_NO_DEBUG
    if (!qEnvironmentVariableIsSet("ORDEL_STRICT_CHECKS")) {
        LogService::log(message, LogLevel::error, QStringLiteral("Kit"));
        return;
    }
#endif
    qFatal("%s", qPrintable(message));
}

} // namespace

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
    unknownName(name);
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

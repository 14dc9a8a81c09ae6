#pragma once

// Helpers for Qt Test cases on real windows: trigger actions by name, choose combo-box entries
// as a user does, find widgets by name.

#include "kit/ActionRegistry.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

/// Triggers the action `name` of `root`; fails the test when it is missing or disabled.
#define ORDEL_TRIGGER(root, name)                                                               \
    do {                                                                                        \
        QAction* ordelAction_ = ::ordel::findAction((root), (name));                           \
        QVERIFY2(ordelAction_, qPrintable(QStringLiteral("no action named %1").arg(name)));     \
        QVERIFY2(ordelAction_->isEnabled(),                                                     \
                 qPrintable(QStringLiteral("action %1 is disabled").arg(name)));                \
        ordelAction_->trigger();                                                                \
    } while (false)

/// The child widget of type T named `name`; fails the test when there is none.
#define ORDEL_FIND(T, variable, root, name)                                                     \
    T* variable = (root)->findChild<T*>(name);                                         \
    QVERIFY2(variable, qPrintable(QStringLiteral("no %1 named %2").arg(#T, name)))

namespace ordel {

/// Chooses entry number `entry` of the combo box as a user does: a click opens its popup, the
/// arrow keys walk to the entry and Return chooses it. Says why when it cannot: the control is
/// missing, disabled or hidden, or the entry cannot be reached.
inline QString chooseComboEntry(QComboBox* combo, int entry) {
    if (!combo)
        return QStringLiteral("no combo box");
    if (!combo->isEnabled())
        return combo->objectName() + QStringLiteral(" is disabled");
    if (!combo->isVisible())
        return combo->objectName() + QStringLiteral(" is hidden");
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* popup = combo->view();
    if (!QTest::qWaitFor([popup] { return popup->isVisible(); }))
        return QStringLiteral("the popup did not open");
    QTest::keyClick(popup, Qt::Key_Home);
    for (int step = 0; step < combo->count() && popup->currentIndex().row() < entry; ++step)
        QTest::keyClick(popup, Qt::Key_Down);
    if (popup->currentIndex().row() != entry)
        return QStringLiteral("entry %1 cannot be reached").arg(entry);
    QTest::keyClick(popup, Qt::Key_Return);
    if (!QTest::qWaitFor([popup] { return !popup->isVisible(); }))
        return QStringLiteral("entry %1 was not chosen").arg(entry);
    return {};
}

} // namespace ordel

/// Chooses a combo-box entry through real input; fails the test when the user could not.
#define ORDEL_CHOOSE(combo, entry)                                                              \
    do {                                                                                        \
        const QString ordelWhyNot_ = ::ordel::chooseComboEntry((combo), (entry));               \
        QVERIFY2(ordelWhyNot_.isEmpty(), qPrintable(ordelWhyNot_));                             \
    } while (false)

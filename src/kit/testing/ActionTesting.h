#pragma once

// Helpers for Qt Test cases on real windows: choose combo-box entries as a user does, find
// widgets by name.

#include "kit/ActionRegistry.h"
#include "kit/testing/PointerInput.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

/// The child widget of type T named `name`; fails the test when there is none.
#define ORDEL_FIND(T, variable, root, name)                                                     \
    T* variable = (root)->findChild<T*>(name);                                         \
    QVERIFY2(variable, qPrintable(QStringLiteral("no %1 named %2").arg(#T, name)))

namespace ordel {

/// Opens the combo box's popup as a user does from the keyboard (Alt+Down on the focused
/// control). Says why when it cannot: the control is missing, hidden, disabled or held back
/// by a modal window (`whyNotReachable`).
inline QString openComboPopup(QComboBox* combo) {
    if (const QString why = whyNotReachable(combo); !why.isEmpty())
        return why;
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    if (!QTest::qWaitFor([combo] { return combo->view()->isVisible(); }, 2000))
        return QStringLiteral("the popup of %1 did not open").arg(combo->objectName());
    return {};
}

/// Chooses entry number `entry` as a user does: the popup opened from the keyboard, the arrow
/// keys in its list until the entry is current (they pass over disabled entries), then Return.
/// Says why when it cannot. The control is not touched after Return: its owner may rebuild it.
inline QString chooseComboEntry(QComboBox* combo, int entry) {
    if (const QString closed = openComboPopup(combo); !closed.isEmpty())
        return closed;
    QAbstractItemView* list = combo->view();
    for (int step = 0; list->currentIndex().row() != entry && step <= combo->count(); ++step)
        QTest::keyClick(list, list->currentIndex().row() < entry ? Qt::Key_Down : Qt::Key_Up);
    if (list->currentIndex().row() != entry) {
        QTest::keyClick(list, Qt::Key_Escape);
        return QStringLiteral("entry %1 of %2 cannot be reached").arg(entry).arg(combo->objectName());
    }
    QTest::keyClick(list, Qt::Key_Return);
    return {};
}

} // namespace ordel

/// Chooses a combo-box entry through real keys; fails the test when the user could not.
#define ORDEL_CHOOSE(combo, entry)                                                              \
    do {                                                                                        \
        const QString ordelWhyNot_ = ::ordel::chooseComboEntry((combo), (entry));               \
        QVERIFY2(ordelWhyNot_.isEmpty(), qPrintable(ordelWhyNot_));                             \
    } while (false)

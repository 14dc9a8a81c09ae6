#pragma once
// Choosing in a combo box as a user does with the keyboard: keys into its open popup list.
// A slot called directly, or an emitted signal, would pass on a picker the user cannot reach
// and miss what the real key handling does around the signal.

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

namespace ordel::test {

/// Opens the popup with Alt+Down on the focused picker; false when it stays shut (a disabled
/// or hidden picker).
inline bool openPopupWithKeys(QComboBox* combo) {
    if (!combo->isEnabled() || !combo->isVisible())
        return false;
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    return QTest::qWaitFor([combo] { return combo->view()->isVisible(); }, 2000);
}

/// Chooses entry `index`: the popup opened with Alt+Down, the arrow keys in its list until the
/// entry is current, then Return. False when the picker or the entry cannot be reached (the keys
/// pass over disabled entries). The picker is not touched after Return: its owner may rebuild.
inline bool chooseWithKeys(QComboBox* combo, int index) {
    if (!openPopupWithKeys(combo))
        return false;
    QAbstractItemView* list = combo->view();
    for (int step = 0; list->currentIndex().row() != index && step <= combo->count(); ++step)
        QTest::keyClick(list, list->currentIndex().row() < index ? Qt::Key_Down : Qt::Key_Up);
    if (list->currentIndex().row() != index) {
        QTest::keyClick(list, Qt::Key_Escape);
        return false;
    }
    QTest::keyClick(list, Qt::Key_Return);
    return true;
}

/// `chooseWithKeys` of the entry carrying `data`.
inline bool chooseDataWithKeys(QComboBox* combo, const QVariant& data) {
    const int index = combo->findData(data);
    return index >= 0 && chooseWithKeys(combo, index);
}

} // namespace ordel::test

// The hand-laid rows of the kit scene: a checkbox row shows what its owner decides, label
// columns line up, and switches report their clicks.
#include "TestMain.h"

#include "SceneFormRows.h"

#include "kit/NumberStepperField.h"
#include "kit/testing/PointerInput.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace ordel;
using namespace ordel::screenshots;

// Rows are built directly, shown, and clicked through simulated pointer input, with callbacks that
// only record what they receive. That separates what a row reports from what it displays: the
// checkbox row changes its state when its owner says so, not on the click itself. The layout test
// compares positions after the form is shown.
class TestSceneFormRows : public QObject {
    Q_OBJECT

private slots:
    void checkboxRowFollowsItsOwner() {
        bool enabled = true;
        QList<bool> changes;
        auto* content = new QLineEdit;
        // The checkbox stands for "Default", so it is the inverse of `enabled`: an enabled field
        // means an unchecked box.
        CheckboxFieldRow row("Port", enabled, "Default", [&](bool value) { changes << value; }, content);
        row.show();
        QVERIFY(!row.checkbox()->isChecked());
        QVERIFY(content->isEnabled());
        QVERIFY(!content->graphicsEffect());
        QCOMPARE(row.checkbox()->accessibleName(), QStringLiteral("Port, Default"));
        // The click asks for a disabled field (false), but the callback only records it, so the
        // box must return to unchecked.
        ORDEL_CLICK(row.checkbox());
        QCOMPARE(changes, QList<bool>{false});
        QVERIFY2(!row.checkbox()->isChecked(), "an ignored change snaps back");
        row.setFieldEnabled(false);
        QVERIFY(row.checkbox()->isChecked());
        QVERIFY(!content->isEnabled());
        QCOMPARE(static_cast<QGraphicsOpacityEffect*>(content->graphicsEffect())->opacity(), 0.4);
        // The box is now checked, so this click asks for the opposite value, true.
        ORDEL_CLICK(row.checkbox());
        QCOMPARE(changes.last(), true);
    }

    void labelColumnsLineUp() {
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* first = new QLineEdit;
        auto* second = new QLineEdit;
        layout->addWidget(formFieldRow("Host", first));
        // The empty label must still take up the label column, or the second field would start
        // further left.
        layout->addWidget(formFieldRowWithNote("", second, fieldNote("note", FieldNoteRole::info)));
        form.resize(500, 200);
        form.show();
        // The fields sit in different rows, so their positions are compared in the form's
        // coordinates.
        QCOMPARE(first->mapTo(&form, QPoint()).x(), second->mapTo(&form, QPoint()).x());
        QCOMPARE(first->accessibleName(), QStringLiteral("Host"));
        // An empty label leaves the field without an accessible name.
        QVERIFY(second->accessibleName().isEmpty());
    }

    void switchesReport() {
        QList<bool> toggles;
        std::unique_ptr<QWidget> row(switchLabelRow("A long label", false, [&](bool on) { toggles << on; }));
        row->show();
        QVERIFY(QTest::qWaitForWindowExposed(row.get()));
        // Found by object name, which the row must keep for this lookup to work.
        auto* toggle = row->findChild<QCheckBox*>("form.switch");
        QCOMPARE(toggle->accessibleName(), QStringLiteral("A long label"));
        ORDEL_CLICK(toggle);
        QCOMPARE(toggles, QList<bool>{true});
    }
};

ORDEL_TEST_MAIN(TestSceneFormRows)
#include "TestSceneFormRows.moc"

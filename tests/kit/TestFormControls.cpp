/*
 * Tests small form and toolbar controls together with the plain functions behind them. Rules such
 * as rounding, titles and geometry are checked on the functions through data tables; the widgets
 * are then driven by simulated keys and clicks to show that they follow those rules. A thread
 * through the stepper and picker tests is who owns the value: signals and callbacks report what
 * the user did, and each test separates a user's action from a value set by the caller. The
 * default locale is set before each test, since typed numbers are read and shown through it.
 */
#include "kit/MultilineTextField.h"
#include "kit/NumberStepperField.h"
#include "kit/StatusItemBadge.h"
#include "kit/ToolbarMenuPicker.h"
#include "kit/testing/PointerInput.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ordel;

namespace {

// Works key by key, as a user would, so the field's edit signals fire for each character and also
// for the moment when it is empty. Setting the text directly would not count as typing.
void replaceText(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace

class TestFormControls : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test. "12.7" and "1,000" mean what the tables expect only with a decimal
    // point and a grouping comma; under a locale that swaps the two they would be other numbers.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // A written value is rounded to a whole number, halves away from zero, and kept within the
    // range: 12.5 becomes 13, -2.5 becomes -3 and 250 becomes 100.
    void stepperRule_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("expected");
        QTest::newRow("12.7 rounds up") << 12.7 << 0.0 << 100.0 << 13.0;
        QTest::newRow("12.5 rounds away from zero") << 12.5 << 0.0 << 100.0 << 13.0;
        QTest::newRow("-0.5 rounds away from zero") << -0.5 << -10.0 << 10.0 << -1.0;
        QTest::newRow("-2.5") << -2.5 << -10.0 << 10.0 << -3.0;
        QTest::newRow("2.4 rounds down") << 2.4 << 0.0 << 10.0 << 2.0;
        QTest::newRow("above the range") << 250.0 << 0.0 << 100.0 << 100.0;
        QTest::newRow("below the range") << -3.0 << 0.0 << 100.0 << 0.0;
    }

    void stepperRule() {
        QFETCH(double, value);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(double, expected);
        // The result is an optional, so a refused value fails the comparison as well as a wrong
        // number does.
        QCOMPARE(stepperWrite(value, lower, upper), std::optional(expected));
    }

    // The negation asks whether the optional is empty, not whether the number is 0. Infinity is
    // refused outright and not clamped to the upper bound of 100.
    void stepperRejectsNonFiniteNumbers() {
        QVERIFY(!stepperWrite(qQNaN(), 0, 100));
        QVERIFY(!stepperWrite(qInf(), 0, 100));
        QVERIFY(!stepperWrite(-qInf(), 0, 100));
    }

    void typedTextWritesThroughTheRule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("writes");
        QTest::newRow("a number") << "12.7" << 13.0 << true;
        // Read as 1000 and then clamped to the upper bound of 100.
        QTest::newRow("grouped") << "1,000" << 100.0 << true;
        // Text that is not a usable number must leave the starting value of 40 alone, so 40 is the
        // expected value in this row and those after it.
        QTest::newRow("letters") << "abc" << 40.0 << false;
        QTest::newRow("empty") << "" << 40.0 << false;
        QTest::newRow("nan") << "nan" << 40.0 << false;
        QTest::newRow("inf") << "inf" << 40.0 << false;
    }

    void typedTextWritesThroughTheRule() {
        QFETCH(QString, typed);
        QFETCH(double, expected);
        QFETCH(bool, writes);
        NumberStepperField stepper(40, 0, 100, 1, "s", 60);
        QSignalSpy written(&stepper, &NumberStepperField::valueWritten);
        stepper.show();
        replaceText(stepper.field(), typed);
        // The value is the caller's before the edit ends, and the text stays as typed.
        QCOMPARE(stepper.value(), expected);
        // Asks only whether there was a write, not how many: typing "12.7" can write several
        // times, as "1" and "12" are numbers too.
        QCOMPARE(!written.isEmpty(), writes);
        QCOMPARE(stepper.field()->text(), typed);
        const qsizetype writesWhileTyping = written.count();
        // Return ends the edit without another write, since typing has already written. Only the
        // text changes to the stored value: "1,000" becomes "100" and "abc" goes back to "40".
        QTest::keyClick(stepper.field(), Qt::Key_Return);
        QCOMPARE(stepper.value(), expected);
        QCOMPARE(written.count(), writesWhileTyping);
        QCOMPARE(stepper.field()->text(), QLocale().toString(expected, 'f', 0));
    }

    void endingAnEditWithoutTypingWritesNothing_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Tab to the next field") << int(Qt::Key_Tab);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }

    void endingAnEditWithoutTypingWritesNothing() {
        QFETCH(int, key);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // The fraction matters here: a write on leaving the field would turn 45.7 into 46, so a
        // needless write shows up in the value as well as in the signal count.
        auto* stepper = new NumberStepperField(45.7, 0, 600, 30, "s", 60);
        column->addWidget(stepper);
        column->addWidget(new QLineEdit);
        QSignalSpy written(stepper, &NumberStepperField::valueWritten);
        window.show();
        // A field reports focus only while its window is active, so the test waits for that before
        // it relies on hasFocus.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ORDEL_CLICK(stepper->field());
        QTRY_VERIFY(stepper->field()->hasFocus());
        QTest::keyClick(stepper->field(), Qt::Key(key));
        // Tab takes the focus away and Return leaves it in the field, so the two rows cover both
        // ways of ending an edit.
        QCOMPARE(stepper->field()->hasFocus(), key != Qt::Key_Tab);
        // A stored fraction is shown rounded but never written back rounded.
        QCOMPARE(written.count(), 0);
        QCOMPARE(stepper->value(), 45.7);
    }

    void stepperButtonsStayInRange() {
        // In a window of their own, as a form holds them: a stepper that is itself a window
        // would hear its field lose the focus while it is taken apart.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* stepper = new NumberStepperField(99, 0, 100, 1, "", 60);
        auto* halves = new NumberStepperField(2, 0, 10, 0.5, "", 60);
        column->addWidget(stepper);
        column->addWidget(halves);
        window.show();
        QSignalSpy written(stepper, &NumberStepperField::valueWritten);
        // The first click goes from 99 to 100. The second would reach 101 and is clamped back to
        // 100, yet it still reports a write.
        ORDEL_CLICK(stepper->stepUp());
        ORDEL_CLICK(stepper->stepUp());
        QCOMPARE(stepper->value(), 100.0);
        QCOMPARE(written.count(), 2); // a write happens also when the value stays

        // A value set by the caller is shown as it is, even outside the range. The range applies
        // to the next step: 150 - 1 = 149 has to come back within 0 to 100.
        stepper->setValue(150);
        QCOMPARE(stepper->field()->text(), QStringLiteral("150"));
        ORDEL_CLICK(stepper->stepDown());
        QVERIFY(stepper->value() >= 0 && stepper->value() <= 100);

        // 2 + 0.5 = 2.5 goes through the same rounding and lands on 3, so a step of a half moves
        // this stepper by a whole number.
        ORDEL_CLICK(halves->stepUp());
        QCOMPARE(halves->value(), 3.0);
        // The unit label exists even though the unit given is empty.
        QVERIFY(halves->findChild<QLabel*>("stepper.unit"));
    }

    void fieldNoteAlignment() {
        // The note is created without a parent, so the test has to own and delete it.
        std::unique_ptr<QLabel> trailing(fieldNote("Saved", FieldNoteRole::success, Qt::AlignTrailing));
        QVERIFY(trailing->alignment() & Qt::AlignTrailing);
        QVERIFY(trailing->wordWrap());
        std::unique_ptr<QLabel> info(fieldNote("Hint", FieldNoteRole::info));
        std::unique_ptr<QLabel> error(fieldNote("Wrong", FieldNoteRole::error));
        QVERIFY(info->palette().color(QPalette::WindowText) != error->palette().color(QPalette::WindowText));
    }

    // The first two rows fit line height times limit plus 12, with a floor of 36: 16 * 3 + 12 =
    // 60, while 7 * 3 + 12 = 33 is raised to 36. A limit of 0 means no limit and gives the floor.
    void multilineHeights_data() {
        QTest::addColumn<int>("lineHeight");
        QTest::addColumn<int>("lineLimit");
        QTest::addColumn<int>("expected");
        QTest::newRow("three lines of 16") << 16 << 3 << 60;
        QTest::newRow("three lines of 7: at least 36") << 7 << 3 << 36;
        QTest::newRow("no limit") << 16 << 0 << 36;
    }

    void multilineHeights() {
        QFETCH(int, lineHeight);
        QFETCH(int, lineLimit);
        QFETCH(int, expected);
        QCOMPARE(multilineMinimumHeight(lineHeight, lineLimit), expected);
    }

    void multilineKeys() {
        QWidget form;
        auto* field = new MultilineTextField("", "Notes", QFont(), 3, &form);
        auto* next = new QLineEdit(&form);
        QSignalSpy edited(field, &MultilineTextField::textEdited);
        form.show();
        // Keyboard focus needs an active window; without it the check that Tab reached the next
        // field could not succeed.
        QApplication::setActiveWindow(&form);
        field->setFocus();
        QTest::keyClicks(field, "one");
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, "two");
        QCOMPARE(field->text(), QStringLiteral("one\ntwo"));
        QCOMPARE(edited.last().first().toString(), QStringLiteral("one\ntwo"));
        // Return belongs to the text and adds a line, but Tab moves on to the next field and must
        // not leave a tab character behind.
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(field->text(), QStringLiteral("one\ntwo"));
        QTRY_VERIFY(next->hasFocus());

        field->setText("one\ntwo"); // equal: the content is not replaced
        // Seven edits are three letters, one line break and three letters. Neither the Tab nor the
        // setText with equal content adds to them.
        QCOMPARE(edited.count(), 7);
        field->setText("other");
        QCOMPARE(field->text(), QStringLiteral("other"));
    }

    void pickerTitles_data() {
        QTest::addColumn<QString>("selected"); // "-" for none
        QTest::addColumn<QString>("allLabel");  // "-" for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("no selection, all entry") << "-" << "All" << "All";
        QTest::newRow("no selection, no all entry") << "-" << "-" << "";
        QTest::newRow("second item") << "b" << "All" << "Bee";
        // An id that matches no item falls back to the label of the all entry. Where there is no
        // such entry, the id itself is shown, as the next row expects.
        QTest::newRow("unknown id, all entry") << "zz" << "All" << "All";
        QTest::newRow("unknown id, no all entry") << "zz" << "-" << "zz";
        // The id is e plus a combining accent, the item's is the single character U+00E9. They are
        // the same text in Unicode but differ in their code units, so a plain string comparison
        // would miss the match.
        QTest::newRow("canonically equal id") << QString::fromUtf8("e\u0301") << "-" << "Accent";
    }

    void pickerTitles() {
        QFETCH(QString, selected);
        QFETCH(QString, allLabel);
        QFETCH(QString, expected);
        const QList<ToolbarMenuItem> items{{"a", "Ay"}, {"b", "Bee"}, {QString::fromUtf8("\u00e9"), "Accent"}};
        // Turns the table's "-" into an absent value. An empty string could not play that part, as
        // it would be a present but empty id or label.
        auto given = [](const QString& text) { return text == "-" ? std::nullopt : std::optional(text); };
        QCOMPARE(toolbarPickerTitle(items, given(selected), given(allLabel)), expected);
    }

    void pickerEntriesReportPicks() {
        QList<std::optional<QString>> picks;
        ToolbarMenuPicker picker("folder", {{"a", "Ay"}, {"b", "Bee"}}, QStringLiteral("b"), QStringLiteral("All"),
                                 [&](std::optional<QString> id) { picks << id; });
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(picker.text(), QStringLiteral("Bee"));
        const auto actions = picker.menu()->actions();
        QCOMPARE(actions.size(), 4); // all, divider, two items
        QVERIFY(actions[1]->isSeparator());
        QVERIFY(!actions[0]->isChecked() && !actions[2]->isChecked() && actions[3]->isChecked());
        // Bee is already selected, yet choosing it is reported again. The all entry reports an
        // empty optional, not an id of its own.
        ORDEL_CHOOSE_FROM_BUTTON(&picker, QStringList{"Bee"});
        ORDEL_CHOOSE_FROM_BUTTON(&picker, QStringList{"All"});
        QCOMPARE(picks, (QList<std::optional<QString>>{QStringLiteral("b"), std::nullopt}));
        QCOMPARE(picker.text(), QStringLiteral("Bee")); // the face follows the caller only
        picker.setSelectedId(std::nullopt);
        QCOMPARE(picker.text(), QStringLiteral("All"));
        QVERIFY(picker.menu()->actions()[0]->isChecked());
    }

    // A click marks nothing itself: the marks move only when the caller passes a new selection.
    void pickerMarksFollowTheSelection_data() {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<bool>("callerFollows");
        QTest::addColumn<QStringList>("marked");
        QTest::newRow("another entry, selection kept") << "Ay" << false << QStringList{"Bee"};
        QTest::newRow("another entry, selection follows") << "Ay" << true << QStringList{"Ay"};
        // Clicking a checkable action that is already checked would normally uncheck it; the mark
        // has to survive that.
        QTest::newRow("the marked entry") << "Bee" << false << QStringList{"Bee"};
        QTest::newRow("the all entry, selection kept") << "All" << false << QStringList{"Bee"};
        QTest::newRow("the all entry, selection follows") << "All" << true << QStringList{"All"};
    }
    void pickerMarksFollowTheSelection() {
        QFETCH(QString, clicked);
        QFETCH(bool, callerFollows);
        QFETCH(QStringList, marked);
        // The callback needs the picker, which does not exist yet while its constructor takes the
        // callback. The pointer is filled in right after construction, before an entry is chosen.
        ToolbarMenuPicker* picker = nullptr;
        ToolbarMenuPicker shown("folder", {{"a", "Ay"}, {"b", "Bee"}}, QStringLiteral("b"), QStringLiteral("All"),
                                [&](std::optional<QString> id) {
                                    if (callerFollows)
                                        picker->setSelectedId(id);
                                });
        picker = &shown;
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        ORDEL_CHOOSE_FROM_BUTTON(&shown, QStringList{clicked});
        QStringList marks;
        // Gathers each checked entry, so an old mark left beside a new one makes the list too long
        // and fails the comparison.
        for (const QAction* entry : shown.menu()->actions())
            if (entry->isChecked())
                marks << entry->text();
        QCOMPARE(marks, marked);
    }

    // Both sizes fit a 7 pixel dot, 2 from the top and 1 from the right edge: 24 - 7 - 1 = 16 and
    // 40 - 7 - 1 = 32.
    void statusBadgeGeometry() {
        QCOMPARE(badgeDotRect(24), QRect(16, 2, 7, 7));
        QCOMPARE(badgeDotRect(40), QRect(32, 2, 7, 7));
    }

    void statusImageLayout_data() {
        QTest::addColumn<QSizeF>("source");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("padding");
        QTest::addColumn<int>("totalWidth");
        QTest::addColumn<QRect>("drawn");
        // The width keeps the source's proportions: 14 * 32 / 16 = 28, and with 2 of padding on
        // each side the total is 32.
        QTest::newRow("32 × 16 at 14") << QSizeF(32, 16) << 14.0 << 2.0 << 32 << QRect(2, 2, 28, 14);
        // The width is 13 * 2 = 26 and the total 30. The y values fit centring in a height of 18:
        // (18 - 14) / 2 = 2, and (18 - 13) / 2 = 2.5 goes up to 3.
        QTest::newRow("height 13: y rounds up") << QSizeF(32, 16) << 13.0 << 2.0 << 30 << QRect(2, 3, 26, 13);
        // A source without height has no usable ratio, so it is treated as 1:1 and drawn 14 by 14.
        QTest::newRow("flat source counts as square") << QSizeF(10, 0) << 14.0 << 0.0 << 14 << QRect(0, 2, 14, 14);
    }

    void statusImageLayout() {
        QFETCH(QSizeF, source);
        QFETCH(double, height);
        QFETCH(double, padding);
        QFETCH(int, totalWidth);
        QFETCH(QRect, drawn);
        const auto layout = statusItemLayout(source, height, padding);
        QCOMPARE(layout.totalWidth, totalWidth);
        QCOMPARE(layout.drawn, drawn);
    }

    void badgeFollowsItsTrayIcon() {
        QPixmap square(22, 22);
        square.fill(Qt::transparent);
        // Held by pointer so that the test can destroy the tray icon while the badge still refers
        // to it.
        auto tray = std::make_unique<QSystemTrayIcon>(QIcon(square));
        StatusItemBadge badge;
        badge.attach(tray.get());
        badge.update(QColor(Qt::green));
        const QImage dotted = tray->icon().pixmap(22, 22).toImage();
        QCOMPARE(QColor(dotted.pixel(badgeDotRect(22).center())), QColor(Qt::green));
        badge.update(std::nullopt);
        // Removing the colour must bring back the plain icon: the pixel under the dot is fully
        // transparent again.
        QCOMPARE(qAlpha(tray->icon().pixmap(22, 22).toImage().pixel(badgeDotRect(22).center())), 0);
        tray.reset();
        badge.update(QColor(Qt::red)); // the tray icon is gone: nothing to draw on
        QCOMPARE(badge.color(), std::optional(QColor(Qt::red)));
    }

    void badgedIconHasTheDot() {
        QPixmap square(22, 22);
        square.fill(Qt::transparent);
        const QImage image = badgedIcon(QIcon(square), QColor(Qt::red)).pixmap(22, 22).toImage();
        QCOMPARE(QColor(image.pixel(badgeDotRect(22).center())), QColor(Qt::red));
        // A pixel near the bottom left, far from the dot, stays transparent, so the icon is not
        // tinted as a whole.
        QCOMPARE(qAlpha(image.pixel(2, 20)), 0);
    }
};

QTEST_MAIN(TestFormControls)
#include "TestFormControls.moc"

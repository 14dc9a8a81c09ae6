/*
 * Checks the window helpers of the kit on real widgets: alerts, named actions, clicks and wheel
 * turns, stored window state, remembered dialog sizes and file pickers. Alerts and pickers are
 * opened through the kit's own functions and then found again as children of the window that owns
 * them. Their answers arrive through the event loop, so a check either retries with a QTRY macro
 * or drains the queue with queuedEventsHandled() before it looks. Slots that read or write stored
 * state create a TestHome first and expect the settings file below it. The slots share no members,
 * so each can run by itself.
 */
#include "app/JobGrouping.h"
#include "kit/ActionRegistry.h"
#include "kit/Dialogs.h"
#include "kit/FilePickers.h"
#include "kit/MessageBox.h"
#include "kit/WindowState.h"
#include "kit/testing/ActionTesting.h"
#include "kit/testing/PointerInput.h"

#include "QueuedEvents.h"
#include "TestHome.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QToolButton>
#include <QScrollBar>
#include <QScrollArea>

#include <atomic>
#include <optional>
#include <thread>

using namespace ordel;

namespace {

// The order of the buttons matters: callbacks receive an index into this list, so 0 means Delete
// and 1 means Cancel in the tests that use it.
Alert deleteQuestion() {
    Alert alert;
    alert.title = "Delete job?";
    alert.message = "The job will be removed.";
    alert.buttons = {{"Delete", AlertButton::Role::destructive}, {"Cancel", AlertButton::Role::cancel}};
    alert.defaultButton = 0; // refused: destructive
    return alert;
}

// Returns null when no box is open, which scriptedAnswerReachesTheCaller relies on. The search
// goes through all descendants and yields a single box, so a test should have only one open at a
// time.
QMessageBox* openBox(QWidget* parent) { return parent->findChild<QMessageBox*>(); }

/// Shows `window` and opens a question of `title` and `message` over it as the program does.
QMessageBox* openAlert(QWidget& window, const QString& title, const QString& message) {
    window.show();
    Alert alert = deleteQuestion();
    alert.title = title;
    alert.message = message;
    // The callback is empty because the callers only look at the box and then delete it
    // unanswered.
    MessageBox::show(&window, alert, {});
    return openBox(&window);
}

/// The labels of an alert that show a text.
QList<QLabel*> shownTexts(const QMessageBox* box) {
    // A label counts as visible only once the box itself is on screen, so callers wait for that
    // first; asked too early, this returns an empty list. Labels without a text, such as one that
    // holds an icon, are left out.
    QList<QLabel*> texts;
    for (QLabel* label : box->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << label;
    return texts;
}

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name without the suffix, which then runs once for each
// row.
class TestWindowPatterns : public QObject {
    Q_OBJECT

private slots:
    void scriptedAnswerReachesTheCaller() {
        QWidget window;
        // No button has the index -1, so it stands for "not answered yet" here and in the tests
        // below.
        int answer = -1;
        // The scripted answer is meant for the next alert, so it has to be set before show().
        MessageBox::answerNext(0);
        MessageBox::show(&window, deleteQuestion(), [&](int index) { answer = index; });
        QCOMPARE(answer, -1); // answered from the event loop, as a user would
        QTRY_COMPARE(answer, 0);
        QCOMPARE(MessageBox::lastAlert()->title, QStringLiteral("Delete job?"));
        // A scripted alert must leave no box behind as a child of its owner.
        QVERIFY(!openBox(&window));
    }

    void alertKeys_data() {
        QTest::addColumn<int>("key");
        // The index the callback should get: 1 is Cancel in deleteQuestion(), and -1 means that
        // the callback must not run at all.
        QTest::addColumn<int>("expected");
        QTest::newRow("Escape answers cancel") << int(Qt::Key_Escape) << 1;
        QTest::newRow("Return never answers a destructive default") << int(Qt::Key_Return) << -1;
    }

    void alertKeys() {
        QFETCH(int, key);
        QFETCH(int, expected);
        QWidget window;
        window.show();
        int answer = -1;
        MessageBox::show(&window, deleteQuestion(), [&](int index) { answer = index; });
        QMessageBox* box = openBox(&window);
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QVERIFY2(!box->defaultButton(), "a destructive button is never the default");
        // Looking at defaultButton() alone is not enough: push buttons in a dialog are
        // auto-default unless told otherwise, and Return presses such a button when it has the
        // focus.
        for (QAbstractButton* button : box->buttons())
            QVERIFY(!static_cast<QPushButton*>(button)->autoDefault());
        QTest::keyClick(box, Qt::Key(key));
        // The Return row expects that nothing happens, and a retrying comparison with -1 would
        // pass at once. Draining the queue first gives a wrong answer the time to arrive.
        QVERIFY(test::queuedEventsHandled());
        QCOMPARE(answer, expected);
    }

    void returnAnswersTheDefault() {
        QWidget window;
        window.show();
        Alert alert;
        alert.title = "Unsaved changes";
        alert.buttons = {{"Save", AlertButton::Role::normal}, {"Discard", AlertButton::Role::destructive},
                         {"Cancel", AlertButton::Role::cancel}};
        alert.defaultButton = 0;
        int answer = -1;
        MessageBox::show(&window, alert, [&](int index) { answer = index; });
        QMessageBox* box = openBox(&window);
        QTRY_VERIFY(box->isVisible());
        // Index 1 is Discard. If the focused button took the key, the answer would be 1 and not
        // the 0 of Save.
        box->buttons().at(1)->setFocus(); // a focused destructive button does not take Return
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_COMPARE(answer, 0);
    }

    // Without a title bar the window title is never seen: the title leads the dialog in bold.
    void alertsLeadWithTheirTitle_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // The texts expected from top to bottom. Without a title the list has one entry, so an
        // empty heading label must not show up either.
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("title and message")
            << "Syncs are still running" << "Closing the window does not stop the sync. Stop it now?"
            << QStringList{"Syncs are still running", "Closing the window does not stop the sync. Stop it now?"};
        QTest::newRow("message only") << QString() << "The job will be removed." << QStringList{"The job will be removed."};
        QTest::newRow("markup is text") << "Delete \u201C<b>Photos</b>\u201D?" << "<i>x</i> & y"
                                        << QStringList{"Delete \u201C<b>Photos</b>\u201D?", "<i>x</i> & y"};
    }
    void alertsLeadWithTheirTitle() {
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QStringList, shown);
        QWidget window;
        QMessageBox* box = openAlert(window, title, message);
        QTRY_VERIFY(box && box->isVisible());
        QList<QLabel*> texts = shownTexts(box);
        // findChildren() follows the object tree, not the screen. The labels are therefore sorted
        // by their height in the box, mapped to its coordinates because they need not share a
        // parent.
        std::sort(texts.begin(), texts.end(),
                  [box](QLabel* a, QLabel* b) { return a->mapTo(box, QPoint()).y() < b->mapTo(box, QPoint()).y(); });
        QStringList read;
        for (QLabel* label : texts) {
            read << label->text();
            // text() returns the source string in either format, so comparing texts would not
            // notice that "<b>" is drawn as bold. The format check does.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(read, shown);
        // A mismatch above has already ended the test, so the list is not empty here. In the
        // "message only" row the first and the last label are the same one, and it must have the
        // normal weight.
        QCOMPARE(texts.first()->font().weight() >= QFont::DemiBold, !title.isEmpty());
        QCOMPARE(texts.last()->font().weight(), QApplication::font().weight());
        delete box;
    }

    // A message wraps at a reading width, not at its heading's: a short sentence under a short
    // heading stays one line; a paragraph still wraps.
    void messagesWrapAtAReadingWidth_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // Whether the message must fit on one line at the width the box chooses; false demands
        // that it wraps.
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("a sentence under a short heading")
            << "Syncs are still running" << "Closing the window does not stop the sync." << true;
        QTest::newRow("a few words under a shorter heading") << "Delete?" << "The job will be removed." << true;
        QTest::newRow("a paragraph")
            << "The configuration could not be read"
            << "The data couldn’t be read because it isn’t in the correct format. Nothing is saved until the file "
               "is repaired, so your jobs on disk stay as they are."
            << false;
    }
    void messagesWrapAtAReadingWidth() {
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, oneLine);
        QWidget window;
        QMessageBox* box = openAlert(window, title, message);
        QTRY_VERIFY(box && box->isVisible());
        const QList<QLabel*> texts = shownTexts(box);
        const auto found = std::find_if(texts.cbegin(), texts.cend(), [&](QLabel* label) { return label->text() == message; });
        QVERIFY(found != texts.cend());
        QLabel* shown = *found;
        // The height of the text when the width never forces a break. A label higher than this has
        // wrapped, so the comparison below must be true for the two short sentences and false for
        // the paragraph.
        const int oneLineHeight = shown->heightForWidth(QWIDGETSIZE_MAX);
        QVERIFY2((shown->height() <= oneLineHeight) == oneLine,
                 qPrintable(QStringLiteral("%1 high at %2, one line %3").arg(shown->height()).arg(shown->width()).arg(oneLineHeight)));
        // Keeps a box from passing as "one line" merely by growing very wide: it has to stay below
        // half of the usable screen width.
        QVERIFY(box->width() < box->screen()->availableGeometry().width() / 2);
        delete box;
    }

    void answersForAGoneOwnerAreDropped() {
        auto window = std::make_unique<QWidget>();
        bool called = false;
        MessageBox::answerNext(1);
        MessageBox::show(window.get(), deleteQuestion(), [&](int) { called = true; });
        // The owner goes after show() but before the event loop turns, which is when the scripted
        // answer is still pending.
        window.reset();
        // Without a turn of the queue the callback could not have run in any case, and the check
        // below would prove nothing.
        QVERIFY(test::queuedEventsHandled());
        QVERIFY(!called);
    }

    void actionsByName() {
        QMainWindow window;
        // The registry is given the window, and the action is then found under its name both
        // through the registry and by searching from the window. An unknown name yields null.
        ActionRegistry actions(&window);
        int compares = 0;
        QAction* compare = actions.add("job.compare", "Compare", QKeySequence("Ctrl+R"), [&] { ++compares; });
        window.menuBar()->addMenu("Job")->addAction(compare);
        QCOMPARE(actions.action("job.compare"), compare);
        QCOMPARE(findAction(&window, "job.compare"), compare);
        QCOMPARE(compare->shortcut(), QKeySequence("Ctrl+R"));
        QVERIFY(!findAction(&window, "job.missing"));
        window.show();
        // The shortcut is typed into the window as a user would, so the window has to be on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ORDEL_TYPE_INTO(&window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(compares, 1);
        // Disabling by name must also silence the shortcut: the same keys are typed again and the
        // count stays at 1.
        actions.setEnabled("job.compare", false);
        ORDEL_TYPE_INTO(&window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(compares, 1);
    }

    void comboEntriesAreChosenByClicks() {
        QWidget window;
        auto* picker = new QComboBox(&window);
        picker->setObjectName("picker");
        picker->addItems({"Local", "SFTP", "rclone"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // activated is emitted when a user picks an entry, not when code sets the index. One
        // signal therefore shows that the choice went through the popup.
        QSignalSpy chosen(picker, &QComboBox::activated);
        ORDEL_CHOOSE(picker, 2);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(picker->currentIndex(), 2);

        picker->setEnabled(false);
        // A choice that cannot be made is reported as a text that starts with the object name of
        // the widget, which is why the picker was given one.
        QCOMPARE(chooseComboEntry(picker, 0), QString("picker is disabled"));
        QCOMPARE(chosen.size(), 1);
    }

    void menuButtonEntriesAreChosenByClicks_data() {
        // The texts to follow from the top menu down to the entry: {"More", "Three"} opens the
        // submenu More and picks Three in it.
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<bool>("buttonShown");
        QTest::addColumn<QStringList>("chosen");
        // Empty when the choice should succeed, otherwise the exact reason returned. In the rows
        // with a reason nothing may be triggered.
        QTest::addColumn<QString>("whyNot");
        QTest::newRow("an entry") << QStringList{"Two"} << true << QStringList{"Two"} << QString();
        QTest::newRow("an entry of a submenu") << QStringList{"More", "Three"} << true << QStringList{"Three"} << QString();
        QTest::newRow("a disabled entry") << QStringList{"Off"} << true << QStringList() << "the menu has no enabled item Off";
        QTest::newRow("a missing entry") << QStringList{"Four"} << true << QStringList() << "the menu has no enabled item Four";
        // The word "menu" in this reason is the object name of the button, set in the test below.
        QTest::newRow("a hidden button") << QStringList{"Two"} << false << QStringList() << "menu is hidden";
    }
    void menuButtonEntriesAreChosenByClicks() {
        QFETCH(QStringList, path);
        QFETCH(bool, buttonShown);
        QFETCH(QStringList, chosen);
        QFETCH(QString, whyNot);
        QWidget window;
        auto* button = new QToolButton(&window);
        button->setObjectName("menu");
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button);
        QStringList triggered;
        // The text is captured by copy because the action keeps the lambda after this call has
        // returned; the list is captured by reference so that the test sees what was triggered.
        const auto add = [&triggered](QMenu* to, const QString& text) {
            return to->addAction(text, [&triggered, text] { triggered << text; });
        };
        add(menu, "Two");
        add(menu, "Off")->setEnabled(false);
        add(menu->addMenu("More"), "Three");
        button->setMenu(menu);
        // A child hidden explicitly stays hidden when its window is shown, so the "hidden button"
        // row still holds after show().
        button->setVisible(buttonShown);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(chooseFromButtonMenu(button, path), whyNot);
        QCOMPARE(triggered, chosen);
        // An open popup takes the mouse and keyboard input, so one left behind by a refused choice
        // would disturb whatever is clicked next.
        QVERIFY2(!QApplication::activePopupWidget(), "a menu was left open");
    }

    void controlsOutOfSightAreWheeledIntoView() {
        QScrollArea area;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* near = new QPushButton("Near");
        auto* far = new QPushButton("Far");
        far->setObjectName("far");
        column->addWidget(near);
        // The gap is five times the height of the area set below, so the two buttons can never be
        // in sight together.
        column->addSpacing(1000);
        column->addWidget(far);
        // The layout has to be filled before this call: the area does not resize its widget by
        // default and takes the size that the layout asks for now. It also becomes the owner of
        // the content.
        area.setWidget(content);
        area.resize(200, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // The spy is in place before the refused click, so the count of 1 further down also shows
        // that the refused click never landed.
        QSignalSpy clicked(far, &QPushButton::clicked);
        QVERIFY(clickThroughWindow(far).startsWith("far "));
        ORDEL_WHEEL_INTO_VIEW(far);
        ORDEL_CLICK(far);
        QCOMPARE(clicked.size(), 1);
        // This button has no object name, so only the presence of a reason is checked. After the
        // wheel has brought it back, the bar must stand at its very top.
        QVERIFY(!clickThroughWindow(near).isEmpty());
        ORDEL_WHEEL_INTO_VIEW(near);
        QCOMPARE(area.verticalScrollBar()->value(), 0);
    }

    void windowStateSurvivesARestart() {
        test::TestHome home;
        CollapsedGroups groups;
        // The key contains a line break on purpose: the stored text has to keep it as one key and
        // not split it in two. The keys are also added out of order, while sortedKeys() returns
        // "#" first.
        groups.setExpanded(QStringLiteral("#Gone\ngroup"), false);
        groups.setExpanded(QStringLiteral("#"), false);
        writeWindowState(WindowStateKey::collapsedJobGroups(), groups.storedText());
        // The write reaches the disk later than the call returns, so the file is waited for.
        QTRY_VERIFY(QFile::exists(home.file(QStringLiteral(".config/ordel/ordel.ini"))));
        const QString reread = readWindowState(WindowStateKey::collapsedJobGroups());
        QCOMPARE(CollapsedGroups::fromStoredText(reread).sortedKeys(), (QStringList{"#", "#Gone\ngroup"}));
        QCOMPARE(readWindowState(WindowStateKey::compareSidebarWidth()), 220); // nothing stored yet
    }

    void storedValueOfAnotherTypeReadsAsTheFallback() {
        test::TestHome home;
        QSettings file(home.file(QStringLiteral(".config/ordel/ordel.ini")), QSettings::IniFormat);
        file.setValue(QStringLiteral("compareSidebarWidth"), QStringLiteral("wide"));
        file.setValue(QStringLiteral("size/rclone.import"), QStringLiteral("large"));
        // QSettings would otherwise hold the values back until the event loop runs or the object
        // is destroyed, and the reads below could miss them.
        file.sync();
        // A word that is no number gives the fallback 220, one that is no size gives an invalid
        // QSize, and a key that was never stored gives an empty string.
        QCOMPARE(readWindowState(WindowStateKey::compareSidebarWidth()), 220);
        QCOMPARE(readWindowState(WindowStateKey::dialogSize(QStringLiteral("rclone.import"))), QSize());
        QCOMPARE(readWindowState(WindowStateKey::jobDetailTab()), QString());
    }

    // A write never waits for the file: here another writer holds it, and the value is still
    // read back at once and lands once the file is free.
    void windowStateIsWrittenWithoutWaitingForTheFile() {
        test::TestHome home;
        const QString file = home.file(QStringLiteral(".config/ordel/ordel.ini"));
        // The folder has to exist before the lock file can be created in it.
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        // Declared before the thread, so it still exists when the thread is joined.
        std::atomic<bool> written = false;
        std::jthread writing; // joined once the lock below is let go, whatever fails first
        // QSettings takes a lock of this name when it writes the file, so holding it plays the
        // other writer. Being declared after the thread, it is destroyed first when a check fails
        // early, which lets the join finish.
        auto held = std::make_unique<QLockFile>(file + QStringLiteral(".lock"));
        QVERIFY(held->lock());
        // The write runs on its own thread so that a blocking call shows up as a failed check
        // below instead of stopping the test.
        writing = std::jthread([&written] {
            writeWindowState(WindowStateKey::compareSidebarWidth(), 321);
            written = true;
        });
        QTRY_VERIFY(written);
        // The lock is still held, so the file cannot have the value yet; it has to come from
        // memory.
        QCOMPARE(readWindowState(WindowStateKey::compareSidebarWidth()), 321);
        held.reset();
        // A new QSettings is built on each try, so the loop notices the value once it has reached
        // the disk.
        QTRY_COMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("compareSidebarWidth")).toInt(), 321);
    }

    void dialogsRememberTheirSize() {
        test::TestHome home;
        QWidget window;
        window.show();
        // The pointer turns null when the dialog is deleted, which is how the test sees that
        // closing it also destroyed it.
        QPointer<QDialog> first = new QDialog(&window);
        openDialog(first, "log");
        QTRY_VERIFY(first->isVisible());
        first->resize(420, 310);
        first->close();
        QTRY_VERIFY(!first);

        auto* second = new QDialog(&window);
        openDialog(second, "log");
        // Checked without waiting: the remembered size must be in place as soon as openDialog()
        // returns, even if the file is written later.
        QCOMPARE(second->size(), QSize(420, 310));
        QVERIFY(second->testAttribute(Qt::WA_DeleteOnClose));
        QTRY_VERIFY(QFile::exists(home.file(".config/ordel/ordel.ini")));
        second->close();
    }

    // A picker leaves the event loop to the program, as every dialog does: queued calls (the
    // reports of a run) are delivered while it is open, and the path comes to the callback.
    void pickersOpenWithoutANestedLoop_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("folder") << true;
        QTest::newRow("file") << false;
    }
    void pickersOpenWithoutANestedLoop() {
        QFETCH(bool, folder);
        test::TestHome home;
        // Both targets are created up front, because the picker is to return something that
        // exists.
        QVERIFY(QDir().mkpath(home.file("Pictures")));
        QFile key(home.file("key"));
        QVERIFY(key.open(QIODevice::WriteOnly));
        const QString wanted = folder ? home.file("Pictures") : home.file("key");
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A picker running a loop of its own would not return; this closes it, so the checks
        // below fail instead of waiting for ever.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &window, [&window] {
            for (QFileDialog* open : window.findChildren<QFileDialog*>())
                open->reject();
        });
        guard.start(10000);

        // Being optional, it tells "not called yet" from a call with an empty path.
        std::optional<QString> picked;
        auto take = [&picked](const QString& path) { picked = path; };
        if (folder)
            chooseFolder(&window, take);
        else
            chooseFile(&window, home.path(), take);
        auto* dialog = window.findChild<QFileDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // Draining the queue here shows that queued calls are delivered while the picker is open.
        // No path may have come by then, since nothing was chosen.
        QVERIFY(test::queuedEventsHandled());
        QVERIFY(!picked);

        // This is the object name of the name field in Qt's own file dialog. A native dialog of
        // the platform has no such child, and the test would stop here.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        // The full path is typed, so the result does not depend on the folder in which the picker
        // opened.
        QTest::keyClicks(name, wanted);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_COMPARE(picked, std::optional<QString>(wanted));
        guard.stop();
    }
};

// Widgets need a QApplication, which this macro creates before it runs the slots.
QTEST_MAIN(TestWindowPatterns)
#include "TestWindowPatterns.moc"

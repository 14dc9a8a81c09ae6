/*
 * Tests the frame that sheets are built on: a title, a body and a footer whose buttons call
 * handlers, with a height worked out from the content, the host window and the screen. Tables
 * cover the height functions on their own; the other tests build sheets and read the laid-out
 * widgets or the handler counts. A key or a close request reaches the cancel or action handler,
 * and the sheet stays open unless that handler closes it. Sheets opened with show() belong to the
 * test, while one opened with present() deletes itself once closed.
 */
#include "kit/ElidedLabel.h"
#include "kit/FormLayout.h"
#include "kit/MultilineTextField.h"
#include "kit/SheetContainer.h"
#include "kit/testing/ActionTesting.h"
#include "kit/testing/PointerInput.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace ordel;

namespace {

// Counts the handler calls of a sheet. The handlers keep a reference to it, so it has to be
// declared before the sheet and thereby outlive it.
struct Presses {
    int cancel = 0;
    int action = 0;
};

// The handlers made here count and do nothing else, so a sheet from this function does not close
// when its buttons are pressed. Without withHandler the sheet gets an empty std::function, which
// has to count as having no action even when the options name a label.
std::unique_ptr<SheetContainer> makeSheet(QWidget* host, SheetOptions options, Presses& presses, bool withHandler = true) {
    std::function<void()> onAction;
    if (withHandler)
        onAction = [&presses] { ++presses.action; };
    auto sheet = std::make_unique<SheetContainer>(host, options, [&presses] { ++presses.cancel; }, onAction);
    sheet->contentLayout()->addWidget(new QLabel(QStringLiteral("Body")));
    return sheet;
}

/// A shown window, 600 wide, for sheets to open over.
std::unique_ptr<QWidget> shownHost(int height) {
    auto host = std::make_unique<QWidget>();
    host->resize(600, height);
    host->show();
    return host;
}

// Both buttons get a label here; tests that want a sheet without an action reset actionLabel
// afterwards.
SheetOptions withAction(bool destructive = false) {
    SheetOptions options;
    options.title = QStringLiteral("Title");
    options.cancelLabel = QStringLiteral("Cancel");
    options.actionLabel = QStringLiteral("Delete");
    options.isActionDestructive = destructive;
    return options;
}

/// A scrolling sheet as tall as its content.
SheetOptions fitting() {
    SheetOptions options = withAction();
    options.scrollable = true;
    options.fitsContent = true;
    return options;
}

/// What the sheet over a window with a Quit command does when asked to close.
enum class SheetOnQuit { noSheet, closes, stays };

/// Where a combo box stands while a sheet is open over the host window.
enum class ComboPlace { underTheSheet, inTheSheet, inAnotherWindow };

} // namespace

// Values in a test table are stored by their meta type, which these enums of this file need
// declared. The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ComboPlace)
Q_DECLARE_METATYPE(SheetOnQuit)

class TestSheetContainer : public QObject {
    Q_OBJECT

private slots:
    // The maximum is the window's height less 40, but at least 320, and then raised to the minimum
    // if that is larger. For a window of 300 it is 260, lifted to 320.
    void heightBounds_data() {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("minHeight"); // -1: none
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::newRow("small window: never capped below 320") << 300 << -1 << 0 << 320;
        QTest::newRow("tall window: 40 less") << 1000 << -1 << 0 << 960;
        QTest::newRow("no window or screen") << 800 << -1 << 0 << 760;
        QTest::newRow("minimum within bounds") << 1000 << 400 << 400 << 960;
        // 420 - 40 is 380, below the minimum of 400, so both bounds become 400. The maximum is
        // thus never smaller than the minimum in these rows.
        QTest::newRow("minimum above the cap wins") << 420 << 400 << 400 << 400;
        QTest::newRow("minimum far above the cap") << 300 << 500 << 500 << 500;
    }

    void heightBounds() {
        QFETCH(int, windowHeight);
        QFETCH(int, minHeight);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        // The table cannot leave a cell empty, so -1 is turned into a missing minimum here.
        const auto bounds = sheetHeightBounds(windowHeight, minHeight < 0 ? std::nullopt : std::optional(minHeight));
        QCOMPARE(bounds.minimum, minimum);
        QCOMPARE(bounds.maximum, maximum);
    }

    // The ideal height is held between the minimum and an upper limit, which is the larger of the
    // host's cap and the screen's height. An ideal of 1200 with a cap of 320 on a screen of 900
    // gives 900.
    void heightForContent_data() {
        QTest::addColumn<int>("ideal");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("height");
        QTest::newRow("within the bounds") << 300 << 0 << 460 << 900 << 300;
        QTest::newRow("a form taller than the host's cap") << 650 << 0 << 320 << 900 << 650;
        QTest::newRow("a form taller than the screen") << 1200 << 0 << 320 << 900 << 900;
        // Here the cap of 960 exceeds the screen's 700, so 960 is the limit: the screen can raise
        // the cap but does not lower it.
        QTest::newRow("a host taller than the screen keeps its cap") << 1200 << 0 << 960 << 700 << 960;
        QTest::newRow("the minimum wins") << 100 << 400 << 460 << 900 << 400;
    }

    void heightForContent() {
        QFETCH(int, ideal);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, screen);
        QFETCH(int, height);
        QCOMPARE(sheetHeight(ideal, {minimum, maximum}, screen), height);
    }

    // A form opened over a small window shows its rows instead of scrolling them.
    void fittingSheetOverASmallWindowShowsItsContent() {
        // 348 - 40 is 308, under the floor, so the host's cap is 320. The body has to grow past
        // that.
        const auto host = shownHost(348);
        Presses presses;
        auto sheet = makeSheet(host.get(), fitting(), presses);
        for (int i = 0; i < 12; ++i)
            sheet->contentLayout()->addWidget(new QLineEdit(QStringLiteral("Field %1").arg(i)));
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        auto* scroll = sheet->findChild<QScrollArea*>("sheet.scroll");
        // Makes sure that the twelve fields really need more than the cap of 320; with less, the
        // test would pass without the sheet having outgrown its host.
        QVERIFY(scroll->widget()->sizeHint().height() > 320);
        // The sheet has to fit on the screen, since a body limited by the screen may scroll and
        // the comparison below would not hold.
        QVERIFY(sheet->height() < sheet->screen()->availableGeometry().height());
        // A viewport exactly as tall as the content has nothing to scroll. The layout may settle
        // after the window is exposed, hence the wait.
        QTRY_COMPARE(scroll->height(), scroll->widget()->sizeHint().height());
    }

    void sheetIsCappedByTheRootWindowOfAChain() {
        const auto host = shownHost(500);
        Presses presses;
        auto first = makeSheet(host.get(), withAction(), presses);
        auto second = makeSheet(first.get(), withAction(), presses);
        // The second sheet opens over the first, but the height comes from the window at the
        // bottom of the chain: 500, and so a cap of 460. Measured against the first sheet, each
        // further sheet would get a smaller cap.
        QCOMPARE(SheetContainer::hostContentHeight(second.get()), 500);
        QCOMPARE(second->heightBounds().maximum, 460);
        QCOMPARE(second->maximumHeight(), 460);
        // Resizing the host has to reach a sheet that already exists: 900 - 40 gives 860, although
        // neither sheet was touched.
        host->resize(600, 900);
        QCOMPARE(second->maximumHeight(), 860);
    }

    // With one of the two missing there is no button at all, instead of one without text or one
    // that does nothing.
    void actionNeedsLabelAndHandler_data() {
        QTest::addColumn<bool>("label");
        QTest::addColumn<bool>("handler");
        QTest::addColumn<bool>("hasAction");
        QTest::newRow("both") << true << true << true;
        QTest::newRow("label only") << true << false << false;
        QTest::newRow("handler only") << false << true << false;
    }

    void actionNeedsLabelAndHandler() {
        QFETCH(bool, label);
        QFETCH(bool, handler);
        QFETCH(bool, hasAction);
        SheetOptions options = withAction();
        if (!label)
            options.actionLabel.reset();
        Presses presses;
        auto sheet = makeSheet(nullptr, options, presses, handler);
        QCOMPARE(sheet->hasAction(), hasAction);
        // hasAction() and the button in the footer have to agree, so that code that asks first can
        // rely on the button being there.
        QCOMPARE(sheet->findChild<QPushButton*>("sheet.action") != nullptr, hasAction);
    }

    // The last two columns are how often the action and the cancel handler run. Return goes to the
    // action when there is one and to the cancel button when there is none; Escape goes to cancel
    // as long as that button is shown.
    void keys_data() {
        QTest::addColumn<bool>("action");
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<bool>("returnAnswers");
        QTest::addColumn<bool>("showsCancel");
        QTest::addColumn<bool>("actionDisabled");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("cancels");
        QTest::newRow("Return runs the action") << true << false << true << true << false << int(Qt::Key_Return) << 1 << 0;
        QTest::newRow("Enter runs the action") << true << false << true << true << false << int(Qt::Key_Enter) << 1 << 0;
        QTest::newRow("Escape cancels") << true << false << true << true << false << int(Qt::Key_Escape) << 0 << 1;
        // Return is swallowed here: the destructive action does not run, and the key does not pass
        // on to cancel either.
        QTest::newRow("destructive never takes Return") << true << true << true << true << false << int(Qt::Key_Return) << 0 << 0;
        QTest::newRow("destructive: Escape still cancels") << true << true << true << true << false << int(Qt::Key_Escape) << 0 << 1;
        // A disabled action still keeps Return from the cancel button, so both counts stay 0.
        // Falling back to cancel would throw away a form that is not filled in yet.
        QTest::newRow("disabled action: Return does nothing") << true << false << true << true << true << int(Qt::Key_Return) << 0 << 0;
        QTest::newRow("Return not answered") << true << false << false << true << false << int(Qt::Key_Return) << 0 << 0;
        QTest::newRow("no action: cancel answers Return") << false << false << true << true << false << int(Qt::Key_Return) << 0 << 1;
        QTest::newRow("no action: Escape cancels") << false << false << true << true << false << int(Qt::Key_Escape) << 0 << 1;
        // Without buttons there is nothing a key could stand for, so neither handler runs, not
        // even the cancel handler on Escape.
        QTest::newRow("no buttons: Return does nothing") << false << false << true << false << false << int(Qt::Key_Return) << 0 << 0;
        QTest::newRow("no buttons: Escape does nothing") << false << false << true << false << false << int(Qt::Key_Escape) << 0 << 0;
    }

    void keys() {
        QFETCH(bool, action);
        QFETCH(bool, destructive);
        QFETCH(bool, returnAnswers);
        QFETCH(bool, showsCancel);
        QFETCH(bool, actionDisabled);
        QFETCH(int, key);
        QFETCH(int, actions);
        QFETCH(int, cancels);
        SheetOptions options = withAction(destructive);
        if (!action)
            options.actionLabel.reset();
        options.returnAnswers = returnAnswers;
        options.showsCancel = showsCancel;
        options.isActionDisabled = actionDisabled;
        Presses presses;
        auto sheet = makeSheet(nullptr, options, presses);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        // The key is sent to the sheet itself and not to one of its buttons, so the result does
        // not depend on which of them has the focus.
        QTest::keyClick(sheet.get(), Qt::Key(key));
        QCOMPARE(presses.action, actions);
        QCOMPARE(presses.cancel, cancels);
        QVERIFY2(sheet->isVisible(), "the frame never dismisses itself");
    }

    // Return belongs to the sheet unless the focused field needs it. A field of several lines
    // takes it as a line break, while a single line leaves it to the sheet, whose action then
    // runs.
    void returnInFieldsOfTheContent() {
        Presses presses;
        auto sheet = makeSheet(nullptr, withAction(), presses);
        auto* line = new QLineEdit;
        auto* notes = new MultilineTextField("", "Notes", QFont(), 3);
        sheet->contentLayout()->addWidget(line);
        sheet->contentLayout()->addWidget(notes);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));

        // The field of several lines comes first, while the count is 0, so the single press
        // counted at the end can come from the line edit alone.
        notes->setFocus();
        QTest::keyClicks(notes, "a");
        QTest::keyClick(notes, Qt::Key_Return);
        QTest::keyClicks(notes, "b");
        QCOMPARE(notes->text(), QStringLiteral("a\nb"));
        QCOMPARE(presses.action, 0);

        line->setFocus();
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(presses.action, 1);
    }

    // The focus is another way for Return to reach a button: with autoDefault on, a focused push
    // button in a dialog is pressed by it. For a destructive action this has to be off, or the
    // rule that it ignores Return could be got round with Tab.
    void focusedDestructiveButtonIgnoresReturn() {
        Presses presses;
        auto sheet = makeSheet(nullptr, withAction(true), presses);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        sheet->actionButton()->setFocus();
        QTest::keyClick(sheet->actionButton(), Qt::Key_Return);
        QCOMPARE(presses.action, 0);
        QVERIFY(!sheet->actionButton()->autoDefault());
    }

    // The test helpers refuse input to what an open sheet holds back, keys as clicks, and give
    // it to the sheet itself and to other windows.
    void inputHelpersRefuseWhatASheetHoldsBack_data() {
        QTest::addColumn<ComboPlace>("place");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("in the window under the sheet") << ComboPlace::underTheSheet << false;
        QTest::newRow("in the sheet") << ComboPlace::inTheSheet << true;
        QTest::newRow("in another window") << ComboPlace::inAnotherWindow << true;
    }
    void inputHelpersRefuseWhatASheetHoldsBack() {
        QFETCH(ComboPlace, place);
        QFETCH(bool, reachable);
        auto host = shownHost(500);
        auto* hostLayout = new QVBoxLayout(host.get());
        QWidget other;
        auto* otherLayout = new QVBoxLayout(&other);
        other.show();
        Presses presses;
        auto sheet = makeSheet(host.get(), withAction(), presses);
        // The combo box has no parent yet; the layout it is added to below hands it to its window,
        // which then deletes it.
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        switch (place) {
        case ComboPlace::underTheSheet: hostLayout->addWidget(combo); break;
        case ComboPlace::inTheSheet: sheet->contentLayout()->addWidget(combo); break;
        case ComboPlace::inAnotherWindow: otherLayout->addWidget(combo); break;
        }
        combo->show();
        // Window modality holds back the host but leaves the unrelated window usable, which the
        // third row needs; application modality would block both. It is set before show() because
        // changing it on a visible window has no effect until the window is shown again.
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        QSignalSpy activated(combo, &QComboBox::activated);
        // The helpers answer with an empty text when the input gets through and with some text
        // when it does not, so both have to agree with the table.
        QCOMPARE(chooseComboEntry(combo, 1).isEmpty(), reachable);
        QCOMPARE(whyNotClickable(combo).isEmpty(), reachable);
        // A combo box emits activated when the user picks an entry and not when code sets the
        // index, so the count shows that the choice came in as input. For the blocked one the
        // index has to stay 0 as well.
        QCOMPARE(activated.count(), reachable ? 1 : 0);
        QCOMPARE(combo->currentIndex(), reachable ? 1 : 0);
    }

    // The Quit key typed in a sheet closes it as its cancel button does and then quits as the
    // window would without it; a sheet whose cancel handler keeps it open keeps the quit back.
    void quitKeyInASheet_data() {
        QTest::addColumn<SheetOnQuit>("sheetOnQuit");
        QTest::addColumn<int>("quits");
        QTest::newRow("no sheet") << SheetOnQuit::noSheet << 1;
        QTest::newRow("a sheet that closes") << SheetOnQuit::closes << 1;
        QTest::newRow("a sheet that stays") << SheetOnQuit::stays << 0;
    }
    void quitKeyInASheet() {
        QFETCH(SheetOnQuit, sheetOnQuit);
        QFETCH(int, quits);
        auto host = shownHost(500);
        int quitCommands = 0;
        auto* quit = new QAction(QStringLiteral("Quit"), host.get());
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        // The shortcut is valid for the whole application, so it is not tied to the host being the
        // active window.
        quit->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(quit, &QAction::triggered, [&quitCommands] { ++quitCommands; });
        host->addAction(quit);
        // A guarded pointer, because a sheet that was presented deletes itself after closing; it
        // is also null in the row without a sheet.
        QPointer<SheetContainer> sheet;
        QWidget* typedInto = host.get();
        if (sheetOnQuit != SheetOnQuit::noSheet) {
            const bool closes = sheetOnQuit == SheetOnQuit::closes;
            // The handler is built before the sheet is assigned, so it captures the variable by
            // reference and reads it when the key arrives. A copy taken here would still be null.
            sheet = new SheetContainer(host.get(), withAction(), [&sheet, closes] {
                if (closes)
                    sheet->close();
            });
            sheet->contentLayout()->addWidget(new QLineEdit);
            // From here the sheet looks after its own lifetime, so the test keeps no owning
            // pointer to it.
            sheet->present();
            QVERIFY(QTest::qWaitForWindowExposed(sheet));
            typedInto = sheet;
        }
        ORDEL_TYPE_INTO(typedInto, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quitCommands, quits);
        // The deletion may come from the event loop after the key has been handled, hence the
        // wait.
        if (sheetOnQuit == SheetOnQuit::closes)
            QTRY_VERIFY(!sheet);
        if (sheetOnQuit == SheetOnQuit::stays) {
            QVERIFY(sheet->isVisible());
            // close() would run the cancel handler again, which keeps this sheet open; dismiss()
            // does not ask it.
            sheet->dismiss();
        }
    }

    // close() is a request: it runs the cancel handler and leaves the sheet visible if the handler
    // does nothing. dismiss() hides it without another call, so the count stays at 1.
    void closingRunsCancel() {
        Presses presses;
        auto sheet = makeSheet(nullptr, withAction(), presses);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        sheet->close(); // as the title bar does
        QCOMPARE(presses.cancel, 1);
        QVERIFY2(sheet->isVisible(), "the cancel handler did not close it");
        sheet->dismiss();
        QVERIFY(!sheet->isVisible());
        QCOMPARE(presses.cancel, 1);
    }

    // The cancel handler calls close(), which by itself would run the cancel handler. One Escape
    // has to give one call and not an endless round, and the sheet has to be gone afterwards.
    void handlersCloseTheSheet() {
        // Declared ahead of the sheet because both handlers capture this variable by reference and
        // have to see the finished pointer.
        SheetContainer* sheet = nullptr;
        int cancels = 0;
        sheet = new SheetContainer(nullptr, withAction(), [&] { ++cancels; sheet->close(); }, [&] { sheet->close(); });
        sheet->present();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Turns null when the sheet is deleted, while the plain pointer would be left dangling;
        // nothing may use that one after the key.
        QPointer<SheetContainer> alive(sheet);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QCOMPARE(cancels, 1);
        QTRY_VERIFY2(!alive, "a presented sheet is deleted once closed");
    }

    void footerOrder() {
        Presses presses;
        auto withActionSheet = makeSheet(nullptr, withAction(), presses);
        // Showing the sheet runs its layout; before that, the x positions compared below would not
        // be set.
        withActionSheet->show();
        QVERIFY(withActionSheet->cancelButton()->x() < withActionSheet->actionButton()->x());
        SheetOptions noAction = withAction();
        noAction.actionLabel.reset();
        auto plain = makeSheet(nullptr, noAction, presses);
        plain->footerLeading()->addWidget(new QLabel(QStringLiteral("Lead")));
        plain->show();
        QVERIFY(plain->findChild<QLabel*>()->x() < plain->cancelButton()->x());
        // Without an action the cancel button takes the right end of the footer: its right edge
        // has to lie within the last 40 pixels of the sheet.
        QVERIFY(plain->cancelButton()->geometry().right() > plain->width() - 40);
    }

    void scrollingBodyFitsItsContent() {
        const auto host = shownHost(1000);
        Presses presses;
        auto sheet = makeSheet(host.get(), fitting(), presses);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        auto* scroll = sheet->findChild<QScrollArea*>("sheet.scroll");
        QVERIFY(scroll);
        // The scroll area may not grow beyond its content, so spare height is not spent on an
        // empty stretch inside it.
        QCOMPARE(scroll->maximumHeight(), scroll->widget()->sizeHint().height());
        QVERIFY(sheet->height() < 400);

        for (int i = 0; i < 80; ++i)
            sheet->contentLayout()->addWidget(new QLabel(QStringLiteral("Line %1").arg(i)));
        // 80 lines ask for more than the host's cap of 1000 - 40 = 960. By the sheetHeight table a
        // taller screen would raise that limit, so the expected value presumes an available screen
        // height of at most 960.
        QTRY_COMPARE(sheet->height(), 960);
    }

    // The sheet is as tall as its title, body and footer need, and room the user adds by making
    // it taller stays below the body: the title keeps its height wherever it is measured.
    void fittingSheetIsAsTallAsItsParts_data() {
        QTest::addColumn<int>("fields");
        QTest::addColumn<int>("addedHeight");
        QTest::newRow("one line") << 0 << 0;
        QTest::newRow("a form") << 12 << 0;
        QTest::newRow("a form made taller") << 12 << 100;
    }
    void fittingSheetIsAsTallAsItsParts() {
        QFETCH(int, fields);
        QFETCH(int, addedHeight);
        const auto host = shownHost(1000);
        Presses presses;
        auto sheet = makeSheet(host.get(), fitting(), presses);
        for (int i = 0; i < fields; ++i)
            sheet->contentLayout()->addWidget(new QLineEdit(QStringLiteral("Field %1").arg(i)));
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        auto* scroll = sheet->findChild<QScrollArea*>("sheet.scroll");
        // The sheet has to have settled on its own height first, or the height added next would be
        // counted from a passing value.
        QTRY_COMPARE(scroll->height(), scroll->widget()->sizeHint().height());
        sheet->resize(sheet->width(), sheet->height() + addedHeight);
        // When the layout covers the new height, the pass that follows the resize is done, and the
        // positions below are no longer those from before it.
        QTRY_COMPARE(sheet->height(), sheet->layout()->geometry().height());
        auto* title = sheet->findChild<QLabel*>("sheet.title");
        // The title starts at the top left, spans the sheet and has just the height it asks for,
        // so none of the 100 added pixels went into it. The next check says the same for the body.
        QCOMPARE(title->geometry(), QRect(0, 0, sheet->width(), title->sizeHint().height()));
        QCOMPARE(scroll->height(), scroll->widget()->sizeHint().height());
    }

    // A line far wider than the sheet (a path cut to fit) does not make the wrapped text beside it
    // count fewer lines than the sheet's width gives it: the body shows all of it, unscrolled.
    void scrollingBodyFitsWrappedTextBesideAWideLine() {
        const auto host = shownHost(1000);
        SheetOptions options = withAction();
        options.scrollable = true;
        options.fitsContent = true;
        // A set width gives the wrapped note a known width to be measured at, and the path above
        // it is far longer than that.
        options.width = 520;
        Presses presses;
        auto sheet = makeSheet(host.get(), options, presses);
        sheet->contentLayout()->addWidget(new ElidedLabel(
            QStringLiteral("~/Backups of the old laptop/exported before the move in June/rclone settings/"
                           "copies kept for the second machine/and a third copy for the office/"
                           "in case the first two are lost/rclone.conf")));
        auto* note = new QLabel(QStringLiteral("Each remote's settings go to the keyring. Remotes whose name is "
                                               "already taken are left out, and so are types the library lacks."));
        // A wrapped label is taller the narrower it is, so its plain size hint is not enough: the
        // body has to ask for the height at the width the label really gets.
        note->setWordWrap(true);
        sheet->contentLayout()->addWidget(note);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        auto* scroll = sheet->findChild<QScrollArea*>("sheet.scroll");
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        // Equal heights mean that each line of the note is visible; a label measured at a larger
        // width would come out with too few lines.
        QCOMPARE(note->height(), note->heightForWidth(note->width()));
    }

    // A section whose note wraps and whose rows are wider than the sheet (the import sheet): the
    // body is as tall as its items need at the sheet's width, neither squeezing the section nor
    // leaving a band under it.
    void scrollingBodyFitsASectionWithAWrappedNote() {
        const auto host = shownHost(1000);
        Presses presses;
        auto sheet = makeSheet(host.get(), fitting(), presses);
        sheet->contentLayout()->addWidget(new ElidedLabel(QStringLiteral("~/.config/rclone/rclone.conf")));
        // The section arrives once the file is read, into a holder shown from the start.
        auto* holder = new QWidget;
        auto* list = new QVBoxLayout(holder);
        // The holder adds no margins of its own, so the sum further down needs just the section's
        // lower edge and the bottom margin of the sheet's layout.
        list->setContentsMargins(0, 0, 0, 0);
        sheet->contentLayout()->addWidget(holder);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        auto* section = new FormSection(QStringLiteral("Remotes in this file"),
                                        QStringLiteral("Each remote's settings go to the keyring. Remotes whose name "
                                                       "is already taken are left out."));
        for (int i = 0; i < 5; ++i) {
            auto* row = new QWidget;
            auto* column = new QVBoxLayout(row);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new QCheckBox(QStringLiteral("remote %1").arg(i)));
            // Wider than the sheet: it is cut to the row.
            column->addWidget(new ElidedLabel(QStringLiteral("WebDAV · https://cloud.example.com/remote.php/dav/files/"
                                                             "ada.lovelace/Shared Projects/Analytical Engine/Backups")));
            section->addRow(row);
        }
        // The sheet is already visible, so it has to take up the section in its height now and not
        // merely when it opens.
        list->addWidget(section);
        auto* scroll = sheet->findChild<QScrollArea*>("sheet.scroll");
        QWidget* body = scroll->widget();
        QTRY_COMPARE(section->height(), section->heightForWidth(section->width()));
        // The section's lower edge, in the coordinates of the body, plus the layout's bottom
        // margin has to be exactly the body's height. A larger body would leave a band below the
        // section, a smaller one would cut it off.
        QCOMPARE(section->mapTo(body, QPoint(0, section->height())).y() + sheet->contentLayout()->contentsMargins().bottom(),
                 body->height());
        // A scroll bar whose range ends at 0 has nowhere to go, so the viewport shows the whole
        // body.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    }

    // Rows that arrive after the sheet opened (remotes read from a file) make it grow downwards:
    // it moves up to stay on its screen, and once the screen is full its body scrolls, so the
    // footer's buttons stay in reach.
    void growingSheetStaysOnItsScreen_data() {
        // Both rows outgrow the room below the host. The first still fits on the screen and is
        // solved by moving the sheet up; the second does not fit and has to scroll.
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("taller than the room below the host's top") << 14 << false;
        QTest::newRow("taller than the screen") << 60 << true;
    }
    void growingSheetStaysOnItsScreen() {
        QFETCH(int, rows);
        QFETCH(bool, scrolls);
        const auto host = shownHost(400);
        const QRect room = host->screen()->availableGeometry();
        // With its top a third of the way down, the host leaves less than two thirds of the screen
        // below it, so a sheet can run off the bottom while it is still shorter than the screen.
        host->move(room.left() + 40, room.top() + room.height() / 3);
        Presses presses;
        auto sheet = makeSheet(host.get(), fitting(), presses);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        for (int i = 0; i < rows; ++i)
            sheet->contentLayout()->addWidget(new QCheckBox(QStringLiteral("remote-%1").arg(i)));
        auto* scroll = sheet->findChild<QScrollArea*>("sheet.scroll");
        // Waits for the growth itself. The small sheet from before already fits the screen, so the
        // check below could pass before the rows had any effect.
        QTRY_VERIFY(sheet->height() > 320);
        // A function instead of a finished string, so that the message shows the frame as it is at
        // the check and not as it was before the sheet moved.
        const auto where = [&] {
            const QRect frame = sheet->frameGeometry();
            return QStringLiteral("%1,%2 %3x%4 on %5x%6")
                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()).arg(room.width()).arg(room.height());
        };
        // The frame geometry includes the title bar, which has to stay on the screen as well;
        // height() alone would leave it out.
        QTRY_VERIFY2(room.contains(sheet->frameGeometry()), qPrintable(where()));
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
    }

    // A message that appears later (a failed lookup) makes the sheet taller instead of
    // squeezing the fields above it.
    void fixedBodyGrowsWithAMessage() {
        const auto host = shownHost(1000);
        Presses presses;
        auto sheet = makeSheet(host.get(), withAction(), presses);
        auto* field = new QLineEdit;
        auto* message = new QLabel(QStringLiteral("The keyring could not be read: the Secret Service cannot be "
                                                  "reached, so the password is asked for again at every run."));
        message->setWordWrap(true);
        // A hidden widget takes no room in a layout, so the height read below is that of the sheet
        // without the message. An explicit hide() also keeps the label hidden when the sheet is
        // shown.
        message->hide();
        sheet->contentLayout()->addWidget(field);
        sheet->contentLayout()->addWidget(message);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        const int before = sheet->height();

        message->show();
        // The sheet has to gain at least the message's wrapped height at its real width; the
        // layout may add spacing on top, so the test asks for no exact value.
        QTRY_VERIFY(sheet->height() >= before + message->heightForWidth(message->width()));
        // The field keeps the height it asks for, which shows that the room for the message came
        // from the sheet and not from its neighbour.
        QCOMPARE(field->height(), field->sizeHint().height());
    }
};

QTEST_MAIN(TestSheetContainer)
#include "TestSheetContainer.moc"

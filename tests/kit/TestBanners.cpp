/*
 * Drives the error and success banners as a user would, through their labels, buttons and timers,
 * and checks what each shows, copies or asks for. The parts are found by object name, such as
 * "banner.message" or "banner.close". A banner only signals that it wants to go, and removing it
 * is left to its owner, so several tests check that it is still visible afterwards. The timer
 * tests run in real time and rely on the order in which timers end.
 */
#include "kit/Banners.h"
#include "kit/Theme.h"
#include "kit/testing/LabelTesting.h"
#include "kit/testing/PointerInput.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

using namespace ordel;

class TestBanners : public QObject {
    Q_OBJECT

private slots:
    void messageIsShownAsWritten_data() {
        QTest::addColumn<bool>("error");
        QTest::newRow("error banner") << true;
        QTest::newRow("success banner") << false;
    }
    void messageIsShownAsWritten() {
        QFETCH(bool, error);
        // The text holds a tag, a bare ampersand, a line break and a ready-made entity. Read as
        // rich text, "R&amp;D" would turn into "R&D" and the tag would vanish.
        const QString message = QStringLiteral("<b>Photos</b> & more\nR&amp;D");
        std::unique_ptr<QWidget> banner;
        if (error)
            banner = std::make_unique<ErrorBanner>(message, "Copy the error");
        else
            banner = std::make_unique<SuccessBanner>(message);
        banner->show();
        // An empty answer means that the label matches. Comparing with an empty text, instead of
        // testing for one, prints the answer when it does not.
        QCOMPARE(shownAsWritten(banner->findChild<QLabel*>("banner.message"), message), QString());
    }

    void copyPutsExactlyTheMessageOnTheClipboard_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("one line") << "Could not reach server.example";
        QTest::newRow("several lines") << "First line\nSecond line";
        QTest::newRow("empty") << "";
    }

    void copyPutsExactlyTheMessageOnTheClipboard() {
        QFETCH(QString, message);
        // Other text goes in first, so a copy that does nothing cannot pass on what the clipboard
        // already held, not even in the row with the empty message.
        QGuiApplication::clipboard()->setText("something else");
        ErrorBanner banner(message, "Copy the error");
        banner.show();
        ORDEL_CLICK(banner.findChild<QToolButton*>("banner.copy"));
        QCOMPARE(QGuiApplication::clipboard()->text(), message);
        QVERIFY(banner.showsCopied());
    }

    void copiedConfirmationResetsAfterTheFirstCopy() {
        // The confirmation shows for 1.5 s. Timers run in the order they end, however loaded the
        // machine: the second copy comes from one that ends half-way through the first
        // confirmation, and the look is taken by one that ends after the first copy's reset
        // (1.5 s) and before the second copy's (past 2 s).
        ErrorBanner banner("Error", "Copy");
        banner.show();
        auto* copy = banner.findChild<QToolButton*>("banner.copy");
        ORDEL_CLICK(copy);
        // An empty optional means that the timer has not run yet, which a plain bool could not
        // tell from "not copied".
        std::optional<bool> copiedAfterTheSecondCopy, copiedBetweenTheResets;
        QTimer::singleShot(750, Qt::PreciseTimer, &banner, [&] {
            ORDEL_CLICK(copy);
            copiedAfterTheSecondCopy = banner.showsCopied();
        });
        // The first reset is due at 1500 ms and the second copy's at 750 + 1500 = 2250 ms, so 1875
        // ms lies midway between them.
        QTimer::singleShot(1875, Qt::PreciseTimer, &banner, [&] { copiedBetweenTheResets = banner.showsCopied(); });
        QTRY_VERIFY_WITH_TIMEOUT(copiedBetweenTheResets.has_value(), 10000);
        // value_or(false) also fails the test if the timer for the second copy never ran.
        QVERIFY(copiedAfterTheSecondCopy.value_or(false));
        // The first copy's reset has ended the confirmation, although the second copy's own reset
        // is still to come.
        QVERIFY(!*copiedBetweenTheResets);
    }

    // Placed in a window, a banner is as tall as its lines and its padding, never more.
    void bannerIsAsTallAsItsText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << "The server refused the login." << 1;
        QTest::newRow("three lines") << QStringLiteral("Could not connect to backup.example.net: the server refused the "
                                                       "login of “ada”. Check the user name and the key, then compare "
                                                       "again, or ask the server's owner.")
                                     << 3;
    }
    void bannerIsAsTallAsItsText() {
        QFETCH(QString, message);
        QFETCH(int, lines);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // Without margins the banner gets the full 480 pixels, the width on which the line counts
        // of the table depend.
        column->setContentsMargins(0, 0, 0, 0);
        auto* banner = new ErrorBanner(message, "Copy");
        column->addWidget(banner);
        // The stretch of 1 gives the spare height to this label, so the banner gets only what it
        // asks for.
        column->addWidget(new QLabel("Content below"), 1);
        window.resize(480, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* text = banner->findChild<QLabel*>("banner.message");
        const int close = banner->findChild<QToolButton*>("banner.close")->sizeHint().height();
        const int padding = 2 * Theme::spacing(8);
        // The height follows from the width only after the layout has run, hence the repeated
        // look.
        QTRY_COMPARE(text->height(), text->heightForWidth(text->width()));
        // This is an upper limit: with a font height of 16, three lines must stay below 64 pixels.
        QVERIFY(text->height() < (lines + 1) * text->fontMetrics().height());
        // The taller of text and close button sets the height, so a single line lower than the
        // button does not shrink the banner below it.
        QCOMPARE(banner->height(), std::max(text->height(), close) + padding);
    }

    void wrappedErrorKeepsButtonsOnTheFirstLine() {
        ErrorBanner banner("A long error message that needs several lines to be read in full, "
                           "because the banner is narrow and the text keeps going on and on.",
                           "Copy");
        // No layout manages this banner, so it is given the height it asks for at 260 pixels.
        banner.resize(260, banner.heightForWidth(260));
        banner.show();
        auto* text = banner.findChild<QLabel*>("banner.message");
        // The text has to wrap to more than two lines first, as on a single line the check of the
        // button would prove little.
        QTRY_VERIFY(text->height() > 2 * text->fontMetrics().height());
        // A button centred on the whole text would sit far lower. The 2 pixels leave room for
        // small differences in alignment.
        QVERIFY(banner.findChild<QToolButton*>("banner.close")->y() <= text->y() + 2);
    }

    void closeAsksTheOwner() {
        SuccessBanner banner("Saved");
        QSignalSpy dismissed(&banner, &SuccessBanner::dismissRequested);
        banner.show();
        ORDEL_CLICK(banner.findChild<QToolButton*>("banner.close"));
        QCOMPARE(dismissed.count(), 1);
        QVERIFY2(banner.isVisible(), "the owner decides whether the banner goes");
    }

    void successAsksToBeDismissedAfterThreeSeconds() {
        QWidget owner;
        auto* layout = new QVBoxLayout(&owner);
        auto* banner = new SuccessBanner("Saved");
        layout->addWidget(banner);
        QSignalSpy dismissed(banner, &SuccessBanner::dismissRequested);
        // The clock starts before the banner is shown, so the time until it appears counts as
        // well.
        QElapsedTimer clock;
        clock.start();
        owner.show();
        QVERIFY(dismissed.wait(4000));
        // The wait above sets the upper limit of 4 s and this the lower one, with 50 ms to spare
        // for a timer that ends slightly early.
        QVERIFY(clock.elapsed() >= SuccessBanner::kAutoDismissMilliseconds - 50);
        QVERIFY(banner->isVisible());
    }

    void aBannerDestroyedEarlyCallsNobody() {
        auto owner = std::make_unique<QWidget>();
        int calls = 0;
        // The QPointer turns null when the banner is deleted, so the test can check that without
        // touching a dead object.
        QPointer<SuccessBanner> banner = new SuccessBanner("Saved", owner.get());
        connect(banner, &SuccessBanner::dismissRequested, owner.get(), [&calls] { ++calls; });
        owner->show();
        // Started after the banner's own timer, so it ends after that one would have.
        bool bannerTimeOver = false;
        // The timer hangs on an object of its own, as one tied to the owner would be dropped with
        // it. The context is declared after the flag and so destroyed before it, and the lambda
        // cannot write to a flag that is gone.
        QObject context;
        QTimer::singleShot(SuccessBanner::kAutoDismissMilliseconds, Qt::PreciseTimer, &context,
                           [&bannerTimeOver] { bannerTimeOver = true; });
        QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
        owner.reset(); // the banner goes with its owner before its time
        // The event loop keeps running past the moment the banner would have asked to go, so a
        // late call would be counted.
        QTRY_VERIFY_WITH_TIMEOUT(bannerTimeOver, 2 * SuccessBanner::kAutoDismissMilliseconds);
        QVERIFY(!banner);
        QCOMPARE(calls, 0);
    }
};

QTEST_MAIN(TestBanners)
#include "TestBanners.moc"

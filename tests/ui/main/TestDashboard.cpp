// The dashboard and its job cards on real widgets.

#include "TestMain.h"
#include "MainWindowFixture.h"
#include "ModelFixtures.h"

#include "app/RelativeText.h"
#include "kit/ElidedLabel.h"
#include "kit/testing/ActionTesting.h"
#include "model/Texts.h"
#include "providers/MountOrigins.h"
#include "ui/compare/CompareWindowManager.h"
#include "ui/main/CardGrid.h"
#include "ui/main/DashboardView.h"
#include "ui/main/JobCard.h"
#include "ui/main/JobOutcomeIcon.h"
#include "ui/main/SymbolLabel.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>

using namespace ordel;
using namespace ordel::test;

namespace {

// Builds jobs with chosen run dates and results, shows them on the dashboard, and checks the
// sections, card texts, icons, focus and layout that come out. Run dates are counted back from
// this fixed noon, and initTestCase gives the display clock the same instant, so texts such as
// "yesterday" do not depend on the day of the run. Widgets are found by their object names, which
// the views must therefore keep. Cards belong to the fixture's window, so a card pointer must not
// outlive the fixture.
const QDateTime kNow(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC);

// The cancelled flag has three states: true, false, and not recorded (nullopt). The tests use all
// three, since a result without the flag must still be judged by its errors.
SyncResult resultWith(int errors, std::optional<bool> cancelled, qint64 copied = 0, qint64 deleted = 0) {
    SyncResult result;
    result.startDate = kNow.addDays(-1);
    result.endDate = kNow.addDays(-1);
    // Each error gets an id of its own; the rest is the same, as only the number of errors matters
    // to the dashboard texts checked here.
    for (int i = 0; i < errors; ++i)
        result.errors.push_back(SyncError{QUuid::createUuid(), QStringLiteral("a"), QStringLiteral("broken"), kNow});
    result.cancelled = cancelled;
    result.filesCopied = copied;
    result.filesDeleted = deleted;
    return result;
}

// The run date is the same as the one in resultWith, so the card and the result agree on
// "yesterday". Passing nullopt gives a job with a date but no result.
SyncJob ranJob(const QString& name, std::optional<SyncResult> result, std::optional<QString> group = std::nullopt) {
    SyncJob job = jobNamed(name, std::move(group));
    job.lastRun = kNow.addDays(-1);
    job.lastResult = std::move(result);
    return job;
}

/// The card of the named job; null when it does not show.
JobCard* cardOf(MainWindowFixture& fixture, const QString& name) {
    // The first job with the name wins, so a test needs distinct names. An unknown name gives null
    // too, not only a card that is not shown.
    for (const SyncJob& job : fixture.state->config().jobs) {
        if (job.name == name)
            return fixture.shownCard(job.id);
    }
    return nullptr;
}

Endpoint sftpEndpoint(const QString& host, const QString& path) {
    Endpoint endpoint = makeEndpoint(EndpointType::sftp, path);
    endpoint.sftpHost = host;
    endpoint.sftpUsername = QStringLiteral("backup");
    return endpoint;
}

/// A shown text is the whole text, or its start and end around one ellipsis.
bool cutInTheMiddle(const QString& shown, const QString& whole) {
    // One ellipsis splits the text into exactly two parts. For "abcdef" shown as "ab…ef" the parts
    // are "ab" and "ef", a start and an end of the whole. Uncut text gives one part and fails, and
    // a cut at either edge leaves an empty part and fails as well.
    const QStringList halves = shown.split(QStringLiteral("…"));
    return halves.size() == 2 && !halves[0].isEmpty() && !halves[1].isEmpty() && whole.startsWith(halves[0])
        && whole.endsWith(halves[1]);
}

QStringList texts(const QList<QLabel*>& labels) {
    QStringList result;
    for (const QLabel* label : labels)
        result << label->text();
    return result;
}

} // namespace

Q_DECLARE_METATYPE(ordel::Endpoint)

class TestDashboard : public QObject {
    Q_OBJECT

private slots:
    // The clock is shared by the code under test, so it is set once for all tests here and taken
    // away again in cleanupTestCase.
    void initTestCase() { setDisplayClock([] { return kNow; }); }
    void cleanupTestCase() { setDisplayClock({}); }

    // Before the first load has ended, an empty list is not yet known to be empty: the dashboard
    // says that it is loading instead of offering a first job.
    void loadingIsNotAnEmptyList() {
        TestHome home;
        AppState::Services services;
        services.configService = std::make_shared<ConfigService>(home.file(QStringLiteral(".config/ordel")));
        AppState state(services);
        // Built on a bare AppState, without the window fixture, so that the dashboard can be seen
        // before loadConfig has been called.
        DashboardView dashboard(state);
        dashboard.resize(640, 480);
        dashboard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dashboard));
        QWidget* loading = dashboard.findChild<QWidget*>(QStringLiteral("dashboard.loading"));
        QWidget* empty = dashboard.findChild<QWidget*>(QStringLiteral("dashboard.empty"));
        // Both widgets exist from the start and only their visibility changes, so the same
        // pointers serve before and after the load.
        QVERIFY(loading && empty);
        QVERIFY(loading->isVisible());
        QVERIFY(!empty->isVisible());

        state.loadConfig();
        // Loading ends from the event loop, hence the wait. Once the empty view shows, the loading
        // view must already be gone, so that is checked without one.
        QTRY_VERIFY(empty->isVisible());
        QVERIFY(!loading->isVisible());
        QVERIFY(dashboard.findChild<QPushButton*>(QStringLiteral("dashboard.newJob"))->isEnabled());
    }

    void attentionListAndGroupsInTheirOrders() {
        // The four jobs cover the cases: Clean has no errors, Broken has three and no cancelled
        // flag, Never has no result, and Stopped has two errors and was cancelled. Only Broken and
        // Stopped need attention.
        MainWindowFixture fixture({ranJob("Clean", resultWith(0, false), "B"), ranJob("Broken", resultWith(3, std::nullopt)),
                                   jobNamed("Never", "A"), ranJob("Stopped", resultWith(2, true), "B")});
        DashboardView* dashboard = fixture.window->dashboard();
        QCOMPARE(dashboard->subtitle(), QStringLiteral("4 jobs"));
        const QList<QWidget*> rows = dashboard->findChildren<QWidget*>(QStringLiteral("dashboard.attentionRow"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->findChild<QLabel*>(QStringLiteral("dashboard.reason"))->text(), QStringLiteral("3 errors · yesterday"));
        // Stopped also has two errors, but the cancellation is the reason given.
        QCOMPARE(rows[1]->findChild<QLabel*>(QStringLiteral("dashboard.reason"))->text(), QStringLiteral("Cancelled · yesterday"));
        QCOMPARE(rows[1]->findChild<JobOutcomeIcon*>()->outcome().symbol, QStringLiteral("stop.circle.fill"));
        // Ungrouped first, then the groups in order of first appearance.
        QCOMPARE(texts(dashboard->findChildren<QLabel*>(QStringLiteral("dashboard.groupTitle"))),
                 (QStringList{"Jobs", "B", "A"}));

        // Opening from the attention list selects the job and leaves the dashboard.
        auto* open = rows[0]->findChild<QPushButton*>(QStringLiteral("dashboard.openJob"));
        QTRY_VERIFY(open->isVisible()); // a row added to the shown dashboard shows from the event loop
        ORDEL_CLICK(open);
        // The first attention row is Broken, which is the second job in the configuration.
        QCOMPARE(fixture.state->selectedJobId(), fixture.state->config().jobs[1].id);
        QVERIFY(fixture.window->detail() != dashboard);
    }

    void noAttentionSectionWithoutStoredProblems() {
        // Neither a job that never ran nor a run without errors and without a cancelled flag
        // counts as a problem, so the section is not created at all.
        MainWindowFixture fixture({jobNamed("Never"), ranJob("Clean", resultWith(0, std::nullopt))});
        QVERIFY(!fixture.window->dashboard()->findChild<QWidget*>(QStringLiteral("dashboard.attention")));
    }

    void cardShowsPairsAndTheStoredOutcome() {
        SyncJob five = ranJob("Five", resultWith(0, std::nullopt, 1234, 0));
        for (int i = 0; i < 5; ++i) {
            FolderPair pair;
            pair.id = QUuid::createUuid();
            // Only the second pair is disabled. It is one of the two pairs the card shows, so its
            // fading can be checked.
            pair.enabled = i != 1;
            five.pairs << pair;
        }
        SyncJob dated = jobNamed("Dated");
        // Three hours before noon, at 09:00 the same day, and with no lastResult.
        dated.lastRun = kNow.addSecs(-3 * 3600);
        MainWindowFixture fixture({five, dated, jobNamed("Never")});

        JobCard* card = cardOf(fixture, "Five");
        QVERIFY(card);
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("card.subtitle"))->text(), QStringLiteral("Mirror · 5 pairs"));
        QCOMPARE(card->findChildren<QWidget*>(QStringLiteral("card.pair")).size(), 2);
        // Five pairs less the two shown leaves three for the "more" label.
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("card.morePairs"))->text(), localized("dashboard.more.pairs %lld", {3}));
        QVERIFY(card->findChildren<QWidget*>(QStringLiteral("card.pair"))[1]->graphicsEffect()); // the disabled pair is faded
        auto* copied = card->findChild<SymbolLabel*>(QStringLiteral("card.copied"));
        // The label shortens 1234 to "1.2K", and the tooltip keeps the exact count.
        QCOMPARE(copied->text(), QStringLiteral("1.2K"));
        QCOMPARE(copied->toolTip(), QStringLiteral("Copied: 1,234"));
        // After a run a count of zero is shown as "0"; the counts are hidden only when there is no
        // result.
        QCOMPARE(card->findChild<SymbolLabel*>(QStringLiteral("card.deleted"))->text(), QStringLiteral("0"));
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("card.lastRun"))->text(), QStringLiteral("yesterday"));
        QCOMPARE(card->findChild<JobOutcomeIcon*>()->outcome().symbol, QStringLiteral("checkmark.circle.fill"));

        // A run date without a result: the never-run outcome, the date, no counts.
        JobCard* datedCard = cardOf(fixture, "Dated");
        QCOMPARE(datedCard->findChild<JobOutcomeIcon*>()->outcome().symbol, QStringLiteral("minus.circle"));
        QCOMPARE(datedCard->findChild<QLabel*>(QStringLiteral("card.lastRun"))->text(), QStringLiteral("3 hours ago"));
        // isHidden asks about the widget's own state, so the check does not depend on whether its
        // parents are on screen.
        QVERIFY(datedCard->findChild<SymbolLabel*>(QStringLiteral("card.copied"))->isHidden());

        JobCard* never = cardOf(fixture, "Never");
        QVERIFY(!never->findChild<SymbolLabel*>(QStringLiteral("card.neverRun"))->isHidden());
        QVERIFY(never->findChild<JobOutcomeIcon*>()->isHidden());
        QVERIFY(never->findChild<QLabel*>(QStringLiteral("card.morePairs"))->isHidden());
        QCOMPARE(never->toolTip(), QStringLiteral("Never"));
    }

    void cardClickSelectsAndDuplicateCopies() {
        MainWindowFixture fixture({jobNamed("Photos"), jobNamed("Music")});
        JobCard* card = cardOf(fixture, "Music");
        QVERIFY(chooseFromMenu(fixture.cardMenu(card), {localized("action.duplicate")}));
        // The copy goes to the end of the list with the suffix added to its name.
        QTRY_COMPARE(fixture.storedNames(), (QStringList{"Photos", "Music", "Music (copie)"}));
        // With no selection the window shows the dashboard again, and the card is looked up afresh
        // instead of reusing the old pointer.
        fixture.state->selectJob(std::nullopt);
        card = cardOf(fixture, "Photos");
        QCOMPARE(fixture.clickCard(card), QString());
        QCOMPARE(fixture.state->selectedJobId(), fixture.state->config().jobs[0].id);
    }

    void compareKeepsTheFocusOnItsCard() {
        MainWindowFixture fixture({jobNamed("Photos"), jobNamed("Music")});
        const QUuid photos = fixture.state->config().jobs[0].id;
        const QUuid music = fixture.state->config().jobs[1].id;
        // The compare windows belong to a shared manager, not to the fixture. The guard closes
        // them even when a failed check returns early, and as it is declared after the fixture it
        // runs while the fixture still exists.
        const auto closeCompareWindows = qScopeGuard([&] {
            for (const QUuid& jobId : {photos, music})
                CompareWindowManager::shared().close(jobId);
        });
        JobCard* card = cardOf(fixture, "Photos");
        QVERIFY(card && cardOf(fixture, "Music"));
        ORDEL_FIND(QPushButton, compare, card, QStringLiteral("card.compareButton"));
        ORDEL_CLICK(compare);
        QVERIFY(CompareWindowManager::shared().window(photos));
        QWidget* focus = fixture.window->focusWidget();
        // The focus may be on the card itself or on a widget inside it, such as the button just
        // clicked.
        QVERIFY(focus == card || card->isAncestorOf(focus));

        // Space goes where the focus is, and never compares another job.
        fixture.window->activateWindow();
        // QApplication::focusWidget is null unless one of the application's windows is active, so
        // the key press has to wait for this.
        QTRY_VERIFY(fixture.window->isActiveWindow());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!CompareWindowManager::shared().window(music));
    }

    void gridColumnsFollowTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // Two columns need 280 + 16 + 280 = 576, so 575 gives one and 576 gives two. At 900 three
        // fit, since 3 × 280 + 2 × 16 = 872, while a fourth would need 1168. The widths go through
        // Theme::spacing so that they follow the same scaling as the grid.
        QTest::newRow("one column below two of 280 and a gap") << Theme::spacing(575) << 1;
        QTest::newRow("two columns") << Theme::spacing(576) << 2;
        QTest::newRow("three columns") << Theme::spacing(900) << 3;
    }
    void gridColumnsFollowTheWidth() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(CardGrid::columnCount(width), columns);
    }

    void longNamesAreCutInTheMiddle_data() {
        QTest::addColumn<Endpoint>("source");
        QTest::addColumn<Endpoint>("target");
        QTest::addColumn<bool>("sourceCut");
        QTest::addColumn<bool>("targetCut");
        // Both long endpoints end in this path and differ only at the front, so a text cut at its
        // end would lose the part that names the album.
        const QString album = QStringLiteral("/Family photographs scanned from the old albums/1998 to 2004 Holidays in Brittany");
        const Endpoint longSource = localEndpoint(QStringLiteral("/home/ann/Pictures") + album);
        const Endpoint longTarget = localEndpoint(QStringLiteral("/mnt/nas/backup") + album);
        const Endpoint shortSide = localEndpoint(QStringLiteral("/home/ann/Music"));
        // Here the server name is long as well as the path, so the cut must also work on a text
        // that is not just a local path.
        const Endpoint longHost = sftpEndpoint(QStringLiteral("backup-storage-cluster-node-07.datacentre.example.org"),
                                               QStringLiteral("/srv/backups/workstations/ann-laptop/Documents"));
        QTest::newRow("both short") << shortSide << localEndpoint(QStringLiteral("/mnt/nas/music")) << false << false;
        QTest::newRow("both long") << longSource << longTarget << true << true;
        QTest::newRow("short source, long target") << shortSide << longTarget << false << true;
        QTest::newRow("long source, short target") << longSource << shortSide << true << false;
        QTest::newRow("long server name") << shortSide << longHost << false << true;
    }
    void longNamesAreCutInTheMiddle() {
        QFETCH(Endpoint, source);
        QFETCH(Endpoint, target);
        QFETCH(bool, sourceCut);
        QFETCH(bool, targetCut);
        SyncJob job = jobNamed("Albums");
        job.pairs << pairOf(source, target);
        MainWindowFixture fixture({job});
        JobCard* card = cardOf(fixture, "Albums");
        QVERIFY(card);
        QWidget* row = card->findChild<QWidget*>(QStringLiteral("card.pair"));
        QVERIFY(row);
        const QList<ElidedLabel*> sides = row->findChildren<ElidedLabel*>();
        // The checks below index both labels, with the source first and the target second, so
        // there must be exactly two.
        QCOMPARE(sides.size(), 2);
        const bool cut[] = {sourceCut, targetCut};
        const Endpoint* endpoints[] = {&source, &target};
        for (int i = 0; i < 2; ++i) {
            const QString whole = shortDisplayString(*endpoints[i]);
            // The label and its tooltip keep the whole text even when the visible text is cut.
            QCOMPARE(sides[i]->fullText(), whole);
            QCOMPARE(sides[i]->toolTip(), whole);
            if (cut[i])
                QVERIFY2(cutInTheMiddle(sides[i]->text(), whole), qPrintable(sides[i]->text()));
            else
                QCOMPARE(sides[i]->text(), whole);
        }
        // A side that is not cut leaves its unused room to the side that is.
        for (int i = 0; i < 2; ++i) {
            // 1 - i is the other side: 1 for 0, and 0 for 1. The width matters only when exactly
            // one side is cut; then that side must take more than half of the row.
            if (cut[i] && !cut[1 - i])
                QVERIFY(sides[i]->width() > row->width() / 2);
        }
    }

    void scrollBarOnlyWhenTheCardsOverflow_data() {
        QTest::addColumn<int>("jobCount");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("two cards fit") << 2 << false;
        QTest::newRow("twelve cards overflow") << 12 << true;
    }
    void scrollBarOnlyWhenTheCardsOverflow() {
        QFETCH(int, jobCount);
        QFETCH(bool, scrolls);
        QList<SyncJob> jobs;
        for (int i = 0; i < jobCount; ++i)
            jobs << jobNamed(QStringLiteral("Job %1").arg(i));
        MainWindowFixture fixture(jobs);
        QVERIFY(cardOf(fixture, "Job 0"));
        ORDEL_FIND(QScrollArea, scroll, fixture.window->dashboard(), QStringLiteral("dashboard.scroll"));
        // Whether the bar shows is known only after the layout has run, so the check is repeated
        // until it holds.
        QTRY_COMPARE(scroll->verticalScrollBar()->isVisible(), scrolls);
    }

    void cardsNeverGrowPast420() {
        MainWindowFixture fixture({jobNamed("A"), jobNamed("B")});
        // Far wider than two cards need, so the cards would stretch past 420 if nothing held them
        // back.
        fixture.window->resize(Theme::spacing(1400), Theme::spacing(700));
        // A width above the minimum of 280 shows that the resize has reached the grid. Without
        // this wait the upper limit could be checked on the old layout.
        QTRY_VERIFY(cardOf(fixture, "A")->width() > Theme::spacing(280));
        QVERIFY(cardOf(fixture, "A")->width() <= Theme::spacing(420));
        // The same y means that the cards stand side by side and not one below the other.
        QCOMPARE(cardOf(fixture, "B")->y(), cardOf(fixture, "A")->y());
    }
};

ORDEL_TEST_MAIN(TestDashboard)
#include "TestDashboard.moc"

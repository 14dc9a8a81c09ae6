// Compare and sync runs through the real orchestrator on local folders, with the notification
// server and the launcher listener on the private session bus.

#include "TestMain.h"
#include "AppStateFixture.h"
#include "QueuedEvents.h"
#include "ScriptedProvider.h"
#include "SessionBusRecorders.h"

#include "app/DockProgress.h"
#include "model/Texts.h"
#include "platform/LauncherEntry.h"

#include <QFile>
#include <QSignalSpy>

using namespace ordel;
using namespace ordel::test;

// Lets the data table of dockWeights carry these types as columns. The macro has to stand outside
// any namespace, and QList<SyncProgress> is covered once its element type is declared.
Q_DECLARE_METATYPE(ordel::DockDisplay)
Q_DECLARE_METATYPE(ordel::SyncProgress)

namespace {

using Case = OrchestratorState::Case;

void writeText(const QString& path, const QByteArray& content) {
    writeFile(path, content);
}

} // namespace

// Drives whole compare and sync runs through AppState and checks what each leaves in the state, on
// disk, in the sounds and on the session bus. Most tests call prepare() for folders with a known
// outcome, then compare(), then startSync(), which is refused without a current finished
// comparison. Runs report from other threads through queued events, so results are waited for with
// the event loop turning and not read straight after the start. The test functions share the home
// folder and one notification service; the last ones check the launcher entry and the dock's
// arithmetic without any run.
class TestAppStateRuns : public QObject {
    Q_OBJECT

    TestHome home_;
    std::unique_ptr<NotificationService> notifications_;

    /// A loaded state holding one job over fresh folders: two files to copy, one to delete.
    struct Prepared {
        // Owns the AppState. The tests keep plain references into it, so the Prepared value has to
        // live as long as they are used.
        std::unique_ptr<AppStateFixture> fixture;
        SyncJob job;
        QString root;
    };

    // The name becomes the folder, so tests using different names do not see each other's files.
    // The sides differ in a known way: a.txt and sub/b.txt exist only in the source (2 to copy),
    // old.txt only in the target (1 to delete), and same.txt on both (1 identical).
    Prepared prepare(const QString& name) {
        Prepared prepared;
        prepared.fixture = std::make_unique<AppStateFixture>(home_);
        prepared.root = home_.file("runs/" + name);
        prepared.job = localJob(prepared.root, name);
        writeText(prepared.root + "/source/a.txt", "alpha");
        writeText(prepared.root + "/source/sub/b.txt", "beta");
        writeText(prepared.root + "/target/old.txt", "old");
        for (const char* side : {"/source", "/target"})
            writeText(prepared.root + side + "/same.txt", "same");
        // QVERIFY cannot be used here, since on failure it returns without a value; a failed load
        // is only logged.
        if (!prepared.fixture->load())
            qWarning() << "load did not end";
        prepared.fixture->state->addJob(prepared.job);
        return prepared;
    }

    // Waits for the state and also for the compare task to be gone. While a new comparison's task
    // is registered, a readyToSync left by an earlier one does not end the wait.
    static bool waitForState(AppState& state, const QUuid& jobId, Case value) {
        return QTest::qWaitFor(
            [&] { return state.orchestratorState(jobId).value == value && !state.hasCompareTask(jobId); }, 10000);
    }

    // A comparison that ends in an error does not return early: the wait runs its full 10 seconds
    // and then gives false.
    static bool compare(AppState& state, const QUuid& jobId) {
        state.startCompare(jobId);
        return waitForState(state, jobId, Case::readyToSync);
    }

private slots:
    // The service has to exist before the first run ends, because that run's notification is
    // looked for on its server.
    void initTestCase() { notifications_ = std::make_unique<NotificationService>(); }
    void cleanupTestCase() { notifications_.reset(); }

    void compareThenSync() {
        Prepared run = prepare("whole");
        AppState& state = *run.fixture->state;
        const QUuid jobId = run.job.id;

        QVERIFY(compare(state, jobId));
        QVERIFY(!state.compareStartTime().contains(jobId));
        // The first finished comparison makes the generation 1, and the job's single pair gives
        // one tree.
        QCOMPARE(state.comparisonGeneration().value(jobId), 1);
        QCOMPARE(state.comparisonTrees().value(jobId).size(), 1);
        QCOMPARE(*run.fixture->sounds, std::vector<SoundEvent>{SoundEvent::completion});
        const std::optional<SyncPlanRequest> request = state.syncPlanRequest(jobId);
        QVERIFY(request);
        const SyncPlan plan = request->make();
        QVERIFY(plan.deletesAnything());
        // That one deletion is old.txt, the only file missing from the source.
        QCOMPARE(plan.totals().deleteOnTarget, 1);

        // The task leaves only once the result is on disk.
        LauncherListener launcher;
        std::optional<OrdelConfig> storedWhenDone;
        // The stored file is read inside the signal, at the moment the task is gone. Reading it
        // after a wait could not show that the result was written before the task left.
        connect(&state, &AppState::syncTasksChanged, this, [&] {
            if (!state.hasSyncTask(jobId))
                storedWhenDone = run.fixture->stored();
        });
        // A window that shows the report when the run completes finds its result there.
        std::optional<bool> resultWhenCompleted;
        connect(&state, &AppState::orchestratorStatesChanged, this, [&](const QUuid& changed) {
            // Only the first completed report counts. Later signals, among them those of the
            // second sync below, must not overwrite the answer.
            if (changed == jobId && state.orchestratorState(jobId).value == Case::completed && !resultWhenCompleted)
                resultWhenCompleted = state.syncResults().contains(jobId);
        });
        QVERIFY(state.startSync(jobId));
        QVERIFY(state.hasSyncTask(jobId));
        // A second start is refused while the first sync is running.
        QVERIFY(!state.startSync(jobId));
        QTRY_VERIFY(!state.syncLogs().value(jobId).isEmpty());
        // For these folders the line carries 2 to copy and 1 to delete, the same totals as the
        // plan made before the start.
        QCOMPARE(state.syncLogs().value(jobId).at(0).text,
                 localized("log.sync.plan %lld %lld", {plan.totals().toCopy, plan.totals().toDelete}));

        QTRY_VERIFY_WITH_TIMEOUT(storedWhenDone.has_value(), 10000);
        QVERIFY(storedWhenDone->jobs.value(0).lastResult.has_value());
        // The two copies are a.txt and sub/b.txt; the identical file below is same.txt.
        QCOMPARE(storedWhenDone->jobs.value(0).lastResult->filesCopied, 2);
        QCOMPARE(storedWhenDone->jobs.value(0).lastResult->filesIdentical, 1);
        QVERIFY(storedWhenDone->jobs.value(0).lastRun.has_value());
        QCOMPARE(state.orchestratorState(jobId).value, Case::completed);
        QCOMPARE(resultWhenCompleted, std::optional<bool>(true));
        // The sync puts a fresh tree in place of the compared one, which raises the generation
        // from 1 to 2.
        QCOMPARE(state.comparisonGeneration().value(jobId), 2);
        QCOMPARE(state.syncResults().value(jobId).filesDeleted, 1);
        QCOMPARE(state.syncSummary(jobId).toCopy, 0);
        QCOMPARE(state.syncSummary(jobId).toDelete, 0);
        // What the sync left is counted for the report, off the UI thread.
        QTRY_VERIFY(state.remainingAfterSync().contains(jobId));
        QCOMPARE(state.remainingAfterSync().value(jobId), state.syncSummary(jobId));
        // The lookup returns a temporary, so the tree is copied out within the same statement.
        const ComparisonTree tree = state.comparisonTrees().value(jobId).begin().value();
        QVERIFY(tree.isAfterSync);
        for (const ComparisonEntry& entry : tree.entries)
            QCOMPARE(entry.action, FileAction::identical);
        // One sound for the comparison and one for the sync.
        QCOMPARE(*run.fixture->sounds, (std::vector<SoundEvent>{SoundEvent::completion, SoundEvent::completion}));
        // The launcher showed the run with its badge and took the bar away at the end.
        QTRY_VERIFY_WITH_TIMEOUT(!launcher.updates.empty(), 5000);
        // Updates arrive over the bus after the run has ended, so the test waits until the latest
        // one has the bar hidden. The first one, checked below, has to show it with a count of one
        // job.
        QTRY_VERIFY_WITH_TIMEOUT(!launcher.updates.back().value("progress-visible").toBool(), 5000);
        QCOMPARE(launcher.updates.front().value("count").toLongLong(), 1);
        QVERIFY(launcher.updates.front().value("progress-visible").toBool());
        QVERIFY(QFile::exists(run.root + "/target/sub/b.txt"));
        QVERIFY(!QFile::exists(run.root + "/target/old.txt"));

        // The notification reaches the server; a click on it selects the job.
        QTRY_VERIFY_WITH_TIMEOUT(!notifications_->server().received().empty(), 10000);
        const ReceivedNotification posted = notifications_->server().received().back();
        // The hint carries the id without braces and in capitals, while QUuid writes small
        // letters, hence toUpper().
        QCOMPARE(posted.hints.value("jobId").toString(), jobId.toString(QUuid::WithoutBraces).toUpper());
        // With the selection cleared, the job can only become selected again through the click.
        state.selectJob(std::nullopt);
        QSignalSpy raised(&state, &AppState::mainWindowRequested);
        QVERIFY(notifications_->click(posted.id));
        QVERIFY(raised.wait(5000));
        QCOMPARE(state.selectedJobId(), std::optional<QUuid>(jobId));

        // A repeated sync does not start at the last run's 100 %.
        QVERIFY(state.syncProgress().contains(jobId));
        QVERIFY(compare(state, jobId));
        // The count of what was left belonged to the last sync, so a new comparison drops it.
        QVERIFY(!state.remainingAfterSync().contains(jobId));
        QVERIFY(state.startSync(jobId));
        QVERIFY(!state.syncProgress().contains(jobId));
        QTRY_VERIFY_WITH_TIMEOUT(!state.hasSyncTask(jobId), 10000);
    }

    void staleReportsChangeNothing() {
        Prepared run = prepare("stale");
        AppState& state = *run.fixture->state;
        const QUuid jobId = run.job.id;
        QVERIFY(compare(state, jobId));
        // The shared pointer keeps the first orchestrator alive after the second comparison
        // replaces it, so it can still send reports.
        const std::shared_ptr<SyncOrchestrator> old = state.activeOrchestrators().value(jobId);

        QVERIFY(compare(state, jobId));
        // These values are taken after the second comparison; the late reports must leave them as
        // they are.
        const int generation = state.comparisonGeneration().value(jobId);
        const ComparisonTrees trees = state.comparisonTrees().value(jobId);
        const ScanInfo scan = state.scanInfo().value(jobId);
        // The superseded orchestrator reports late, from another thread, as a run would.
        std::thread([old] {
            old->onStateChanged(OrchestratorState::error("stale"));
            old->onComparisonReady({});
            old->onLogEntry({LogLine{"stale", LogLine::Kind::error}});
            old->onScanInfoChanged(ScanInfo{});
        }).join();
        // join() only shows that the reports were sent. They are handled on this thread, so the
        // queue has to be emptied first; otherwise the checks below would pass before a stale
        // report had a chance to do harm.
        QVERIFY(queuedEventsHandled());
        QCOMPARE(state.orchestratorState(jobId).value, Case::readyToSync);
        QCOMPARE(state.comparisonGeneration().value(jobId), generation);
        // The stale report brought an empty set of trees, so a size of 0 instead of 1 would show
        // that it had been accepted.
        QCOMPARE(state.comparisonTrees().value(jobId).size(), trees.size());
        QCOMPARE(state.scanInfo().value(jobId), scan);
        for (const LogLine& line : state.syncLogs().value(jobId))
            QVERIFY(line.text != "stale");

        // A cancelled comparison's orchestrator is just as silent.
        const std::shared_ptr<SyncOrchestrator> cancelled = state.activeOrchestrators().value(jobId);
        // The comparison has already finished, so cancelling here means dropping its result: the
        // state goes back to idle and the trees go.
        state.cancelCompare(jobId);
        QCOMPARE(state.orchestratorState(jobId).value, Case::idle);
        QVERIFY(!state.comparisonTrees().contains(jobId));
        // This time the late report carries real trees. If it were accepted, the job would have a
        // comparison again that the user had given up.
        cancelled->onComparisonReady(trees);
        QVERIFY(queuedEventsHandled());
        QVERIFY(!state.comparisonTrees().contains(jobId));
        QCOMPARE(state.orchestratorState(jobId).value, Case::idle);
        // With the comparison dropped there is nothing a sync could be based on.
        QVERIFY(!state.startSync(jobId));
    }

    void recompareWhileComparingKeepsOnlyTheNewRun() {
        Prepared run = prepare("again");
        AppState& state = *run.fixture->state;
        state.startCompare(run.job.id);
        // A weak pointer, so the test does not itself keep the first orchestrator alive and its
        // expiry can be observed.
        const std::weak_ptr<SyncOrchestrator> first = state.activeOrchestrators().value(run.job.id);
        state.startCompare(run.job.id);
        QVERIFY(waitForState(state, run.job.id, Case::readyToSync));
        // The first run's thread lets its orchestrator go once it has queued its end.
        QTRY_VERIFY_WITH_TIMEOUT(first.expired(), 10000);
        // The first run's end may still be queued after its orchestrator is gone, so it is handled
        // before the state is checked again.
        QVERIFY(queuedEventsHandled());
        QCOMPARE(state.orchestratorState(run.job.id).value, Case::readyToSync);
        QVERIFY(state.comparisonTrees().contains(run.job.id));
        // A generation of 2 would mean that the replaced run's result had been counted as well.
        QCOMPARE(state.comparisonGeneration().value(run.job.id), 1);
    }

    void syncRefusals() {
        Prepared run = prepare("refusals");
        AppState& state = *run.fixture->state;
        const QUuid jobId = run.job.id;
        QVERIFY(!state.startSync(jobId)); // never compared

        state.startCompare(jobId);
        QVERIFY(!state.startSync(jobId)); // still comparing
        QVERIFY(waitForState(state, jobId, Case::readyToSync));

        // A job edited after its comparison must be compared again.
        SyncJob edited = *state.job(jobId);
        // A changed include filter can alter which files belong to the job, so the old comparison
        // no longer fits it.
        edited.globalFilters.includes = {"*.txt"};
        state.updateJob(edited);
        // Created after the two refusals above, so the count of 1 belongs to this start alone.
        QSignalSpy refused(&state, &AppState::syncRefused);
        QVERIFY(!state.startSync(jobId));
        QCOMPARE(refused.count(), 1);
        // The signal's second argument, at index 1, is the message for the user.
        QCOMPARE(refused.at(0).at(1).toString(), localized("sync.jobChanged"));

        // An exclude added since only holds paths back: the sync runs without them.
        QVERIFY(compare(state, jobId));
        // The names of the test files all end in .txt, so the new include filter keeps them and
        // there are still 2 files to copy.
        const ComparisonSummary planned = state.syncPlanRequest(jobId)->make().totals();
        edited = *state.job(jobId);
        // The name changes together with the exclude, which shows that a rename does not make the
        // comparison stale either.
        edited.name = "Renamed";
        edited.globalFilters.excludes << "a.txt";
        state.updateJob(edited);
        // The confirmation counts what the sync will do, without the newly excluded file.
        QCOMPARE(state.syncPlanRequest(jobId)->make().totals().toCopy, planned.toCopy - 1);
        QVERIFY(state.startSync(jobId));
        QTRY_VERIFY_WITH_TIMEOUT(!state.hasSyncTask(jobId), 10000);
        QVERIFY(!QFile::exists(run.root + "/target/a.txt"));
        QVERIFY(QFile::exists(run.root + "/target/sub/b.txt"));

        QVERIFY(compare(state, jobId));
        state.deleteJob(jobId);
        QVERIFY(!state.startSync(jobId)); // gone
    }

    // An exception none of ours out of the run (memory running out on a huge tree, say) ends
    // the run instead of the program, and the result with its message is stored.
    void unexpectedFailureEndsTheRunWithItsResultStored() {
        const QString root = home_.file("runs/failing");
        const SyncJob job = localJob(root, "failing");
        // Scripted providers stand in for the folders, so nothing has to exist on disk. The source
        // offers one file. The other side throws only when transfers are prepared, so the
        // comparison still succeeds and the failure falls inside the sync.
        AppStateFixture fixture(home_, [](const Endpoint& endpoint, SymlinkMode, int) {
            auto backend = std::make_unique<ScriptedProvider>();
            if (endpoint.path.endsWith("/source"))
                backend->addFile("a.txt", "alpha");
            else
                backend->scriptPrepareTransfersError([] { throw std::bad_alloc(); });
            return backend;
        });
        QVERIFY(fixture.load());
        AppState& state = *fixture.state;
        state.addJob(job);
        QVERIFY(compare(state, job.id));
        QVERIFY(state.startSync(job.id));
        QTRY_VERIFY_WITH_TIMEOUT(!state.hasSyncTask(job.id), 10000);

        const SyncResult result = state.syncResults().value(job.id);
        QCOMPARE(result.errors.size(), std::size_t(1));
        // The exception's own text becomes the message of the single error.
        QCOMPARE(result.errors[0].message, QString::fromUtf8(std::bad_alloc().what()));
        // The run still ends as completed and not in the error state. The failure shows in the
        // result and in the error sound.
        QCOMPARE(state.orchestratorState(job.id).value, Case::completed);
        QVERIFY(state.comparisonTrees().value(job.id).isEmpty()); // compared again before another sync
        QCOMPARE(fixture.sounds->back(), SoundEvent::error);
        const std::optional<SyncResult> stored = fixture.stored().jobs.value(0).lastResult;
        QVERIFY(stored);
        QCOMPARE(stored->errors.size(), std::size_t(1));
        QCOMPARE(stored->errors[0].message, result.errors[0].message);
    }

    void missingSourceEndsInErrorWithTheErrorSound() {
        Prepared run = prepare("missing");
        AppState& state = *run.fixture->state;
        // The folder goes only after prepare() has created it, so the job itself is valid and the
        // comparison is what fails.
        QVERIFY(QDir(run.root + "/source").removeRecursively());
        state.startCompare(run.job.id);
        QVERIFY(waitForState(state, run.job.id, Case::error));
        QCOMPARE(*run.fixture->sounds, std::vector<SoundEvent>{SoundEvent::error});
        QVERIFY(!state.startSync(run.job.id));

        AppSettings quiet = state.config().settings;
        quiet.soundOnError = false;
        state.applySettings(quiet);
        state.startCompare(run.job.id);
        QVERIFY(waitForState(state, run.job.id, Case::error));
        // The second failure reaches the error state as before but adds no sound, so the count
        // stays at the one from the first.
        QCOMPARE(run.fixture->sounds->size(), std::size_t(1));
    }

    void compareOfAnUnknownOrSyncingJobStartsNothing() {
        Prepared run = prepare("guards");
        AppState& state = *run.fixture->state;
        const QUuid unknown = QUuid::createUuid();
        state.startCompare(unknown);
        // An unknown id must not leave an entry behind, not even an idle one.
        QVERIFY(!state.orchestratorStates().contains(unknown));
        QVERIFY(!state.hasCompareTask(unknown));

        QVERIFY(compare(state, run.job.id));
        QVERIFY(state.startSync(run.job.id));
        // The sync is running, so this request is dropped and no compare task appears beside it.
        state.startCompare(run.job.id);
        QVERIFY(!state.hasCompareTask(run.job.id));
        state.compareWindowClosed(run.job.id); // never stops the sync
        QVERIFY(state.hasSyncTask(run.job.id));
        QTRY_VERIFY_WITH_TIMEOUT(!state.hasSyncTask(run.job.id), 10000);
        QVERIFY(state.syncResults().contains(run.job.id));
        // A result without the cancelled field counts as not cancelled.
        QVERIFY(!state.syncResults().value(run.job.id).cancelled.value_or(false));
    }

    // Seven calls lead to five updates. A percentage is cut, not rounded: 0.421 and 0.428 both
    // give 42, while rounding would turn the second into 43. The third call therefore sends
    // nothing, and neither does the second finish.
    void launcherShowsWholePercents() {
        LauncherListener listener;
        LauncherEntry entry;
        entry.update(0.0, false, 1);
        entry.update(0.421, false, 1);
        entry.update(0.428, false, 1); // still 42 %
        // Both the percentage and the count change here; this is the update at index 2.
        entry.update(0.43, false, 1234);
        entry.update(0.0, true, 0);
        entry.update(0.0, true, 0); // already gone
        entry.update(0.43, false, 1); // after a finish the same percent shows again
        QTRY_COMPARE_WITH_TIMEOUT(listener.updates.size(), std::size_t(5), 5000);
        // Five arrivals alone would not rule out a sixth still on its way. Once the listener has
        // heard everything sent, the count is checked again.
        QVERIFY(listener.heardAllSentSoFar());
        QCOMPARE(listener.updates.size(), std::size_t(5));
        QCOMPARE(listener.uris.value(0), QString("application://ordel.desktop"));
        const auto progress = [&](int i) { return listener.updates[i].value("progress").toDouble(); };
        QCOMPARE(progress(0), 0.0);
        QCOMPARE(listener.updates[0].value("count").toLongLong(), 1);
        QVERIFY(listener.updates[0].value("count-visible").toBool());
        QCOMPARE(progress(1), 0.42);
        QCOMPARE(progress(2), 0.43);
        QCOMPARE(listener.updates[2].value("count").toLongLong(), 1234);
        // A finish hides the bar and the badge together.
        QVERIFY(!listener.updates[3].value("progress-visible").toBool());
        QVERIFY(!listener.updates[3].value("count-visible").toBool());
        // Index 2 already showed 43 %. That it is sent again shows that a finish clears the
        // remembered percentage.
        QCOMPARE(progress(4), 0.43);
        QVERIFY(listener.updates[4].value("progress-visible").toBool());
    }

    // Each row gives the number of syncing jobs and the progress some of them have reported. The
    // reports go to the first jobs, and the rest stay without one.
    void dockWeights_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("syncing");
        QTest::addColumn<QList<SyncProgress>>("reported");
        QTest::addColumn<DockDisplay>("expected");
        SyncProgress half;
        half.totalFiles = 10;
        half.completedFiles = 5;
        // Three files done out of one must count as one. Together with the half-done job this
        // gives (5 + 1) / (10 + 1) = 6/11; without the limit it would be 8/11.
        SyncProgress overdone;
        overdone.totalFiles = 1;
        overdone.completedFiles = 3;
        // No file is completed, but its million bytes are. The expected 0.5 means that a million
        // bytes weigh as much as one file: (0 + 1) / (1 + 1).
        SyncProgress bytes;
        bytes.totalFiles = 1;
        bytes.totalBytes = 1'000'000;
        bytes.completedBytes = 1'000'000;
        QTest::newRow("half of ten files") << true << 1 << QList<SyncProgress>{half} << DockDisplay{0.5, false, 1};
        // A sync without a report adds to the badge count but not to the fraction, which stays
        // 5/10.
        QTest::newRow("two syncs, one reported") << true << 2 << QList<SyncProgress>{half} << DockDisplay{0.5, false, 2};
        QTest::newRow("done beyond the total counts as complete")
            << true << 2 << QList<SyncProgress>{half, overdone} << DockDisplay{6.0 / 11.0, false, 2};
        QTest::newRow("bytes weigh one each") << true << 1 << QList<SyncProgress>{bytes} << DockDisplay{0.5, false, 1};
        QTest::newRow("switched off") << false << 1 << QList<SyncProgress>{half} << DockDisplay{};
        // With totals of zero there is nothing to divide by, so the display stays at its default
        // even though a sync is running.
        QTest::newRow("nothing to weigh") << true << 1 << QList<SyncProgress>{SyncProgress{}} << DockDisplay{};
    }

    void dockWeights() {
        QFETCH(bool, enabled);
        QFETCH(int, syncing);
        QFETCH(QList<SyncProgress>, reported);
        QFETCH(DockDisplay, expected);
        QSet<QUuid> jobs;
        QHash<QUuid, SyncProgress> progress;
        for (int i = 0; i < syncing; ++i) {
            const QUuid job = QUuid::createUuid();
            jobs.insert(job);
            // Jobs beyond the reported list are syncing but have no entry in the progress hash.
            if (i < reported.size())
                progress.insert(job, reported[i]);
        }
        const DockDisplay shown = dockDisplay(enabled, jobs, progress);
        QCOMPARE(shown.finished, expected.finished);
        QCOMPARE(shown.count, expected.count);
        // A fixed tolerance also works for an expected fraction of 0, where a relative comparison
        // of floating-point numbers does not.
        QVERIFY(qAbs(shown.fraction - expected.fraction) < 1e-9);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestAppStateRuns)
#include "TestAppStateRuns.moc"
#include "moc_SessionBusRecorders.cpp"

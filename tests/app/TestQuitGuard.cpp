// The quit guard's decisions, with scripted answers and real syncs on local folders.

#include "TestMain.h"
#include "AppStateFixture.h"

#include "ScriptedProvider.h"

#include "app/QuitGuard.h"
#include "model/Texts.h"

#include <QSignalSpy>

#include <atomic>
#include <future>

using namespace ordel;
using namespace ordel::test;

// Drives QuitGuard against an AppState with scripted answers, so a test can count the questions
// and check the reply: now, later or cancel. The syncing cases first compare a job, start its sync
// and then request the quit; after a later reply they wait for readyToQuit before they look at the
// outcome. Some pass the guard a short poll interval and a small number of polls, which decides
// whether the sync can end by itself or is given up on. Stored configuration is read back to show
// what was written before the application may go.
class TestQuitGuard : public QObject {
    Q_OBJECT

    TestHome home_;

    /// The answers the guard is given, and how often it asked.
    struct Answers {
        // By default syncs may be stopped but an unsaved edit cancels the quit, so an unexpected
        // edit question breaks a test that expects now or later.
        bool stopSyncs = true;
        QuitGuard::EditAnswer edit = QuitGuard::EditAnswer::cancel;
        int syncQuestions = 0;
        int editQuestions = 0;

        QuitGuard::Questions questions() {
            // Both callbacks capture this, so the Answers object must outlive the guard. They read
            // the fields when asked, which lets a test change an answer between two requests.
            return {[this] {
                        ++syncQuestions;
                        return stopSyncs;
                    },
                    [this] {
                        ++editQuestions;
                        return edit;
                    }};
        }
    };

    /// A loaded state with one compared job of many files, ready to sync.
    std::unique_ptr<AppStateFixture> comparedJob(const QString& name, SyncJob& job) {
        auto fixture = std::make_unique<AppStateFixture>(home_);
        const QString root = home_.file("quit/" + name);
        job = localJob(root, name);
        // 200 files of 64 KiB, 12.5 MiB in all, make it likely that the sync is still running when
        // the quit is requested right after its start.
        for (int i = 0; i < 200; ++i)
            writeFile(QStringLiteral("%1/source/f%2.bin").arg(root).arg(i), QByteArray(64 * 1024, 'x'));
        fixture->load();
        fixture->state->addJob(job);
        fixture->state->startCompare(job.id);
        // qWaitFor keeps the event loop running while it checks the state. A timeout only logs,
        // because QVERIFY returns without a value and cannot be used in a function that returns a
        // fixture; the callers check what startSync returns.
        if (!QTest::qWaitFor(
                [&] { return fixture->state->orchestratorState(job.id).value == OrchestratorState::Case::readyToSync; }, 10000))
            qWarning() << "comparison did not end";
        return fixture;
    }

private slots:
    void withoutSyncsQuitsAtOnce() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        QVERIFY(fixture.settle());
        const SyncJob job = localJob(home_.file("quit/idle"));
        fixture.state->addJob(job);
        QVERIFY(fixture.settle());
        fixture.state->startCompare(job.id); // a running compare does not delay quitting
        Answers answers;
        QuitGuard guard(*fixture.state, answers.questions());
        QCOMPARE(guard.requestQuit(), QuitGuard::Reply::now);
        // The default answer would allow stopping syncs, so the zero count is what shows that the
        // quit went ahead without asking.
        QCOMPARE(answers.syncQuestions, 0);
    }

    void unsavedEditIsAskedAboutFirst() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        SyncJob job = makeDefaultJob();
        fixture.state->addJob(job);
        SyncJob edited = job;
        edited.name = "Edited before quitting";
        fixture.state->setUnsavedEdit(edited);

        Answers answers;
        QuitGuard guard(*fixture.state, answers.questions());
        // The edit answer is still cancel: the quit is called off and the edit must survive it, so
        // that the second request can ask about it again.
        QCOMPARE(guard.requestQuit(), QuitGuard::Reply::cancel);
        QVERIFY(fixture.state->unsavedEdit());

        answers.edit = QuitGuard::EditAnswer::save;
        // Attached before the request, so that a signal sent early is not missed.
        QSignalSpy ready(&guard, &QuitGuard::readyToQuit);
        const QuitGuard::Reply reply = guard.requestQuit();
        QVERIFY(!fixture.state->unsavedEdit());
        // Either reply is accepted: later if there is still something to wait for, in which case
        // readyToQuit must follow, otherwise now.
        if (reply == QuitGuard::Reply::later)
            QVERIFY(ready.wait(5000));
        else
            QCOMPARE(reply, QuitGuard::Reply::now);
        // Written before the application goes.
        QCOMPARE(fixture.stored().jobs.value(0).name, edited.name);
        // One question for the cancelled request and one for the request that saved.
        QCOMPARE(answers.editQuestions, 2);
    }

    void keepingTheSyncsCancelsTheQuit() {
        SyncJob job;
        auto fixture = comparedJob("keep", job);
        QVERIFY(fixture->state->startSync(job.id));
        Answers answers;
        answers.stopSyncs = false;
        QuitGuard guard(*fixture->state, answers.questions());
        QCOMPARE(guard.requestQuit(), QuitGuard::Reply::cancel);
        QVERIFY(!guard.isStopping());
        QVERIFY(fixture->state->syncCancelRequested().isEmpty());
        // The sync must run to its end undisturbed. Its result is read only after the task is
        // gone, and an absent cancelled flag counts as false.
        QTRY_VERIFY_WITH_TIMEOUT(!fixture->state->hasSyncTask(job.id), 10000);
        QVERIFY(!fixture->state->syncResults().value(job.id).cancelled.value_or(false));
    }

    void stoppingWaitsForTheSyncsAndTheirResults() {
        SyncJob job;
        auto fixture = comparedJob("stop", job);
        QVERIFY(fixture->state->startSync(job.id));
        Answers answers;
        // Polls every 10 ms and leaves the bound on the wait at its default, unlike the tests
        // below that make the guard give up early.
        QuitGuard guard(*fixture->state, answers.questions(), nullptr, std::chrono::milliseconds(10));
        QSignalSpy ready(&guard, &QuitGuard::readyToQuit);
        QCOMPARE(guard.requestQuit(), QuitGuard::Reply::later);
        QVERIFY(fixture->state->syncCancelRequested().contains(job.id));
        QCOMPARE(guard.requestQuit(), QuitGuard::Reply::later); // a second request asks nothing
        QCOMPARE(answers.syncQuestions, 1);

        QVERIFY(ready.wait(10000));
        QVERIFY(!fixture->state->hasSyncTask(job.id));
        // The result has to be stored by the time readyToQuit arrives, since the application may
        // exit on that signal.
        QVERIFY(fixture->stored().jobs.value(0).lastResult.has_value());
        // Five polls: a poll left running would have finished the quit again, and the saves it
        // waits for are written before these are.
        QTest::qWait(50);
        QVERIFY(fixture->settle());
        QCOMPARE(ready.count(), 1);
    }

    void theWaitIsBounded() {
        SyncJob job;
        auto fixture = comparedJob("bounded", job);
        QVERIFY(fixture->state->startSync(job.id));
        Answers answers;
        // Two polls of 1 ms, so the guard stops waiting after a few milliseconds whether or not
        // the sync has ended.
        QuitGuard guard(*fixture->state, answers.questions(), nullptr, std::chrono::milliseconds(1), 2);
        QSignalSpy ready(&guard, &QuitGuard::readyToQuit);
        QCOMPARE(guard.requestQuit(), QuitGuard::Reply::later);
        QVERIFY(ready.wait(2000));
        // The sync may outlive the signal, so the test lets its task end before the fixture goes.
        QTRY_VERIFY_WITH_TIMEOUT(!fixture->state->hasSyncTask(job.id), 10000);
    }

    // A sync whose backend ignores the stop does not hold the quit, and its job still records
    // that it ran and was stopped.
    void aSyncThatIgnoresTheStopStillLeavesItsResult() {
        const auto release = std::make_shared<std::promise<void>>();
        // A shared future can be copied into the backend's callback, and several waiters may use
        // it. The callbacks hold it and the flag by copy, so neither depends on this function's
        // locals.
        const std::shared_future<void> released = release->get_future().share();
        const auto held = std::make_shared<std::atomic<bool>>(false);
        AppStateFixture fixture(home_, [held, released](const Endpoint& endpoint, SymlinkMode, int) {
            auto backend = std::make_unique<ScriptedProvider>();
            // The source offers one file. The other side's script blocks instead of throwing, so
            // the sync hangs there, deaf to a cancel, until the promise is fulfilled.
            if (endpoint.path.endsWith("/source"))
                backend->addFile("a.txt", "alpha");
            else
                backend->scriptPrepareTransfersError([held, released] {
                    *held = true;
                    released.wait();
                });
            return backend;
        });
        QVERIFY(fixture.load());
        const SyncJob job = localJob(home_.file("quit/deaf"), "deaf");
        fixture.state->addJob(job);
        fixture.state->startCompare(job.id);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.state->orchestratorState(job.id).value, OrchestratorState::Case::readyToSync,
                                  10000);
        QVERIFY(fixture.state->startSync(job.id));
        // Requesting the quit before the backend blocks could let the sync notice the stop in the
        // ordinary way, which would be a different case.
        QTRY_VERIFY_WITH_TIMEOUT(*held, 10000);

        Answers answers;
        QuitGuard guard(*fixture.state, answers.questions(), nullptr, std::chrono::milliseconds(1), 2);
        QSignalSpy ready(&guard, &QuitGuard::readyToQuit);
        QCOMPARE(guard.requestQuit(), QuitGuard::Reply::later);
        QVERIFY(ready.wait(5000));
        QVERIFY(fixture.state->hasSyncTask(job.id)); // still held by its backend
        const SyncJob stored = fixture.stored().jobs.value(0);
        // The blocked sync cannot have delivered this result, so it is recorded on its behalf when
        // the quit stops waiting: a run time, the cancelled flag and one error saying that it was
        // unfinished.
        QVERIFY(stored.lastRun);
        QVERIFY(stored.lastResult);
        QVERIFY(stored.lastResult->cancelled.value_or(false));
        QCOMPARE(stored.lastResult->errors.size(), std::size_t(1));
        QCOMPARE(stored.lastResult->errors[0].message, localized("sync.unfinishedAtQuit"));

        // Unblocks the backend so that the task can end before the fixture is destroyed.
        release->set_value();
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.state->hasSyncTask(job.id), 10000);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestQuitGuard)
#include "TestQuitGuard.moc"

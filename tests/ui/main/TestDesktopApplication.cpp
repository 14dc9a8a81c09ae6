// The application object: the quit path, a clicked notification, and the host-key question
// asked from a worker thread.

#include "TestMain.h"
#include "MainWindowFixture.h"
#include "ModelFixtures.h"
#include "QueuedEvents.h"

#include "kit/MessageBox.h"
#include "model/Texts.h"
#include "platform/RunNotifications.h"
#include "ui/main/HostKeyDialog.h"
#include "ui/main/MainAlerts.h"
#include "ui/main/QuitController.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>

#include <future>

using namespace ordel;
using namespace ordel::test;

/// Answers Notify with increasing ids, on a bus connection of its own.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Written on the server's thread and read by the test, hence atomic. Zero means that no
    // notification has arrived; the first one gets id 1.
    std::atomic<uint> lastId{0};

public slots:
    // The arguments are ignored, but their types must match the interface's Notify method or the
    // call would not reach this slot. A request to replace an older notification also gets a new
    // id.
    uint Notify(const QString&, uint, const QString&, const QString&, const QString&, const QStringList&,
                const QVariantMap&, int) {
        return ++lastId;
    }
    // "actions" tells a client that its notifications may carry actions, which the click test
    // relies on.
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
};

namespace {

HostKeyPrompt prompt(bool changed = false) {
    HostKeyPrompt prompt;
    prompt.host = QStringLiteral("nas.example");
    // Not the standard SSH port, so the dialog has to write the host as "[nas.example]:2222".
    prompt.port = 2222;
    prompt.fingerprint = QStringLiteral("SHA256:3b8v0eQpZ0Z5qG1Q9y5yq0b1m3m7n8x2d4f6h8j0k2l");
    prompt.changed = changed;
    return prompt;
}

/// The first job selected, with an unsaved edit renaming it.
void editFirstJob(MainWindowFixture& fixture, const QString& newName) {
    // Works on a copy, so the stored name stays as it was until the edit is saved. An empty
    // newName is allowed and gives an edit without a name.
    SyncJob edited = fixture.state->config().jobs[0];
    fixture.state->selectJob(edited.id);
    edited.name = newName;
    fixture.state->setUnsavedEdit(edited);
}

HostKeyDialog* shownHostKeyDialog() {
    // The prompter does not hand out its dialog, so it is searched for among the top-level
    // widgets. Only a visible one counts, which makes null mean that no question is open.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<HostKeyDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class TestDesktopApplication : public QObject {
    Q_OBJECT

private slots:
    void quitWithoutRunsQuitsAtOnce() {
        MainWindowFixture fixture;
        // The controller works on the fixture's state and alerts. Declared after the fixture, it
        // is destroyed first.
        QuitController quit(*fixture.state, fixture.window->alerts());
        QSignalSpy quitNow(&quit, &QuitController::quitNow);
        const int alerts = MessageBox::alertCount();
        quit.requestQuit();
        QTRY_COMPARE(quitNow.count(), 1);
        QCOMPARE(MessageBox::alertCount(), alerts);
    }

    void unsavedEditIsAskedAboutAtQuit() {
        MainWindowFixture fixture({jobNamed("Photos")});
        editFirstJob(fixture, QStringLiteral("Renamed"));
        QuitController quit(*fixture.state, fixture.window->alerts());
        QSignalSpy quitNow(&quit, &QuitController::quitNow);

        const int alerts = MessageBox::alertCount();
        // One answer is queued for two quit requests, because the second must not open a question
        // of its own.
        MessageBox::answerNext(unsavedCancel);
        quit.requestQuit();
        quit.requestQuit(); // while the question is open: nothing more is asked
        // The question is shown, and then its answer handled.
        QTRY_VERIFY(MessageBox::alertCount() > alerts);
        QVERIFY(queuedEventsHandled());
        QCOMPARE(quitNow.count(), 0);
        QVERIFY(fixture.state->unsavedEdit());

        MessageBox::answerNext(unsavedSave);
        // The cancelled attempt must leave the controller able to ask again.
        quit.requestQuit();
        QTRY_COMPARE(quitNow.count(), 1);
        // Read without waiting: the save must have reached the file by the time quitNow is
        // emitted, or the application could end before it.
        QCOMPARE(fixture.storedNames(), QStringList{"Renamed"}); // written before the quit
    }

    void quitQuestionNamesAJobWithoutAName() {
        MainWindowFixture fixture({jobNamed("Photos")});
        // The edit removes the name of a job stored as "Photos". The question must go by the edit
        // and show the placeholder, not the stored name.
        editFirstJob(fixture, QString());
        QuitController quit(*fixture.state, fixture.window->alerts());
        const int before = MessageBox::alertCount();
        MessageBox::answerNext(unsavedCancel);
        quit.requestQuit();
        QTRY_COMPARE(MessageBox::alertCount(), before + 1);
        QCOMPARE(MessageBox::lastAlert()->message, QStringLiteral("The job “New Job” has changes that are not saved yet."));
    }

    void quitDuringASyncAsksThenStopsIt() {
        QTemporaryDir folders;
        const QString source = folders.filePath(QStringLiteral("source"));
        const QString target = folders.filePath(QStringLiteral("target"));
        // Fifty files of 4096 bytes are 204,800 bytes to copy, which gives the sync work to do
        // while the quit question opens.
        for (int i = 0; i < 50; ++i)
            writeFile(source + QStringLiteral("/file-%1.txt").arg(i), QByteArray(4096, 'x'));
        QDir().mkpath(target);
        SyncJob job = localJob(source, target, SyncMode::mirror);
        job.name = QStringLiteral("Copy");
        MainWindowFixture fixture({job});
        AppState& state = *fixture.state;
        const QUuid jobId = state.config().jobs[0].id;
        state.startCompare(jobId);
        // The sync starts from a finished comparison, so startSync has to wait until the job is
        // ready.
        QTRY_VERIFY_WITH_TIMEOUT(state.orchestratorState(jobId).value == OrchestratorState::Case::readyToSync, 10000);

        QuitController quit(state, fixture.window->alerts());
        QSignalSpy quitNow(&quit, &QuitController::quitNow);
        QVERIFY(state.startSync(jobId));
        MessageBox::answerNext(1); // keep syncing
        quit.requestQuit();
        QTRY_COMPARE(MessageBox::lastAlert()->title, localized("quit.sync.title"));
        QVERIFY(queuedEventsHandled()); // the answer
        QCOMPARE(quitNow.count(), 0);

        // The run must end by itself after "keep syncing". That the count is still zero afterwards
        // shows that the earlier request is not carried out late.
        QTRY_VERIFY_WITH_TIMEOUT(state.syncTasks().isEmpty(), 10000);
        QCOMPARE(quitNow.count(), 0); // the answer was to keep going

        // Everything else has been copied by now, so a new file gives the second comparison
        // something to sync.
        writeFile(source + QStringLiteral("/late.txt"), "late");
        state.startCompare(jobId);
        QTRY_VERIFY_WITH_TIMEOUT(state.orchestratorState(jobId).value == OrchestratorState::Case::readyToSync, 10000);
        QVERIFY(state.startSync(jobId));
        MessageBox::answerNext(0); // stop the syncs and quit
        quit.requestQuit();
        // quitNow comes only once the stopped sync has ended, hence the longer limit. The checks
        // that follow need no wait for the same reason.
        QTRY_COMPARE_WITH_TIMEOUT(quitNow.count(), 1, 20000);
        QVERIFY(state.syncTasks().isEmpty());
        QVERIFY(quit.isStopping());
        // The stopped run's result is written before the application may end.
        QVERIFY(fixture.storedJobs().value(0).lastResult.has_value());
    }

    // The question about running syncs stands only while they run: a sync that ends by itself
    // takes the question away, and the quit goes on as it would have without one.
    void quitQuestionGoesWhenTheSyncsEnd() {
        QTemporaryDir folders;
        const QString source = folders.filePath(QStringLiteral("source"));
        const QString target = folders.filePath(QStringLiteral("target"));
        for (int i = 0; i < 50; ++i)
            writeFile(source + QStringLiteral("/file-%1.txt").arg(i), QByteArray(4096, 'x'));
        QDir().mkpath(target);
        MainWindowFixture fixture({localJob(source, target, SyncMode::mirror)});
        AppState& state = *fixture.state;
        const QUuid jobId = state.config().jobs[0].id;
        state.startCompare(jobId);
        QTRY_VERIFY_WITH_TIMEOUT(state.orchestratorState(jobId).value == OrchestratorState::Case::readyToSync, 10000);

        QuitController quit(state, fixture.window->alerts());
        QSignalSpy quitNow(&quit, &QuitController::quitNow);
        const int alerts = MessageBox::alertCount();
        QVERIFY(state.startSync(jobId));
        // No answer is queued, so the box stays open until the end of the sync removes it.
        quit.requestQuit(); // the question stays unanswered
        QTRY_COMPARE(MessageBox::alertCount(), alerts + 1);
        QCOMPARE(MessageBox::lastAlert()->title, localized("quit.sync.title"));
        QTRY_COMPARE_WITH_TIMEOUT(quitNow.count(), 1, 20000);
        QVERIFY(state.syncTasks().isEmpty());
        // The result of a run that ended by itself must be stored before the quit as well.
        QVERIFY(fixture.storedJobs().value(0).lastResult.has_value());
        // The box has to close without an answer; a modal widget left behind would still block the
        // windows.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    void terminationSignalQuitsWithoutAQuestion() {
        MainWindowFixture fixture({jobNamed("Photos")});
        editFirstJob(fixture, QStringLiteral("Half typed"));
        QuitController quit(*fixture.state, fixture.window->alerts());
        QSignalSpy quitNow(&quit, &QuitController::quitNow);
        const int alerts = MessageBox::alertCount();
        // With false nothing is asked: the edit is dropped, the stored name stays "Photos", and
        // the quit goes on.
        quit.requestQuit(false);
        QTRY_COMPARE(quitNow.count(), 1);
        QCOMPARE(MessageBox::alertCount(), alerts);
        QCOMPARE(fixture.storedNames(), QStringList{"Photos"});
    }

    void notificationClickSelectsItsJob() {
        MainWindowFixture fixture({jobNamed("Photos"), jobNamed("Music")});
        QThread serverThread;
        // Created without a parent, because an object with a parent cannot be moved to another
        // thread. The test therefore deletes it itself.
        auto* server = new NotificationServer;
        server->moveToThread(&serverThread);
        // With its own thread the server can answer Notify even while the main thread is blocked
        // in a call.
        serverThread.start();
        QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifications"));
        // The object comes before the service name, so that nobody can call the name and find no
        // object behind it.
        QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), server, QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

        const SyncJob music = fixture.state->config().jobs[1];
        postRunNotification(music, SyncResult{});
        // The click needs the id that Notify gave out, so the notification has to arrive first.
        QTRY_VERIFY(server->lastId > 0);
        QDBusMessage click = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("ActionInvoked"));
        // The cast reads the atomic into a plain uint, the type the signal carries for the id.
        // "default" is the key of the action that a click on the notification itself invokes.
        click << uint(server->lastId) << QStringLiteral("default");
        // Minimized first, so that the click has to bring the window back as well as select the
        // job.
        fixture.window->showMinimized();
        QVERIFY(serverBus.send(click));
        QTRY_COMPARE(fixture.state->selectedJobId(), music.id);
        QTRY_VERIFY(!fixture.window->isMinimized());

        serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
        // The server lives on this thread, so it is deleted only after the thread has stopped and
        // been waited for.
        serverThread.quit();
        serverThread.wait();
        delete server;
    }

    void hostKeyQuestionDefaultsToRefusal_data() {
        QTest::addColumn<bool>("changed");
        QTest::newRow("unknown key") << false;
        QTest::newRow("changed key") << true;
    }
    void hostKeyQuestionDefaultsToRefusal() {
        QFETCH(bool, changed);
        DesktopHostKeyPrompter prompter;
        // confirm blocks until there is an answer, so it runs on another thread while this one
        // keeps the event loop going for the dialog. The future is declared after the prompter;
        // its destructor waits for the call to end, so the prompter outlives it. The empty stop
        // token never asks for a stop.
        std::future<bool> answer = std::async(std::launch::async, [&] { return prompter.confirm(prompt(changed), {}); });
        QTRY_VERIFY(shownHostKeyDialog());
        HostKeyDialog* dialog = shownHostKeyDialog();
        // Refusal has to be the default for a changed key as well as for an unknown one.
        QCOMPARE(dialog->defaultButton(), dialog->refuseButton());
        QVERIFY(dialog->text().contains(QStringLiteral("[nas.example]:2222")));
        QVERIFY(dialog->informativeText().contains(prompt().fingerprint));
        QVERIFY(dialog->detailedText().contains(QStringLiteral("2222")));
        QTest::keyClick(dialog, Qt::Key_Return); // Return answers the default: refuse
        // A wait of zero seconds only asks whether the result is there, so the event loop runs on
        // between attempts. Calling get() straight away would block the very thread that has to
        // handle the dialog.
        QTRY_VERIFY(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(answer.get(), false);
    }

    void hostKeyTrustedByTheUser() {
        DesktopHostKeyPrompter prompter;
        std::future<bool> answer = std::async(std::launch::async, [&] { return prompter.confirm(prompt(), {}); });
        QTRY_VERIFY(shownHostKeyDialog());
        // Trusting takes a click on its own button, in contrast to the Return key above.
        ORDEL_CLICK(shownHostKeyDialog()->trustButton());
        QTRY_VERIFY(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(answer.get(), true);
    }

    void hostKeyQuestionClosesWhenTheWorkerStops() {
        DesktopHostKeyPrompter prompter;
        // Declared before the future, so it still exists for as long as the worker may ask it for
        // a token.
        std::stop_source stop;
        std::future<bool> answer =
            std::async(std::launch::async, [&] { return prompter.confirm(prompt(), stop.get_token()); });
        QTRY_VERIFY(shownHostKeyDialog());
        // The stop takes the place of an answer: confirm returns false, and the dialog closes
        // without a click.
        stop.request_stop();
        QTRY_VERIFY(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(answer.get(), false);
        // Waited for separately, since the worker can have its answer before the dialog has gone
        // from the screen.
        QTRY_VERIFY(!shownHostKeyDialog());
    }

    void hostKeyQuestionIsNeverAskedOnTheUiThread() {
        DesktopHostKeyPrompter prompter;
        // Called directly on the test's own thread, which is the UI thread. Waiting there would
        // hold up the event loop that the dialog needs, so the call must return a refusal at once
        // and open nothing.
        QCOMPARE(prompter.confirm(prompt(), {}), false);
        QVERIFY(!shownHostKeyDialog());
    }
};

ORDEL_TEST_MAIN(TestDesktopApplication)
#include "TestDesktopApplication.moc"

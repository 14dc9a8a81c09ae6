// Closing the main window ends the application's event loop (the main window refuses a plain
// close, so a quit that first asks the windows to close would never end), and so does the end
// of the session while a quit question is still open.

#include "TestMain.h"
#include "MainWindowFixture.h"
#include "ModelFixtures.h"
#include "ScriptedProvider.h"

#include "model/Texts.h"
#include "ui/main/DesktopApplication.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

namespace {

enum class SessionEnd { terminationSignal, sessionManager };
/// An unsaved edit at the quit, and what the user answered about it.
enum class Edit { none, unanswered, savedByTheUser };

QMessageBox* openQuestion() {
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

/// Each run's backends: the source holds one file, whose copy hangs on the target until the
/// run is stopped.
ProviderMaker hangingCopy(const QString& sourcePath) {
    return [sourcePath](const Endpoint& endpoint, SymlinkMode, int) {
        auto backend = std::make_unique<ScriptedProvider>();
        if (endpoint.path == sourcePath)
            backend->addFile(QStringLiteral("photo.jpg"), "pixels");
        else
            backend->scriptWrite(QStringLiteral("photo.jpg"), {.stalls = 1});
        return backend;
    };
}

/// Runs the application's event loop as the program does, until it is told to exit; its
/// code, or 99 after 10 s. (A plain QEventLoop would not run again once one exit was asked.)
int runUntilExit() {
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    limit.start(10000);
    return QApplication::exec();
}

} // namespace

Q_DECLARE_METATYPE(SessionEnd)
Q_DECLARE_METATYPE(Edit)

class TestQuitEndsTheLoop : public QObject {
    Q_OBJECT

private slots:
    void closingTheWindowEndsTheLoop() {
        MainWindowFixture fixture({jobNamed("Photos")});
        DesktopApplication desktop(*fixture.state);
        desktop.start();
        QTRY_VERIFY(desktop.mainWindow().isVisible());
        QTimer::singleShot(0, &desktop.mainWindow(), [&] { desktop.mainWindow().close(); });
        QCOMPARE(runUntilExit(), 0);
        QVERIFY(desktop.mainWindow().isVisible()); // closed by the end of the process, not before
    }

    // A logout cannot wait for the answer to a quit question: it closes the question, stops
    // the sync, drops an edit the user has not chosen to save and quits once the stopped run's
    // result is on disk.
    void sessionEndTakesOverTheQuitQuestion_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<SessionEnd>("end");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("SIGTERM over the running-sync question")
            << Edit::none << SessionEnd::terminationSignal << QStringLiteral("Photos");
        QTest::newRow("SIGTERM over the unsaved-edit question")
            << Edit::unanswered << SessionEnd::terminationSignal << QStringLiteral("Photos");
        QTest::newRow("SIGTERM after the edit was to be saved")
            << Edit::savedByTheUser << SessionEnd::terminationSignal << QStringLiteral("Half typed");
        QTest::newRow("session manager allowing no questions")
            << Edit::none << SessionEnd::sessionManager << QStringLiteral("Photos");
    }
    void sessionEndTakesOverTheQuitQuestion() {
        QFETCH(Edit, edit);
        QFETCH(SessionEnd, end);
        QFETCH(QString, storedName);
        QTemporaryDir folders;
        SyncJob job = localJob(folders.filePath(QStringLiteral("source")), folders.filePath(QStringLiteral("target")),
                               SyncMode::mirror);
        job.name = QStringLiteral("Photos");
        QVERIFY(QDir().mkpath(job.pairs[0].source.path) && QDir().mkpath(job.pairs[0].target.path));
        MainWindowFixture fixture({job}, hangingCopy(job.pairs[0].source.path));
        AppState& state = *fixture.state;
        fixture.window.reset(); // the application's own window takes Ctrl+Q
        DesktopApplication desktop(state);
        desktop.start();
        MainWindow& window = desktop.mainWindow();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        state.startCompare(job.id);
        QTRY_VERIFY_WITH_TIMEOUT(state.orchestratorState(job.id).value == OrchestratorState::Case::readyToSync
                                     && !state.hasCompareTask(job.id),
                                 10000);
        QVERIFY(state.startSync(job.id));
        if (edit != Edit::none) {
            SyncJob edited = *state.job(job.id);
            state.selectJob(edited.id);
            edited.name = QStringLiteral("Half typed");
            state.setUnsavedEdit(edited);
        }
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        if (edit == Edit::savedByTheUser) {
            QTRY_VERIFY(openQuestion() && openQuestion()->windowTitle() == localized("edit.unsaved.title"));
            QTest::keyClick(openQuestion(), Qt::Key_Return); // Save
        }
        const char* open = edit == Edit::unanswered ? "edit.unsaved.title" : "quit.sync.title";
        QTRY_VERIFY(openQuestion() && openQuestion()->windowTitle() == localized(open));
        QVERIFY(state.hasSyncTask(job.id));

        if (end == SessionEnd::terminationSignal)
            QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        else
            QVERIFY(!desktop.sessionEnding(false));
        QCOMPARE(runUntilExit(), 0);
        QVERIFY(!openQuestion());
        QVERIFY(!state.hasSyncTask(job.id));
        const SyncJob stored = fixture.storedJobs().value(0);
        QCOMPARE(stored.name, storedName);
        QVERIFY(stored.lastResult);
        QVERIFY(stored.lastResult->cancelled.value_or(false));
    }
};

ORDEL_TEST_MAIN(TestQuitEndsTheLoop)
#include "TestQuitEndsTheLoop.moc"

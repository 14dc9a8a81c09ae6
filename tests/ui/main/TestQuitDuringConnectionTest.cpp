// Quitting while a connection test waits for a server that never answers ends the program at
// once: the test is stopped and the exit does not wait for it. The program runs as a second
// process, as it runs for the user, and is timed from the quit key to its end.

#include "ChildProcess.h"
#include "MainWindowFixture.h"
#include "SshKeys.h"
#include "SshServer.h"
#include "TestMain.h"

#include "kit/ConnectionTestRow.h"
#include "kit/testing/PointerInput.h"
#include "ui/editor/SftpConfigSheet.h"
#include "ui/main/DesktopApplication.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace ordel;
using namespace ordel::test;

namespace {

/// The second process: the application over a job with an SFTP side on a server that takes
/// the connection and never greets, the side's sheet testing it and closed, then Ctrl+Q. Its
/// code: the event loop's, or 2 when a step could not be taken as the user takes it.
int quitDuringAConnectionTest(int argc, char* argv[]) {
    SilentListener server; // the server outlives the application, as a real one does
    QApplication application(argc, argv);
    SyncJob job = jobNamed(QStringLiteral("Server"));
    FolderPair pair;
    pair.id = QUuid::createUuid();
    pair.source.id = QUuid::createUuid();
    pair.source.path = QDir::tempPath();
    pair.target.id = QUuid::createUuid();
    pair.target.type = EndpointType::sftp;
    pair.target.sftpHost = QStringLiteral("127.0.0.1");
    pair.target.sftpPort = server.port();
    pair.target.sftpUsername = QStringLiteral("backup");
    const QTemporaryDir keys;
    const QString key = keys.filePath(QStringLiteral("id_ed25519"));
    if (!generateSshKey(key, "ed25519"))
        return 2;
    pair.target.sftpAuthMethod = SFTPAuth::keyFile(key);
    pair.target.path = QStringLiteral("/srv/backup");
    job.pairs = {pair};
    MainWindowFixture fixture({job});
    fixture.window.reset(); // the application's own window takes Ctrl+Q
    DesktopApplication desktop(*fixture.state);
    desktop.start();
    QPointer<SftpConfigSheet> sheet = new SftpConfigSheet(&desktop.mainWindow(), *fixture.state, pair.target);
    sheet->present();
    if (!QTest::qWaitForWindowActive(sheet) || !clickThroughWindow(sheet->testRow()->button()).isEmpty()
        || !QTest::qWaitFor([&] { return server.hasBeenReached(); }, 10000))
        return 2;
    // The sheet holds its window back, and with it the quit shortcut: it is closed first.
    if (!typeIntoWindow(sheet, Qt::Key_Escape).isEmpty() || !QTest::qWaitFor([&] { return sheet.isNull(); }))
        return 2;
    // The key comes once the event loop runs, as the user's does: the quit it asks for ends that loop.
    QTimer::singleShot(0, &desktop, [&] {
        announce("quitting");
        if (!typeIntoWindow(&desktop.mainWindow(), Qt::Key_Q, Qt::ControlModifier).isEmpty())
            QCoreApplication::exit(2);
    });
    return QApplication::exec();
}

} // namespace

class TestQuitDuringConnectionTest : public QObject {
    Q_OBJECT

private slots:
    void quitEndsTheProgramAtOnce() {
        const auto program = startChild(QStringLiteral("quit during a connection test"));
        QVERIFY2(waitForLine(*program, "quitting", 20000), "the connection test did not reach the server");
        // The test's own timeout is 30 s: a quit that waits for it is far beyond this.
        QVERIFY2(program->waitForFinished(5000), "the quit waits for the connection test");
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }
};

ORDEL_TEST_MAIN_WITH_CHILD(TestQuitDuringConnectionTest, quitDuringAConnectionTest)
#include "TestQuitDuringConnectionTest.moc"

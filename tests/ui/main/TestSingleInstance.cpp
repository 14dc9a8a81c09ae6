// The real program started twice on one HOME: the later start hands over to the running copy
// and ends without reading or writing anything of the user's.

#include "TestMain.h"
#include "TestHome.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <csignal>

using namespace ordel::test;

class TestSingleInstance : public QObject {
    Q_OBJECT

    static QString program() { return qEnvironmentVariable("ORDEL_BINARY_DIR") + QStringLiteral("/src/app/ordel"); }

    /// The program on the test's HOME, without a display.
    static void start(QProcess& process) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(program());
    }

    /// Ends a running copy as the session does, through its quit path.
    static bool quit(QProcess& process) {
        process.terminate();
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit;
    }

    static QString logText(const TestHome& home) {
        return QString::fromUtf8(readFile(home.file(QStringLiteral(".local/state/ordel/Ordel.log"))));
    }

private slots:
    void laterStartHandsOverAndTouchesNothing() {
        TestHome home;
        const QString configFile = home.file(QStringLiteral(".config/ordel/config.json"));
        QProcess first;
        start(first);
        const auto stopFirst = qScopeGuard([&] {
            if (first.state() != QProcess::NotRunning)
                first.kill(), first.waitForFinished();
        });
        // The running copy has read its configuration (and written the defaults).
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(configFile), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(configFile).size() > 0, 30000);
        const QByteArray before = readFile(configFile);
        const QDateTime modified = QFileInfo(configFile).lastModified();

        QProcess second;
        start(second);
        const bool ended = second.waitForFinished(30000);
        if (!ended)
            second.kill(), second.waitForFinished();
        QVERIFY2(ended, "the later start kept running");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(readFile(configFile), before);
        QCOMPARE(QFileInfo(configFile).lastModified(), modified);

        QVERIFY(quit(first));
        QVERIFY(logText(home).contains(QStringLiteral("A later start handed over")));
    }

    void startAfterACrashRuns() {
        TestHome home;
        const QString configFile = home.file(QStringLiteral(".config/ordel/config.json"));
        QProcess crashed;
        start(crashed);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(configFile).size() > 0, 30000);
        ::kill(pid_t(crashed.processId()), SIGKILL);
        QVERIFY(crashed.waitForFinished(30000));

        // Its lock went with it; its socket file is still there and is taken over.
        const qsizetype loadsBefore = logText(home).count(QStringLiteral("Configuration chargée"));
        QProcess next;
        start(next);
        const auto stopNext = qScopeGuard([&] {
            if (next.state() != QProcess::NotRunning)
                next.kill(), next.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(logText(home).count(QStringLiteral("Configuration chargée")) > loadsBefore, 30000);
        QProcess later;
        start(later);
        QVERIFY(later.waitForFinished(30000));
        QCOMPARE(later.exitCode(), 0);
        QCOMPARE(next.state(), QProcess::Running);
        QVERIFY(quit(next));
        QVERIFY(logText(home).contains(QStringLiteral("A later start handed over")));
    }
};

ORDEL_GUILESS_TEST_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"

// A window's action registry: a name it never made is a programming error that stops a test
// run, so a misspelt name cannot leave a command quietly enabled or disabled.

#include "TestMain.h"

#include "kit/ActionRegistry.h"

#include <QProcess>
#include <QWidget>

using namespace ordel;

// A stop ends the whole process, so the call is made in a child: this same program, started again
// with one test function and told by two environment variables what to call.
class TestActionRegistry : public QObject {
    Q_OBJECT

private slots:
    void namesTheRegistryNeverMadeStopTheRun_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("stops");
        // The known name is the counter-check: the same call must leave the child running to its
        // end, without the message.
        QTest::newRow("setEnabled, known") << "setEnabled" << "window.close" << false;
        QTest::newRow("setEnabled, misspelt") << "setEnabled" << "window.clsoe" << true;
        // Only the capital W differs from the known name, so names are case-sensitive.
        QTest::newRow("action, misspelt") << "action" << "Window.close" << true;
    }

    void namesTheRegistryNeverMadeStopTheRun() {
        QFETCH(QString, call);
        QFETCH(QString, name);
        QFETCH(bool, stops);
        QProcess child;
        // The child starts from this process's environment, so it keeps settings such as the
        // display platform.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORDEL_REGISTRY_CALL"), call);
        environment.insert(QStringLiteral("ORDEL_REGISTRY_NAME"), name);
        child.setProcessEnvironment(environment);
        // Naming the one function keeps the child from running the table above and starting
        // children of its own.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("callTheRegistry")});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
        QCOMPARE(child.exitStatus() == QProcess::CrashExit, stops);
        // The message must name the action, so a crash for another reason does not pass as a stop.
        QCOMPARE(output.contains(QStringLiteral("Unknown action name \"%1\"").arg(name)), stops);
    }

    /// The child's part of the test above.
    void callTheRegistry() {
        const QString call = qEnvironmentVariable("ORDEL_REGISTRY_CALL");
        // An ordinary run of the program has no such variable, and the function is skipped.
        if (call.isEmpty())
            QSKIP("run in a child process by namesTheRegistryNeverMadeStopTheRun");
        QWidget window;
        ActionRegistry actions(&window);
        actions.add(QStringLiteral("window.close"), QStringLiteral("Close"), [] {});
        const QString name = qEnvironmentVariable("ORDEL_REGISTRY_NAME");
        if (call == QLatin1String("setEnabled"))
            actions.setEnabled(name, false);
        else
            actions.action(name);
    }
};

ORDEL_TEST_MAIN(TestActionRegistry)
#include "TestActionRegistry.moc"

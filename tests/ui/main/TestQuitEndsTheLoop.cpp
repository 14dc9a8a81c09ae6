// Closing the main window ends the application's event loop (the main window refuses a plain
// close, so a quit that first asks the windows to close would never end).

#include "TestMain.h"
#include "MainWindowFixture.h"

#include "ui/main/DesktopApplication.h"

#include <QEventLoop>
#include <QTimer>

using namespace ordel;
using namespace ordel::test;

class TestQuitEndsTheLoop : public QObject {
    Q_OBJECT

private slots:
    void closingTheWindowEndsTheLoop() {
        MainWindowFixture fixture({jobNamed("Photos")});
        DesktopApplication desktop(*fixture.state);
        desktop.start();
        QTRY_VERIFY(desktop.mainWindow().isVisible());
        QEventLoop loop;
        QTimer::singleShot(0, &desktop.mainWindow(), [&] { desktop.mainWindow().close(); });
        QTimer::singleShot(5000, &loop, [&] { loop.exit(99); });
        QCOMPARE(loop.exec(), 0);
        QVERIFY(desktop.mainWindow().isVisible()); // closed by the end of the process, not before
    }
};

ORDEL_TEST_MAIN(TestQuitEndsTheLoop)
#include "TestQuitEndsTheLoop.moc"

/*
 * Raises real signals in the test process and checks that QuitSignals turns them into
 * quitRequested emissions carrying the signal number. The object and the spy must exist before the
 * signal is raised.
 */
#include "platform/QuitSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace ordel;

class TestQuitSignals : public QObject {
    Q_OBJECT

private slots:
    void signalsArriveInTheEventLoop_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signalsArriveInTheEventLoop() {
        QFETCH(int, signalNumber);
        QuitSignals quitSignals;
        QSignalSpy spy(&quitSignals, &QuitSignals::quitRequested);
        ::raise(signalNumber); // would end the test process without the handler
        // Turns the event loop until the emission arrives, because it need not happen inside
        // raise().
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), signalNumber);
    }

    void twoSignalsBeforeTheLoopRunsAreBothDelivered() {
        QuitSignals quitSignals;
        QSignalSpy spy(&quitSignals, &QuitSignals::quitRequested);
        ::raise(SIGTERM);
        ::raise(SIGTERM);
        // Equal signals must not merge into one emission.
        QTRY_COMPARE(spy.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "TestQuitSignals.moc"

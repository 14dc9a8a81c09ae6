// Work off the UI thread where only the latest request counts.
#include "TestMain.h"
#include "ui/compare/LatestTask.h"

#include <QTest>

#include <atomic>

using namespace ordel;

// Starts work on a LatestTask and records in captured locals whether the result callback ran, so
// each case can tell a delivered result from a dropped one. Atomic flags hold the work back until
// the test has replaced it or destroyed its owner. The fixed waits at the end run the event loop,
// giving a wrongly delivered result time to show up.
class TestLatestTask : public QObject {
    Q_OBJECT
private slots:
    void anOlderResultArrivingLateIsDropped() {
        QObject owner;
        LatestTask<int> task(&owner);
        std::atomic<bool> release{false};
        std::atomic<bool> firstStopped{false};
        QList<int> applied;
        task.start([&](std::stop_token stop) {
            while (!release)
                QThread::msleep(1);
            // Read only after release, when the second start has already been made, so it tells
            // whether replacing the work requested its stop.
            firstStopped = stop.stop_requested();
            return 1;
        }, [&](int result) { applied << result; });
        task.start([](std::stop_token) { return 2; }, [&](int result) { applied << result; });
        QTRY_COMPARE(applied, QList<int>{2});
        release = true;
        QTest::qWait(50);
        QCOMPARE(applied, QList<int>{2});
        QVERIFY(firstStopped);
    }

    void nothingArrivesAfterTheOwnerIsGone() {
        std::atomic<bool> release{false};
        bool applied = false;
        {
            QObject owner;
            LatestTask<int> task(&owner);
            task.start([&](std::stop_token) {
                while (!release)
                    QThread::msleep(1);
                return 1;
            }, [&](int) { applied = true; });
        }
        // The work may still be polling this flag, so the flag is declared outside the scope that
        // destroyed task and owner.
        release = true;
        QTest::qWait(50);
        QVERIFY(!applied);
    }

    void aFailedWorkAppliesNothing() {
        QObject owner;
        LatestTask<int> task(&owner);
        bool applied = false;
        task.start([](std::stop_token) -> int { throw std::runtime_error("broken"); }, [&](int) { applied = true; });
        QTest::qWait(50);
        QVERIFY(!applied);
    }

    void cancelDropsTheRunningWork() {
        QObject owner;
        LatestTask<int> task(&owner);
        bool applied = false;
        task.start([](std::stop_token) { return 1; }, [&](int) { applied = true; });
        task.cancel();
        QTest::qWait(50);
        QVERIFY(!applied);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestLatestTask)
#include "TestLatestTask.moc"

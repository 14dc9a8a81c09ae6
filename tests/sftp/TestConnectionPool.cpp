// Lending sessions: idle ones last-in first-out, waiters first-in first-out, cancellation.
#include "sftp/SFTPConnectionPool.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace ordel;

// Checks in which order ConnectionPool hands out sessions and that a session is never lent twice
// or lost. Plain ints stand for sessions, so the number received tells which one was lent. Where
// threads block in acquire, the test first polls waitingCount until they are queued, and only then
// releases or stops; otherwise the outcome would hang on thread timing.
class TestConnectionPool : public QObject {
    Q_OBJECT

private slots:
    void idleSessionsGoOutLastInFirstOut() {
        ConnectionPool<int> pool({1, 2, 3});
        QCOMPARE(pool.acquire(), 3);
        QCOMPARE(pool.acquire(), 2);
        pool.release(3);
        // The released 3 lies on top of the untouched 1, so it goes out again first.
        QCOMPARE(pool.acquire(), 3);
        QCOMPARE(pool.acquire(), 1);
        QCOMPARE(pool.idleCount(), std::size_t(0));
    }

    void waitersAreServedInArrivalOrder() {
        ConnectionPool<int> pool({});
        std::vector<int> received(4, 0);
        std::vector<std::jthread> waiters;
        for (int i = 0; i < 4; ++i) {
            waiters.emplace_back([&, i] { received[i] = pool.acquire(); });
            // Arrival order is what is tested: let each waiter reach the queue first.
            QTRY_VERIFY(waitingCount(pool, i + 1));
        }
        for (int session = 1; session <= 4; ++session)
            pool.release(session);
        // Joins the threads, so each has stored its session before the vector is read. Waiter 0
        // must hold session 1, waiter 3 session 4.
        waiters.clear();
        QCOMPARE(received, (std::vector<int>{1, 2, 3, 4}));
        QCOMPARE(pool.idleCount(), std::size_t(0));
    }

    void cancelledWaiterLeavesTheQueue() {
        ConnectionPool<int> pool({});
        std::stop_source stop;
        std::atomic<bool> cancelled = false;
        std::jthread waiter([&] {
            try {
                pool.acquire(stop.get_token());
            } catch (const CancellationError&) {
                cancelled = true;
            }
        });
        QTRY_VERIFY(waitingCount(pool, 1));
        stop.request_stop();
        waiter.join();
        QVERIFY(cancelled);
        pool.release(7); // nobody waits any more: the session is idle
        QCOMPARE(pool.idleCount(), std::size_t(1));
    }

    // Many tasks over a few sessions: never two holders of one session at once.
    void oneHolderPerSession() {
        ConnectionPool<int> pool({0, 1, 2});
        std::atomic<int> holders[3] = {0, 0, 0};
        std::atomic<bool> shared = false;
        {
            std::vector<std::jthread> workers;
            for (int t = 0; t < 8; ++t)
                workers.emplace_back([&] {
                    for (int round = 0; round < 200; ++round) {
                        const int session = pool.acquire();
                        // fetch_add returns the count before the addition, so anything but 0 means
                        // another thread holds this session now. The yield below keeps it held
                        // longer, giving an overlap more chance to show.
                        if (holders[session].fetch_add(1) != 0)
                            shared = true;
                        std::this_thread::yield();
                        holders[session].fetch_sub(1);
                        pool.release(session);
                    }
                });
        }
        // The block above has joined the eight workers, so all three sessions must be back.
        QVERIFY(!shared);
        QCOMPARE(pool.idleCount(), std::size_t(3));
    }

private:
    static bool waitingCount(ConnectionPool<int>& pool, std::size_t count) { return pool.waiterCount() == count; }
};

QTEST_GUILESS_MAIN(TestConnectionPool)
#include "TestConnectionPool.moc"

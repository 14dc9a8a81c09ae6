// Work off the UI thread: only the latest start of a living owner applies, failures arrive as text,
// and work that may never return does not hold up the exit.
#include "ChildProcess.h"
#include "TestMain.h"
#include "kit/BackgroundTask.h"

#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <memory>

using namespace ordel;

namespace {

enum class Ending { superseded, ownerGone, failed, cancelled };

/// Work that blocks until released, reporting whether it was asked to stop.
struct HeldWork {
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> sawStop = std::make_shared<std::atomic<bool>>(false);

    BackgroundTask<int>::Work returning(int value) const {
        return [released = released, sawStop = sawStop, value](std::stop_token stop) {
            while (!*released && !stop.stop_requested())
                QThread::msleep(1);
            *sawStop = stop.stop_requested();
            return value;
        };
    }
};

/// The second process: work that neither returns nor looks at its stop token (as a look-up on a
/// dead network mount), then a quit that ends the application as the program does.
int quitWhileWorkHangs(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QObject owner;
    BackgroundTask<int> task(&owner, WorkPlace::ownThread);
    task.start(
        [](std::stop_token) {
            char byte;
            return int(::read(STDIN_FILENO, &byte, 1)); // the test never writes, nor closes it
        },
        [](Attempt<int>) {});
    QTimer::singleShot(0, &application, [] {
        test::announce("quitting");
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

} // namespace

Q_DECLARE_METATYPE(Ending)

class TestBackgroundTask : public QObject {
    Q_OBJECT
private slots:
    void endings_data() {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QStringList>("applied");
        QTest::addColumn<bool>("firstAskedToStop");
        QTest::newRow("a late result of a superseded start") << Ending::superseded << QStringList{"2"} << true;
        QTest::newRow("a result after the owner is gone") << Ending::ownerGone << QStringList{} << true;
        QTest::newRow("a failure arrives as its text") << Ending::failed << QStringList{"error: broken"} << false;
        QTest::newRow("a cancelled start") << Ending::cancelled << QStringList{} << true;
    }

    void endings() {
        QFETCH(Ending, ending);
        QFETCH(QStringList, applied);
        QFETCH(bool, firstAskedToStop);

        auto results = std::make_shared<QStringList>();
        auto record = [results](Attempt<int> attempt) {
            if (const auto* value = std::get_if<int>(&attempt))
                *results << QString::number(*value);
            else
                *results << QStringLiteral("error: ") + std::get<QString>(attempt);
        };
        HeldWork held;
        auto owner = std::make_unique<QObject>();
        auto task = std::make_unique<BackgroundTask<int>>(owner.get());

        if (ending == Ending::failed) {
            task->start([](std::stop_token) -> int { throw std::runtime_error("broken"); }, record);
            QTRY_VERIFY(!task->isRunning());
        } else {
            task->start(held.returning(1), record);
            if (ending == Ending::superseded) {
                task->start([](std::stop_token) { return 2; }, record);
                QTRY_COMPARE(results->size(), 1);
            } else if (ending == Ending::cancelled) {
                task->cancel();
                QVERIFY(!task->isRunning());
            } else {
                task.reset();
                owner.reset();
            }
            QTRY_VERIFY(*held.sawStop);
        }
        *held.released = true;
        // Every result the work posts is delivered before the results are read.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(*results, applied);
        QCOMPARE(bool(*held.sawStop), firstAskedToStop);
    }

    void workThatNeverReturnsDoesNotHoldTheExit() {
        const auto child = test::startChild(QStringLiteral("quit while work hangs"));
        QVERIFY(test::waitForLine(*child, "quitting", 10000));
        QVERIFY2(child->waitForFinished(5000), "the exit waits for the work");
        QCOMPARE(child->exitCode(), 0);
    }
};

ORDEL_TEST_MAIN_WITH_CHILD(TestBackgroundTask, quitWhileWorkHangs)
#include "TestBackgroundTask.moc"

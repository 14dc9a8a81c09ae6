// The bridge over the real library: one set-up for concurrent first callers, obscuring,
// configuration files, the work queue under blocking load and cancellation of blocked calls.

#include "TestHome.h"

#include "model/Cancellation.h"
#include "providers/LocalProvider.h"
#include "rclone/RcloneBridge.h"
#include "rclone/RcloneError.h"
#include "rclone/RcloneProvider.h"
#include "rclone/RcloneWorkQueue.h"

#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <latch>
#include <thread>

using namespace ordel;

class TestRcloneBridgeCalls : public QObject {
    Q_OBJECT

    test::TestHome home;

private slots:
    void concurrentFirstCallsAllSucceed() {
        // The set-up runs once, whichever caller comes first; the others wait for it.
        std::vector<std::jthread> callers;
        std::atomic<int> succeeded = 0;
        std::latch start(8);
        for (int i = 0; i < 8; ++i)
            callers.emplace_back([&] {
                start.arrive_and_wait();
                const QByteArray output = rcloneCall("core/version", "{}");
                if (QJsonDocument::fromJson(output).object().contains("version"))
                    ++succeeded;
            });
        callers.clear();
        QCOMPARE(succeeded.load(), 8);
    }

    void failedCallsCarryTheirStatus() {
        try {
            rcloneCall("operations/list", R"({"fs":":local:/nonexistent-folder-of-ordel","remote":""})");
            QFAIL("listed");
        } catch (const RcloneError& error) {
            QCOMPARE(error.status, 404);
        }
        QCOMPARE(rcloneRequestObject("no/such/method", {}).status, 404);
    }

    void obscuredSecretsReadBack() {
        const QString obscured = obscureSecret("pa'ss word");
        QVERIFY(!obscured.contains("pa'ss"));
        QProcess reveal;
        reveal.start("rclone", {"reveal", "--", obscured}); // an obscured text may begin with "-"
        QVERIFY(reveal.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(reveal.readAllStandardOutput()).trimmed(), "pa'ss word");
    }

    void configurationFiles() {
        const QString path = home.file("rclone.conf");
        test::writeFile(path, "[nas]\ntype = sftp\nhost = h\n\n[vault]\ntype = crypt\nremote = nas:x\n");
        const RcloneConfig config = readRcloneConfig(path, QString());
        QCOMPARE(config.value("nas").value("host"), "h");
        QCOMPARE(config.value("vault").value("remote"), "nas:x");
        QCOMPARE(config.value("vault").value("type"), "crypt");
    }

    void blockedCallsCannotStarveThePool() {
        // Every call waits until all of them run at once: a pool of fixed size would hang here.
        constexpr int kCalls = 64;
        std::latch allRunning(kCalls);
        std::vector<std::jthread> callers;
        std::atomic<int> finished = 0;
        for (int i = 0; i < kCalls; ++i)
            callers.emplace_back([&] {
                blockingCall([&] { allRunning.arrive_and_wait(); });
                ++finished;
            });
        callers.clear();
        QCOMPARE(finished.load(), kCalls);
    }

    void cancellationInterruptsAndWaits() {
        std::stop_source stop;
        std::atomic<bool> cancelled = false, bodyDone = false;
        std::jthread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop.request_stop();
        });
        blockingCall([&] {
            while (!cancelled)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            bodyDone = true;
        }, stop.get_token(), [&] { cancelled = true; });
        QVERIFY(bodyDone); // the caller waited for the body it interrupted
        QVERIFY_THROWS_EXCEPTION(CancellationError, blockingCall([] {}, stop.get_token()));
    }

    void missingLibraryFailsOnlyRcloneEndpoints() {
        if (qEnvironmentVariableIsSet("ORDEL_RCLONE_MISSING_CHILD")) {
            QVERIFY_THROWS_EXCEPTION(RcloneError, rcloneCall("core/version", "{}"));
            try {
                RcloneProvider::withConnectionString(":local:/")->connect({});
                QFAIL("connected without the library");
            } catch (const RcloneError& error) {
                QVERIFY2(error.message.contains("/nonexistent/libordelrclone.so"), qPrintable(error.message));
            }
            // The other backends do not need it.
            QVERIFY(LocalProvider(home.path(), SymlinkMode::skip, 1).rootExists());
            return;
        }
        // The library is loaded once per process: the missing case runs in a child of its own.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ORDEL_RCLONE_LIBRARY", "/nonexistent/libordelrclone.so");
        environment.insert("ORDEL_RCLONE_MISSING_CHILD", "1");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"missingLibraryFailsOnlyRcloneEndpoints"});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(child.exitCode() == 0, child.readAll().constData());
    }

    void failuresOfTheBodyReachTheCaller() {
        QVERIFY_THROWS_EXCEPTION(RcloneError, blocking<int>([]() -> int { throw RcloneError("x"); }));
        QCOMPARE(blocking<int>([] { return 7; }), 7);
    }
};

QTEST_GUILESS_MAIN(TestRcloneBridgeCalls)
#include "TestRcloneBridgeCalls.moc"

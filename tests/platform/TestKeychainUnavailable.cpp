// Without a reachable Secret Service every keychain call fails clearly; nothing falls back.
#include "model/LogStream.h"
#include "platform/Keychain.h"

#include <QTest>

#include <chrono>

using namespace ordel;

// Points the session bus at an address that does not exist, then checks how the keychain calls
// behave: saving and reading throw KeychainError, deleting returns without an exception.
// initTestCase runs first, so the environment is set before a test function touches the keychain.
// The log stream is shared across the process, so entries outlive the test that caused them.
class TestKeychainUnavailable : public QObject {
    Q_OBJECT

    const KeychainQuery query_ = KeychainQuery::genericPassword("com.velmora.ordel.rclone", "account");

private slots:
    void initTestCase() {
        // This process never reaches a session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ordel-test-bus");
        qunsetenv("DISPLAY");
    }

    void saveFailsWithAClearError() {
        try {
            saveKeychainItem(query_, "secret");
            QFAIL("saved without a Secret Service");
        } catch (const KeychainError& error) {
            QCOMPARE(error.status(), kKeychainNotAvailable);
            QVERIFY2(error.description().contains(QStringLiteral("Secret Service")), qPrintable(error.description()));
        }
    }

    void readFailsAndLogsWhere() {
        // Empties the shared stream of earlier entries, so that the next one taken comes from the
        // read below and the final check can prove it logged exactly once.
        while (LogStream::shared().next(std::chrono::milliseconds(0))) {
        }
        QVERIFY_THROWS_EXCEPTION(KeychainError, readKeychainItem(query_));
        const std::optional<LogEntry> entry = LogStream::shared().next(std::chrono::milliseconds(0));
        QVERIFY(entry);
        QCOMPARE(entry->message, QStringLiteral("Keychain read failed (access group): -25291"));
        QCOMPARE(entry->category, QStringLiteral("Keychain"));
        QVERIFY(!LogStream::shared().next(std::chrono::milliseconds(0)));
    }

    void deleteStaysSilent() {
        // An exception escaping from here would fail the test, so the bare call is the whole
        // check.
        deleteKeychainItem(query_);
    }
};

QTEST_GUILESS_MAIN(TestKeychainUnavailable)
#include "TestKeychainUnavailable.moc"

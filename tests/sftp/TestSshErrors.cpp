/*
 * Builds errors and inputs by hand and checks what the SSH helpers make of them: the cause a
 * failed connection is given, the wording shown for it, and the results of the parsing, address
 * and key-order helpers. The classification rows carry functions that throw, so the classifier
 * meets each error as a caught std::exception with its concrete type intact. The reachability
 * check talks to a listener on loopback. The tests that read the log share one capture, which
 * drainLog() empties, so what is left from earlier has to be drained before lines are counted.
 */
#include "LogCapture.h"
#include "SshServer.h"

#include "providers/ProviderErrors.h"
#include "sftp/HostKeyTrust.h"
#include "sftp/LocalNetworkPermission.h"
#include "sftp/SFTPProviderError.h"
#include "sftp/SSHConnectionError.h"
#include "sftp/SshConnect.h"
#include "sftp/SshErrors.h"
#include "sftp/TcpConnect.h"

#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <functional>
#include <netinet/in.h>

using namespace ordel;
using namespace ordel::test;

using Kind = SSHConnectionCause::Kind;
using Thrower = std::function<void()>;
// QTest passes column values through the meta-type system, so both types used as columns are
// declared to it.
Q_DECLARE_METATYPE(Thrower)
Q_DECLARE_METATYPE(std::optional<SSHConnectionCause>)

namespace {

// Builds the error of a host whose lookup worked but whose addresses failed, one failure per errno
// in the given order. The rows use that order to show that it does not affect the result.
TcpConnectError failedAddresses(std::initializer_list<int> errors) {
    QList<TcpConnectError::AddressFailure> failures;
    for (const int error : errors)
        failures.append({QStringLiteral("192.0.2.1:22"), error});
    return TcpConnectError("nas.local", 22, std::nullopt, failures);
}

} // namespace

/// Connection-error classification, error texts, blank splitting and the local-network probe.
class TestSshErrors : public QObject {
    Q_OBJECT

private slots:
    void classify_data();
    void classify();
    void descriptions();
    void providerErrorTexts();
    void splitOnBlanks_data();
    void splitOnBlanks();
    void hostKeyErrorRecognised();
    void triggerTargets_data();
    void triggerTargets();
    void triggerLogsOneLine();
    void localNetworkCheck();
    void hostKeyPreferenceOrder();
};

void TestSshErrors::classify_data() {
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<std::optional<SSHConnectionCause>>("expected");
    const auto cause = [](Kind kind) { return std::optional(SSHConnectionCause::of(kind)); };
    // The generic parameter keeps the concrete error type. Taken as a base class, the error would
    // be sliced and thrown as that base.
    const auto raise = [](auto error) { return Thrower([error] { throw error; }); };
    // Among several addresses the most telling failure wins, not the first or last: refused before
    // timed out, timed out before unreachable.
    QTest::newRow("refused beats timed out") << raise(failedAddresses({ETIMEDOUT, ECONNREFUSED})) << cause(Kind::refused);
    QTest::newRow("refused first") << raise(failedAddresses({ECONNREFUSED, ETIMEDOUT})) << cause(Kind::refused);
    QTest::newRow("timed out beats unreachable") << raise(failedAddresses({EHOSTUNREACH, ETIMEDOUT})) << cause(Kind::timeout);
    QTest::newRow("network unreachable") << raise(failedAddresses({ENETUNREACH})) << cause(Kind::unreachable);
    // An errno without a kind of its own becomes "other" and keeps the system's text.
    QTest::newRow("reset is other") << raise(failedAddresses({ECONNRESET}))
                                    << std::optional(SSHConnectionCause::other(systemErrorText(ECONNRESET)));
    QTest::newRow("lookup failed") << raise(TcpConnectError("nas.local", 22, QString("Name or service not known"), {}))
                                   << cause(Kind::unknownHost);
    // Neither a lookup error nor a failed address: the error's own description is all there is to
    // report.
    const TcpConnectError empty("nas.local", 22, std::nullopt, {});
    QTest::newRow("nothing tried") << raise(empty) << std::optional(SSHConnectionCause::other(empty.description()));
    QTest::newRow("handshake timed out") << raise(ConnectTimeoutError("nas.local")) << cause(Kind::timeout);
    QTest::newRow("bare refused") << raise(PosixError(ECONNREFUSED)) << cause(Kind::refused);
    // From here on the failures are not about reaching the host, so the classifier must return
    // nothing for them.
    QTest::newRow("protocol error") << raise(SSHSessionError("handshake", -13, "bad")) << std::optional<SSHConnectionCause>();
    QTest::newRow("login refused") << raise(SSHAuthenticationRefusedError("user")) << std::optional<SSHConnectionCause>();
    QTest::newRow("host key") << raise(HostKeyError(HostKeyError::Kind::rejected, "nas.local")) << std::optional<SSHConnectionCause>();
}

void TestSshErrors::classify() {
    QFETCH(Thrower, thrower);
    QFETCH(std::optional<SSHConnectionCause>, expected);
    try {
        thrower();
    } catch (const std::exception& error) {
        const auto classified = classifyConnectionError(error, "nas.local", 2222);
        // Presence is compared first: the check returns on a mismatch, so the expected value is
        // dereferenced only when there is one.
        QCOMPARE(classified.has_value(), expected.has_value());
        if (classified) {
            QCOMPARE(classified->cause, *expected);
            QCOMPARE(classified->host, QString("nas.local"));
            // The TcpConnectErrors were built with port 22, so 2222 can only come from the
            // argument.
            QCOMPARE(classified->port, 2222);
        }
    }
}

void TestSshErrors::descriptions() {
    const auto text = [](SSHConnectionCause cause) { return SSHConnectionError("nas.local", 2222, cause).description(); };
    QVERIFY(text(SSHConnectionCause::of(Kind::refused)).contains("2222"));
    // Only a refusal is about the port. The other causes concern the host, and their texts must
    // not mention it.
    for (const Kind kind : {Kind::unreachable, Kind::localNetworkDenied, Kind::timeout, Kind::unknownHost}) {
        QVERIFY(text(SSHConnectionCause::of(kind)).contains("nas.local"));
        QVERIFY(!text(SSHConnectionCause::of(kind)).contains("2222"));
    }
    const QString other = text(SSHConnectionCause::other("boom"));
    QVERIFY(other.indexOf("nas.local") < other.indexOf("boom"));
    QVERIFY(!other.contains("error.ssh"));
}

void TestSshErrors::providerErrorTexts() {
    QCOMPARE(SFTPProviderError::authenticationFailed("No authentication methods available").description(),
             QString("Authentication failed: No authentication methods available"));
    QCOMPARE(SFTPProviderError::keyFileNotFound("/k").description(), QString("Key file not found: /k"));
    QCOMPARE(SFTPProviderError::unsupportedKeyType("x").description(), QString("Unsupported key type: x"));
    QCOMPARE(SFTPProviderError::unsupportedOperation("y").description(), QString("Unsupported operation: y"));
    QCOMPARE(SFTPProviderError::notConnected().description(), QString("SFTP not connected"));
    QCOMPARE(SFTPProviderError::incompleteScan().description(), QString("Remote listing was cut short"));
}

void TestSshErrors::splitOnBlanks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxSplits"); ///< -1: no limit
    QTest::addColumn<bool>("dropEmpty");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("blanks and a tab") << "one  two\tthree" << -1 << true << QStringList{"one", "two", "three"};
    QTest::newRow("blanks only") << "   " << -1 << true << QStringList();
    QTest::newRow("empty pieces kept") << "a  b" << -1 << false << QStringList{"a", "", "b"};
    // The split uses up the first blank only. The second stays at the front of the rest, where
    // further blanks are no longer split at.
    QTest::newRow("one split, rest kept whole") << "hash  name with blanks" << 1 << true << QStringList{"hash", " name with blanks"};
}

void TestSshErrors::splitOnBlanks() {
    QFETCH(QString, text);
    QFETCH(int, maxSplits);
    QFETCH(bool, dropEmpty);
    QFETCH(QStringList, pieces);
    // Inside the class the plain name means the test slot, so the function needs its namespace.
    QCOMPARE(ordel::splitOnBlanks(text, maxSplits < 0 ? std::nullopt : std::optional(maxSplits), dropEmpty), pieces);
}

void TestSshErrors::hostKeyErrorRecognised() {
    QVERIFY(isHostKeyError(HostKeyError(HostKeyError::Kind::revoked, "h")));
    // The error is also recognised by its text, for when only the message of the original has
    // survived in another type.
    QVERIFY(isHostKeyError(Error("handshake failed: HostKeyError.rejected(host: h)")));
    QVERIFY(!isHostKeyError(Error("handshake failed")));
    QVERIFY(!isHostKeyError(SSHConnectionError("h", 22, SSHConnectionCause::of(Kind::refused))));
}

void TestSshErrors::triggerTargets_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("target"); ///< empty: skipped
    QTest::newRow("first host of the subnet") << "192.168.1.10" << "255.255.255.0" << "192.168.1.1";
    QTest::newRow("own address is the first") << "192.168.1.1" << "255.255.255.0" << "192.168.1.2";
    // A mask of all ones leaves no other host in the subnet to address.
    QTest::newRow("single address") << "10.0.0.5" << "255.255.255.255" << "";
    QTest::newRow("link-local") << "169.254.3.4" << "255.255.0.0" << "";
}

void TestSshErrors::triggerTargets() {
    QFETCH(QString, address);
    QFETCH(QString, netmask);
    QFETCH(QString, target);
    const auto toNumber = [](const QString& text) {
        in_addr value{};
        ::inet_pton(AF_INET, text.toLatin1().constData(), &value);
        // Host byte order makes the address an ordinary number, in which the next host is one
        // higher.
        return ntohl(value.s_addr);
    };
    const auto result = localNetworkTriggerTarget(toNumber(address), toNumber(netmask));
    QCOMPARE(result.has_value(), !target.isEmpty());
    if (result)
        QCOMPARE(*result, toNumber(target));
}

void TestSshErrors::triggerLogsOneLine() {
    drainLog();
    triggerLocalNetworkPrompt();
    const QStringList lines = drainLog();
    // Exactly one line is expected, so the log was drained before the call.
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith("App: Local Network trigger: "));
}

void TestSshErrors::localNetworkCheck() {
    using Outcome = LocalNetworkPermission::Outcome;
    int closedPort = 0;
    {
        SilentListener listener;
        QCOMPARE(LocalNetworkPermission::check("127.0.0.1", listener.port(), std::chrono::seconds(2)), Outcome::reachable);
        // The port is kept beyond the block, whose end destroys the listener. The next check then
        // meets a port that was just released and on which this test no longer listens.
        closedPort = listener.port();
    }
    QCOMPARE(LocalNetworkPermission::check("127.0.0.1", closedPort, std::chrono::seconds(2)), Outcome::unreachable);
    std::stop_source stopped;
    stopped.request_stop();
    // A stop requested before the call gives an outcome, not an exception.
    QCOMPARE(LocalNetworkPermission::check("127.0.0.1", closedPort, std::chrono::seconds(2), stopped.get_token()),
             Outcome::unreachable);
    // The log was not drained in between, so it covers all the checks above. The list's contains()
    // matches whole lines, not parts of them.
    QVERIFY(drainLog().contains("SFTPProvider: 127.0.0.1 check: ready"));
}

// Known types move to the front and the others follow in their default order, without repeating
// any. "ssh-dss" is not in the default list and is dropped, not added.
void TestSshErrors::hostKeyPreferenceOrder() {
    QCOMPARE(hostKeyPreference({}), QString("ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,ssh-rsa"));
    QCOMPARE(hostKeyPreference({"ecdsa-sha2-nistp384", "ssh-dss"}),
             QString("ecdsa-sha2-nistp384,ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp521,ssh-rsa"));
}

QTEST_GUILESS_MAIN(TestSshErrors)
#include "TestSshErrors.moc"

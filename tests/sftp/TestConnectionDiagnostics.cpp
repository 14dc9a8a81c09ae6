// The connection test of the endpoint sheet and the connection-limit probe, against real sshd.
#include "LogCapture.h"
#include "SftpFixture.h"

#include "model/Texts.h"
#include "app/RcloneConnectionTest.h"
#include "app/SftpConnectionTest.h"
#include "rclone/RcloneRemoteParameters.h"
#include "sftp/HostKeyTrust.h"
#include "sftp/KeychainPassword.h"
#include "sftp/SFTPProvider.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <future>
#include <thread>

using namespace ordel;
using namespace ordel::test;

namespace {

/// A loopback TCP relay to sshd that serves the first `limit` connections and closes every
/// later one at once: a server that holds only so many connections (fault injection).
class LimitedRelay {
public:
    // The zero-filled address has port 0, so the system picks a free port and getsockname reads it
    // back into port_. Clients can connect as soon as the constructor returns, even before the
    // acceptor thread first polls, because listen already queues them.
    LimitedRelay(int targetPort, int limit) : targetPort_(targetPort), limit_(limit) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 64);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::jthread([this](std::stop_token stop) { acceptLoop(stop); });
    }
    // The acceptor is joined first because it appends to relays_; only then can the vector be
    // walked without a lock.
    ~LimitedRelay() {
        acceptor_.request_stop();
        acceptor_.join();
        for (auto& relay : relays_)
            relay.request_stop();
        // Clearing joins each relay thread. The stop was asked of all of them beforehand, so they
        // wind down side by side, idle ones within one 50 ms poll, instead of one after another.
        relays_.clear();
        ::close(listener_);
    }

    int port() const { return port_; }
    // Connections being relayed right now. A pump lowers the count only after closing both its
    // sockets, on its own thread, so tests wait for a lower value with QTRY_COMPARE.
    int open() const { return open_; }

private:
    void acceptLoop(std::stop_token stop) {
        while (!stop.stop_requested()) {
            pollfd waiting{listener_, POLLIN, 0};
            // Waiting in poll with a timeout lets the loop see a stop within about 50 ms; a bare
            // accept would block until the next client came.
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            // Counts every connection ever accepted, not those still open, so a closed connection
            // never gives its place back. With a limit of 3 the first three see 0, 1 and 2 and are
            // relayed; the fourth sees 3 and is closed, even if the others have ended.
            if (accepted_++ >= limit_) {
                ::close(client);
                continue;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(quint16(targetPort_));
            ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // Raised before the pump thread exists, and so before any byte passes: a client that
            // has finished its login is already counted, and the pump's decrement cannot come
            // first.
            ++open_;
            relays_.emplace_back([this, client, server](std::stop_token relayStop) { pump(client, server, relayStop); });
        }
    }
    // Copies bytes both ways between the client and sshd on one thread and owns both sockets,
    // which it closes on leaving.
    void pump(int a, int b, std::stop_token stop) {
        char buffer[65536];
        pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        while (!stop.stop_requested()) {
            if (::poll(ends, 2, 50) <= 0)
                continue;
            bool closed = false;
            // Index 1 - i is the opposite end: what end 0 sends goes to end 1 and the reverse. End
            // of stream, an error or a short write at either end finishes the whole pair, so a
            // connection dropped by the client also disappears at sshd.
            for (int i = 0; i < 2 && !closed; ++i) {
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
                closed = got <= 0 || ::write(ends[1 - i].fd, buffer, size_t(got)) != got;
            }
            if (closed)
                break;
        }
        ::close(a);
        ::close(b);
        --open_;
    }

    int targetPort_;
    int limit_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_ = 0;
    std::atomic<int> open_ = 0;
    // Needs no lock: the acceptor thread alone appends while it runs, and the destructor touches
    // it after joining that thread. Pumps that have finished keep their entry until then.
    std::vector<std::jthread> relays_;
    std::jthread acceptor_;
};

enum class Tested { sftpSide, rcloneRemote, rcloneSide };

/// An rclone remote of the sftp kind on `port` of this machine, its parameters in the keychain.
RcloneRemote storedSftpRemote(int port) {
    const RcloneRemote remote{QUuid::createUuid(), QStringLiteral("silent"), QStringLiteral("sftp")};
    // The remote carries no password or key, just enough to reach the port.
    saveRemoteParameters({{"host", "127.0.0.1"}, {"port", QString::number(port)}, {"user", "backup"}}, remote);
    return remote;
}

/// The connection test of `tested` against the server on `port`, logging in with `key`, until `stop`.
ConnectionTestOutcome runConnectionTest(Tested tested, int port, const QString& key, std::stop_token stop) {
    Endpoint side;
    side.type = EndpointType::sftp;
    side.sftpHost = QStringLiteral("127.0.0.1");
    side.sftpPort = port;
    side.sftpUsername = QStringLiteral("backup");
    side.sftpAuthMethod = SFTPAuth::keyFile(key);
    const RcloneRemote remote = storedSftpRemote(port);
    switch (tested) {
    case Tested::sftpSide: return testSFTPConnection(side, stop);
    case Tested::rcloneRemote: return testRcloneRemote(remote, loadRemoteParameters(remote), {}, stop).outcome;
    case Tested::rcloneSide: return testRcloneEndpoint(remote.name, {}, {remote}, stop);
    }
    // Reached only with a value outside the enum, since each named case returns.
    return {};
}

} // namespace

// Lets the enum travel in a QVariant, which the test's data column needs.
Q_DECLARE_METATYPE(Tested)

class TestConnectionDiagnostics : public QObject {
    Q_OBJECT

    std::unique_ptr<SftpFixture> fixture;

    /// The relay's port is another host identity for known_hosts: the server's key is recorded
    /// for it beside the server's own port.
    void trustRelay(const LimitedRelay& relay) const {
        QByteArray lines;
        for (const int port : {relay.port(), fixture->server().port()})
            lines += ("[127.0.0.1]:" + QString::number(port) + " " + fixture->server().hostPublicKey("ssh-ed25519") + "\n")
                         .toUtf8();
        writeFile(QDir::homePath() + "/.ssh/known_hosts", lines);
    }

private slots:
    void initTestCase() {
        // Made here rather than in a constructor so that a server that did not start fails
        // initTestCase, and Qt Test then skips the test functions instead of failing each of them.
        fixture = std::make_unique<SftpFixture>();
        QVERIFY2(fixture->isRunning(), qPrintable(fixture->server().errorText()));
    }
    void cleanupTestCase() { fixture.reset(); }

    // The plain success comes first and shows that server, key and host key are in order; each
    // later case then changes one thing, so its outcome can be put down to that change.
    void testOutcomes() {
        QCOMPARE(testSFTPConnection(fixture->endpoint(), {}), ConnectionTestOutcome::success());
        QCOMPARE(testSFTPConnection(fixture->endpoint(fixture->path("absent")), {}), ConnectionTestOutcome::folderMissing());

        Endpoint wrongKey = fixture->endpoint();
        const QString otherKey = QDir::homePath() + "/other_key";
        // A valid key that is never added to the server's authorized keys, so the login itself is
        // refused, not the reading of the file.
        QVERIFY(generateSshKey(otherKey, "ed25519"));
        wrongKey.sftpAuthMethod = SFTPAuth::keyFile(otherKey);
        QCOMPARE(testSFTPConnection(wrongKey, {}), ConnectionTestOutcome::failed(localized("sftp.test.auth")));

        Endpoint noAgent = fixture->endpoint();
        noAgent.sftpAuthMethod = SFTPAuth::agent();
        // Without this, an agent running on the developer's machine could be asked. The variable
        // stays unset for the rest of the process.
        qunsetenv("SSH_AUTH_SOCK");
        QCOMPARE(testSFTPConnection(noAgent, {}), ConnectionTestOutcome::failed(localized("sftp.test.auth")));
    }

    // Through a relay the server has a host identity of its own ([127.0.0.1]:port) that no
    // earlier connect of this process has accepted.
    void refusedHostKey() {
        LimitedRelay relay(fixture->server().port(), 100);
        // This refusing prompter stays installed after the test, until aStopEndsTheProbe sets its
        // own; tests in between that go through a relay record its key first.
        HostKeyTrust::shared().setPrompter(std::make_shared<ScriptedHostKeyPrompter>(false));
        Endpoint endpoint = fixture->endpoint();
        endpoint.sftpPort = relay.port();
        QCOMPARE(testSFTPConnection(endpoint, {}),
                 ConnectionTestOutcome::failed(HostKeyError(HostKeyError::Kind::rejected, "127.0.0.1").description()));
        // A refused key ends the probe at its first connection.
        QCOMPARE(SFTPProvider::detectMaxConcurrency("127.0.0.1", relay.port(), fixture->server().loginUser(),
                                                    SFTPAuth::keyFile(fixture->keyPath()), 5),
                 1);
        // The relay notices the closed sockets on its own threads, a little after the calls
        // return.
        QTRY_COMPARE(relay.open(), 0);
    }

    void probeFindsTheLimitAndClosesEverything() {
        LimitedRelay relay(fixture->server().port(), 3);
        trustRelay(relay);
        const SFTPAuth key = SFTPAuth::keyFile(fixture->keyPath());
        // Asked for up to 20, the probe gets three connections through and has the fourth closed,
        // so it answers 3. The relay never frees a place, so this also shows that no connection
        // was wasted on the way.
        QCOMPARE(SFTPProvider::detectMaxConcurrency("127.0.0.1", relay.port(), fixture->server().loginUser(), key, 20), 3);
        QTRY_COMPARE(relay.open(), 0);
        // The answer never drops below one here: neither a maximum of 0 nor a key file that does
        // not exist gives 0.
        QCOMPARE(SFTPProvider::detectMaxConcurrency("127.0.0.1", fixture->server().port(), fixture->server().loginUser(),
                                                    key, 0),
                 1);
        QCOMPARE(SFTPProvider::detectMaxConcurrency("127.0.0.1", fixture->server().port(), fixture->server().loginUser(),
                                                    SFTPAuth::keyFile(QDir::homePath() + "/no-such-key"), 4),
                 1);
    }

    // A stop ends the probe in the middle of a connection, opens nothing more and closes what it held.
    void aStopEndsTheProbe() {
        StallingSftp stalling(2);
        SshServer server(stalling.config());
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        server.setAuthorizedKeys({publicKeyLine(fixture->keyPath())});
        // This second sshd is not in known_hosts, so its host key has to be accepted by the
        // prompter.
        HostKeyTrust::shared().setPrompter(std::make_shared<ScriptedHostKeyPrompter>(true));
        std::stop_source stop;
        // The probe blocks, so it runs on another thread and borrows the locals by reference. The
        // future is declared after them and its destructor waits for the thread, so they outlive
        // the probe even when a check below returns early.
        auto probe = std::async(std::launch::async, [&] {
            return SFTPProvider::detectMaxConcurrency("127.0.0.1", server.port(), server.loginUser(),
                                                      SFTPAuth::keyFile(fixture->keyPath()), 20, stop.get_token());
        });
        // Waits until the third session has begun, so that the stop falls in the middle of it. The
        // two before it are complete, which is why the probe answers 2.
        QTRY_COMPARE(stalling.started(), 3);
        stop.request_stop();
        QTRY_VERIFY(probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(probe.get(), 2);
        QTRY_COMPARE(stalling.running(), 0);
        QCOMPARE(stalling.started(), 3);
        HostKeyTrust::shared().setPrompter(nullptr);
        trustServerHostKey(fixture->server());
    }

    // A server that takes the connection and never greets keeps a test waiting for its own
    // timeout (30 s) unless a stop ends it: every connection test takes one.
    void aStopEndsEveryConnectionTest_data() {
        QTest::addColumn<Tested>("tested");
        QTest::newRow("SFTP side") << Tested::sftpSide;
        QTest::newRow("rclone remote in its editor") << Tested::rcloneRemote;
        QTest::newRow("side on an rclone remote") << Tested::rcloneSide;
    }
    void aStopEndsEveryConnectionTest() {
        QFETCH(Tested, tested);
        SilentListener server;
        std::stop_source stop;
        auto test = std::async(std::launch::async, [&] {
            return runConnectionTest(tested, server.port(), fixture->keyPath(), stop.get_token());
        });
        // Stopping before the server is reached would test only a stop that came before the
        // connection.
        QTRY_VERIFY(server.hasBeenReached());
        stop.request_stop();
        // QTRY_VERIFY gives up after 5 s by default, well before the 30 s timeout, so passing
        // shows that the stop ended the test.
        QTRY_VERIFY(test.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(test.get().kind, ConnectionTestOutcome::Kind::failed);
    }

    void keychainPassword() {
        const SshServer& server = fixture->server();
        // Empties the stream so that the message looked for below can only come from the probe
        // that follows.
        drainLog();
        QCOMPARE(SFTPProvider::detectMaxConcurrency("127.0.0.1", server.port(), server.loginUser(), SFTPAuth::keychain(), 3), 1);
        QVERIFY(drainLog().contains("SFTPProvider: SFTP detect: no auth methods available"));
        Endpoint endpoint = fixture->endpoint();
        endpoint.sftpAuthMethod = SFTPAuth::keychain();
        QCOMPARE(testSFTPConnection(endpoint, {}), ConnectionTestOutcome::failed(localized("sftp.test.auth")));
        if (server.loginPassword().isEmpty())
            QSKIP("password logins need the unprivileged login user of a root run");
        // The item is found again by host, port and user together, so these must be the same three
        // values the endpoint logs in with.
        saveKeychainItem(sftpPasswordKeychainQuery("127.0.0.1", server.port(), server.loginUser()),
                         server.loginPassword().toUtf8());
        QCOMPARE(testSFTPConnection(endpoint, {}), ConnectionTestOutcome::success());
        QCOMPARE(SFTPProvider::detectMaxConcurrency("127.0.0.1", server.port(), server.loginUser(), SFTPAuth::keychain(), 2), 2);
    }

    // A transfer pool stops where the server stops taking connections, and nothing stays open.
    void scanPoolStopsAtTheServerLimit() {
        LimitedRelay relay(fixture->server().port(), 4); // one of the four for the replaced connection
        trustRelay(relay);
        fixture->write("tree/a/b/c.txt", "x");
        Endpoint endpoint = fixture->endpoint(fixture->path("tree"));
        endpoint.sftpPort = relay.port();
        {
            SFTPProvider provider(endpoint, SymlinkMode::skip, 10);
            provider.connect({});
            // Can be compared at once, as the relay counts a connection before passing on its
            // first byte.
            QCOMPARE(relay.open(), 1);
            provider.connect({}); // the connection it replaces is closed
            QTRY_COMPARE(relay.open(), 1);
            provider.prepareTransfers(8);
            // Of the relay's four places the first connect used one and the replacement another,
            // leaving two for the pool. Those two and the provider's own connection make 3,
            // although 8 were asked for.
            QCOMPARE(provider.transferSessionCount(), 3);
            provider.disconnect();
            // Checked while the provider still exists, so it is disconnect that closes the
            // connections and not the destructor.
            QTRY_COMPARE(relay.open(), 0);
        }
        trustServerHostKey(fixture->server());
    }

    // A pool dropped while its connections still log in leaves none of them open.
    void transferPoolDroppedWhileGrowing() {
        // A limit of 100 is far above the ten transfers, so the relay refuses nothing and only the
        // disconnect can cut the pool short.
        LimitedRelay relay(fixture->server().port(), 100);
        trustRelay(relay);
        Endpoint endpoint = fixture->endpoint();
        endpoint.sftpPort = relay.port();
        {
            SFTPProvider provider(endpoint, SymlinkMode::skip, 1);
            provider.connect({});
            provider.prepareTransfers(10);
            provider.disconnect();
            QCOMPARE(provider.transferSessionCount(), 0);
            // Logins still under way at the disconnect may reach the relay late; they too have to
            // be closed for the count to settle at 0.
            QTRY_COMPARE(relay.open(), 0);
        }
        trustServerHostKey(fixture->server());
    }
};

QTEST_GUILESS_MAIN(TestConnectionDiagnostics)
#include "TestConnectionDiagnostics.moc"

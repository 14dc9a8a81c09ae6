/*
 * Runs SSHAgentClient and the key helpers built on it against the agent's wire protocol. Most
 * tests start a ScriptedAgent, which serves a Unix socket on its own thread, point the client at
 * the same path, and compare the client's result and, in several tests, the raw requests the agent
 * recorded. The small frame helpers compose the answers, so broken ones are built the same way as
 * valid ones. The last test signs through an SshAgent with generated keys instead. Many tests
 * reuse one socket path, so an agent must be destroyed before the next one binds there.
 */
#include "SshAgent.h"
#include "SshKeys.h"

#include "sftp/SSHAgentClient.h"
#include "sftp/SSHAgentKeys.h"
#include "sftp/SshWire.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

namespace {

/// A fake agent for fault injection: answers each request with scripted raw bytes (length
/// prefix included, so broken frames can be sent) and records what it received.
class ScriptedAgent {
public:
    using Script = std::function<QByteArray(const QByteArray& request)>;

    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns: the kernel queues the connection until serve() accepts it. A
    // socket file left at the path would make bind fail, hence the unlink first.
    ScriptedAgent(const QString& socketPath, Script script) : script_(std::move(script)), path_(socketPath.toUtf8()) {
        ::unlink(path_.constData());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = socketPath.toUtf8();
        // The zeroed address supplies the terminating NUL, so the path may have at most 107 bytes.
        std::copy(path.begin(), path.end(), address.sun_path);
        bound_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 8) == 0;
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag ends serve(), also while it holds a connection open for "HANG",
    // and the listener is closed only after the join because the thread still polls it.
    ~ScriptedAgent() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
        ::unlink(path_.constData());
    }
    bool isListening() const { return bound_; }
    // Returns a copy under the lock, as the serving thread may be appending. A request is recorded
    // before its answer is sent, so a client that has its answer finds its request here.
    QList<QByteArray> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd entry{listener_, POLLIN, 0};
            // The 20 ms limit lets the loop notice stopping_ when no client comes; a blocking
            // accept would keep the destructor waiting in join.
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            const QByteArray request = readFrame(client);
            {
                std::lock_guard lock(mutex_);
                requests_.append(request);
            }
            // An empty answer sends nothing, so the client sees the connection close after its
            // request was read.
            const QByteArray answer = script_(request);
            // "HANG" is a marker and not sent: the connection stays open without an answer until
            // the agent is destroyed. Connections are served one at a time, so no other client is
            // answered meanwhile.
            if (answer == "HANG") {
                while (!stopping_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else {
                ::send(client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }
    static QByteArray readFrame(int client) {
        QByteArray bytes;
        char buffer[65536];
        // A frame is complete at 4 bytes plus the length those bytes hold: a prefix of 1 ends the
        // loop at 5 bytes. The size test comes first because the length can only be read once 4
        // bytes are there. If the client closes early, the partial bytes are returned.
        while (bytes.size() < 4 || bytes.size() < 4 + qsizetype(*SshWireReader(bytes).readUInt32())) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            bytes.append(buffer, n);
        }
        return bytes;
    }

    Script script_;
    QByteArray path_;
    int listener_ = -1;
    bool bound_ = false;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
};

// An agent message is framed just like a wire string, a 4-byte big-endian length and then the
// bytes, so string() does both.
QByteArray frame(const QByteArray& message) { return SshWireWriter().string(message).bytes(); }

QByteArray identity(const QByteArray& blob, const QByteArray& comment) { return SshWireWriter().string(blob).string(comment).bytes(); }

// The count is passed apart from the entries so that a test can announce more or fewer keys than
// it sends.
QByteArray identitiesAnswer(std::uint32_t count, const QByteArray& entries) {
    return frame(SshWireWriter().byte(12).uint32(count).raw(entries).bytes());
}

// A key blob opens with its type as a wire string. The rest is added raw and need not be real key
// material.
QByteArray blobOf(const char* type, const QByteArray& rest) { return SshWireWriter().string(type).raw(rest).bytes(); }

QByteArray ed25519Blob(int keyLength = 32) { return blobOf("ssh-ed25519", SshWireWriter().string(QByteArray(keyLength, 'k')).bytes()); }

} // namespace

class TestSshAgentClient : public QObject {
    Q_OBJECT

private slots:
    void listIdentities_data();
    void listIdentities();
    void answerLengths_data();
    void answerLengths();
    void socketPathLength();
    void silentAgentTimesOut();
    void vanishedAgentDoesNotEndTheProcess();
    void usableKeysInOrder();
    void signing_data();
    void signing();
    void realAgentSignsConcurrently();

private:
    QString socketPath() const { return dir_.filePath("agent.sock"); }
    QTemporaryDir dir_;
};

void TestSshAgentClient::listIdentities_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("comments");
    QTest::addColumn<QStringList>("keyTypes");
    const QByteArray first = identity(ed25519Blob(), "first");
    const QByteArray second = identity(blobOf("ssh-rsa", "payload"), "second");
    QTest::newRow("two keys") << identitiesAnswer(2, first + second) << QStringList{"first", "second"} << QStringList{"ssh-ed25519", "ssh-rsa"};
    QTest::newRow("failure message") << frame(QByteArray(1, 5)) << QStringList() << QStringList();
    // A list that ends early still yields the keys that were complete.
    QTest::newRow("three announced, two complete") << identitiesAnswer(3, first + second) << QStringList{"first", "second"} << QStringList{"ssh-ed25519", "ssh-rsa"};
    // A comment that is not valid UTF-8 costs only its own key; the one before it is kept.
    QTest::newRow("second comment not UTF-8") << identitiesAnswer(2, first + identity(ed25519Blob(), "\xff\xfe")) << QStringList{"first"} << QStringList{"ssh-ed25519"};
    // The type's prefix announces 9 bytes but only 3 follow. The key is still listed, with an
    // empty type.
    QTest::newRow("blob's type cut short") << identitiesAnswer(1, identity(QByteArray("\0\0\0\x09ssh", 7), "cut")) << QStringList{"cut"} << QStringList{""};
    // The announced count decides: the entry that follows a count of 0 is ignored.
    QTest::newRow("count 0") << identitiesAnswer(0, first) << QStringList() << QStringList();
    QTest::newRow("count missing") << frame(QByteArray(1, 12)) << QStringList() << QStringList();
}

void TestSshAgentClient::listIdentities() {
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, comments);
    QFETCH(QStringList, keyTypes);
    ScriptedAgent agent(socketPath(), [&](const QByteArray&) { return answer; });
    QVERIFY(agent.isListening());
    const auto keys = SSHAgentClient(socketPath()).listIdentities();
    QStringList gotComments, gotTypes;
    for (const auto& key : keys) {
        gotComments << key.comment;
        gotTypes << key.keyType;
    }
    QCOMPARE(gotComments, comments);
    QCOMPARE(gotTypes, keyTypes);
    // Exactly one request: a length of 1 and the single type byte.
    QCOMPARE(agent.requests(), QList<QByteArray>{QByteArray("\0\0\0\x01\x0b", 5)});
}

void TestSshAgentClient::answerLengths_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("answered");
    QTest::newRow("length 0") << QByteArray(4, '\0') << false;
    // The limit is exclusive. This answer is complete and still refused for its length, while one
    // byte less, in the next row, is accepted.
    QTest::newRow("length 1,000,000") << SshWireWriter().uint32(1'000'000).raw(QByteArray(1'000'000, 'x')).bytes() << false;
    QTest::newRow("length 999,999") << SshWireWriter().uint32(999'999).raw(QByteArray(999'999, 'x')).bytes() << true;
    QTest::newRow("closed after the prefix") << SshWireWriter().uint32(10).bytes() << false;
}

void TestSshAgentClient::answerLengths() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, answered);
    ScriptedAgent agent(socketPath(), [&](const QByteArray&) { return answer; });
    const auto result = SSHAgentClient(socketPath()).agentRequest("\x0b");
    QCOMPARE(result.has_value(), answered);
    if (answered)
        QCOMPARE(result->size(), answer.size() - 4);
}

void TestSshAgentClient::socketPathLength() {
    // The path and its NUL must fit the 108-byte address field: 107 bytes work, 108 do not.
    const QString folder = dir_.filePath("p");
    QDir().mkpath(folder);
    // The folder and the slash count towards the length, and the name is padded with "a" to fill
    // the rest.
    const auto pathOfLength = [&](int length) { return folder + "/" + QString(length - folder.size() - 1, 'a'); };
    const QString fits = pathOfLength(107);
    ScriptedAgent agent(fits, [](const QByteArray&) { return identitiesAnswer(0, {}); });
    QVERIFY(agent.isListening());
    QVERIFY(SSHAgentClient(fits).agentRequest("\x0b").has_value());
    QVERIFY(!SSHAgentClient(pathOfLength(108)).agentRequest("\x0b").has_value());
    // The two paths differ only by one "a" at the end, so a client that cut the long one to 107
    // bytes would reach this agent and make a second request.
    QCOMPARE(agent.requests().size(), 1);
}

void TestSshAgentClient::silentAgentTimesOut() {
    ScriptedAgent agent(socketPath(), [](const QByteArray&) { return QByteArray("HANG"); });
    QVERIFY(!SSHAgentClient(socketPath(), std::chrono::milliseconds(200)).agentRequest("\x0b").has_value());
}

void TestSshAgentClient::vanishedAgentDoesNotEndTheProcess() {
    // The agent closes without reading: our sends meet a closed socket (EPIPE, no signal).
    ScriptedAgent agent(socketPath(), [](const QByteArray&) { return QByteArray(); });
    const QByteArray big(4 << 20, 'd');
    QVERIFY(!SSHAgentClient(socketPath()).signWithAgent(ed25519Blob(), big, 0).has_value());
}

// Of seven keys three remain, in the agent's order: DSA, the certificate and Ed25519 keys of 31 or
// 33 bytes are left out. The RSA key is offered under the name rsa-sha2-256 with the rest of its
// blob unchanged.
void TestSshAgentClient::usableKeysInOrder() {
    const QByteArray entries = identity(ed25519Blob(), "ed") + identity(blobOf("ssh-dss", "dsa"), "dsa") +
                               identity(blobOf("ssh-rsa", "rsa-payload"), "rsa") +
                               identity(blobOf("ecdsa-sha2-nistp256-cert-v01@openssh.com", "cert"), "cert") +
                               identity(blobOf("ecdsa-sha2-nistp384", "p384-payload"), "p384") +
                               identity(ed25519Blob(31), "short") + identity(ed25519Blob(33), "long");
    ScriptedAgent agent(socketPath(), [&](const QByteArray&) { return identitiesAnswer(7, entries); });
    // agentAuthMethods() finds the agent through this variable. It is removed right after the
    // call, which also sets up the last check: without it there are no methods.
    qputenv("SSH_AUTH_SOCK", socketPath().toUtf8());
    const auto methods = agentAuthMethods("user");
    qunsetenv("SSH_AUTH_SOCK");
    QStringList blobs;
    for (const auto& method : methods)
        blobs << QString::fromLatin1(std::get<SshPublicKeyOffer>(method.offer).publicKeyBlob.toHex());
    const QStringList expected{QString::fromLatin1(ed25519Blob().toHex()),
                               QString::fromLatin1(blobOf("rsa-sha2-256", "rsa-payload").toHex()),
                               QString::fromLatin1(blobOf("ecdsa-sha2-nistp384", "p384-payload").toHex())};
    QCOMPARE(blobs, expected);
    QVERIFY(agentAuthMethods("user").empty());
}

void TestSshAgentClient::signing_data() {
    QTest::addColumn<QByteArray>("keyBlob");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<std::uint32_t>("flags");
    QTest::addColumn<QByteArray>("signature"); ///< null: signing fails
    QTest::addColumn<int>("failure");
    const QByteArray rsa = blobOf("ssh-rsa", "rsa-payload");
    // The signature is nested: the message carries one string, which itself holds the algorithm
    // name and the signature bytes. sign() must return only the inner "SIG".
    const QByteArray response = frame(SshWireWriter().byte(14).string(SshWireWriter().string("rsa-sha2-256").string("SIG").bytes()).bytes());
    QTest::newRow("RSA asks for SHA-256") << rsa << response << std::uint32_t(2) << QByteArray("SIG") << 0;
    QTest::newRow("Ed25519 asks for nothing") << ed25519Blob() << response << std::uint32_t(0) << QByteArray("SIG") << 0;
    QTest::newRow("agent failure") << rsa << frame(QByteArray(1, 5)) << std::uint32_t(2) << QByteArray()
                                   << int(SSHAgentError::Kind::signFailed);
    QTest::newRow("blob holds only the name")
        << rsa << frame(SshWireWriter().byte(14).string(SshWireWriter().string("rsa-sha2-256").bytes()).bytes())
        << std::uint32_t(2) << QByteArray() << int(SSHAgentError::Kind::invalidSignature);
}

void TestSshAgentClient::signing() {
    QFETCH(QByteArray, keyBlob);
    QFETCH(QByteArray, answer);
    QFETCH(std::uint32_t, flags);
    QFETCH(QByteArray, signature);
    QFETCH(int, failure);
    ScriptedAgent agent(socketPath(), [&](const QByteArray&) { return answer; });
    const SSHAgentClient::AgentKey identity{keyBlob, "key", SshWireReader(keyBlob).readUtf8String().value()};
    const auto key = agentPrivateKey(identity, socketPath());
    QVERIFY(key);
    try {
        QCOMPARE(key->sign("data to sign"), signature);
        // A null and an empty QByteArray compare equal, so the line above would accept an empty
        // signature in a row that expects a failure. This check catches that.
        QVERIFY(!signature.isNull());
    } catch (const SSHAgentError& error) {
        QCOMPARE(int(error.kind), failure);
        QVERIFY(signature.isNull());
    }
    // The request is compared in the failing rows too: the flags must be right whatever the agent
    // answers.
    const QByteArray request = SshWireWriter().byte(13).string(keyBlob).string("data to sign").uint32(flags).bytes();
    QCOMPARE(agent.requests(), QList<QByteArray>{frame(request)});
}

void TestSshAgentClient::realAgentSignsConcurrently() {
    QTemporaryDir keys;
    SshAgent agent;
    QVERIFY(agent.isRunning());
    QVERIFY(generateSshKey(keys.filePath("ed"), "ed25519"));
    QVERIFY(generateSshKey(keys.filePath("ec"), "ecdsa"));
    QVERIFY(agent.addKey(keys.filePath("ed")));
    QVERIFY(agent.addKey(keys.filePath("ec")));
    const auto identities = SSHAgentClient(agent.socketPath()).listIdentities();
    QCOMPARE(identities.size(), 2);
    QCOMPARE(identities[0].keyType, QString("ssh-ed25519"));
    QCOMPARE(identities[1].keyType, QString("ecdsa-sha2-nistp256"));
    // Futures from std::async wait in their destructor. Declared after the agent, they finish
    // before it goes away, even when a check returns early.
    std::vector<std::future<QByteArray>> signatures;
    for (const auto& id : identities)
        signatures.push_back(std::async(std::launch::async, [&, id] { return agentPrivateKey(id, agent.socketPath())->sign("payload"); }));
    // An Ed25519 signature has a fixed 64 bytes. The ECDSA one varies in length, so it is only
    // checked for content.
    QCOMPARE(signatures[0].get().size(), 64);
    QVERIFY(!signatures[1].get().isEmpty());
}

QTEST_GUILESS_MAIN(TestSshAgentClient)
#include "TestSshAgentClient.moc"

// Host keys of rclone sftp remotes against a real sshd: probing every key type, pinning along a
// chain of remotes, re-pinning a changed key, refusals, and whole connects through the backend.

#include "../sftp/LogCapture.h"
#include "../sftp/ScriptedHostKeyPrompter.h"
#include "ProviderContract.h"
#include "RcloneRemotesFixture.h"
#include "SshServer.h"
#include "TestHome.h"

#include "model/Texts.h"
#include "rclone/RcloneBridge.h"
#include "rclone/RcloneError.h"
#include "rclone/RcloneHostKeys.h"
#include "sftp/HostKeyTrust.h"
#include "sftp/KnownHosts.h"
#include "sftp/SSHConnectionError.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

namespace {

/// The "type base64" part of a public-key line.
QString keyText(const QString& line) { return line.section(u' ', 0, 1); }

// The order matters: the tests compare this list with the pinned keys element by element, so
// ed25519 has to come before ecdsa, as the probe stores them.
QStringList serverKeys(const SshServer& server) {
    return {keyText(server.hostPublicKey("ssh-ed25519")), keyText(server.hostPublicKey("ecdsa-sha2-nistp256"))};
}

/// A freshly generated ed25519 key that no server has.
QString foreignKey() {
    QTemporaryDir dir;
    QProcess::execute("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", dir.filePath("k")});
    QFile file(dir.filePath("k.pub"));
    file.open(QIODevice::ReadOnly);
    // A .pub line ends with a comment field. Cutting it off leaves the same "type base64" form
    // that host_keys holds.
    return keyText(QString::fromUtf8(file.readAll()).trimmed());
}

/// Parameters kept in memory, by remote name, with the writes counted.
struct MemoryStore {
    QMap<QString, RcloneParameters> parameters;
    QStringList written;
    // The returned function reads the map through this, so the store must outlive it. A name that
    // is not in the map gives empty parameters, not an error.
    RcloneParameterSource load() {
        return [this](const RcloneRemote& remote) { return parameters.value(remote.name); };
    }
    RcloneHostKeys::Store store() {
        return [this](const RcloneRemote& remote, const RcloneParameters& values) {
            // The whole parameter set is replaced, so whoever calls the store has to pass the
            // values it wants kept along with the new host_keys.
            parameters.insert(remote.name, values);
            written.append(remote.name);
        };
    }
};

// The prompter goes into the shared HostKeyTrust and stays in force for later tests until the next
// call. A test that can lead to a question therefore sets its own answer first, and keeps the
// returned prompter only if it wants to look at the prompts.
std::shared_ptr<ScriptedHostKeyPrompter> answering(bool accept) {
    auto prompter = std::make_shared<ScriptedHostKeyPrompter>(accept);
    HostKeyTrust::shared().setPrompter(prompter);
    return prompter;
}

} // namespace

// The tests climb in three steps. Port, key list and error parsing need no server; probing and
// pinning then run against a MemoryStore, which shows exactly what would be saved; the last three
// go through RcloneProvider and the parameters stored for the remote. Host keys themselves come
// from a real SshServer started inside each test that needs one.
class TestRcloneHostKeys : public QObject {
    Q_OBJECT

    TestHome home;

    // The password is obscured because rclone expects the pass parameter in that form. No
    // host_keys entry is set, so a connect with these parameters starts with nothing pinned.
    RcloneParameters sftpParameters(const SshServer& server) {
        return {{"host", server.host()}, {"port", QString::number(server.port())}, {"user", server.loginUser()},
                {"pass", obscureSecret(server.loginPassword())}};
    }

private slots:
    void ports_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("expected");
        QTest::newRow("given") << "2222" << 2222;
        QTest::newRow("empty") << "" << 22;
        QTest::newRow("not a number") << "ssh" << 22;
    }
    void ports() {
        QFETCH(QString, port);
        QFETCH(int, expected);
        QCOMPARE(RcloneHostKeys::port({{"port", port}}), expected);
        // A missing port parameter falls back to 22 just as an empty or unreadable one does.
        QCOMPARE(RcloneHostKeys::port({}), 22);
    }

    void pinnedKeyPieces() {
        // Commas separate the keys, the spaces and tabs around a piece go, and empty pieces are
        // dropped: the five pieces here leave three. The blank inside "a b" has to survive, since
        // it stands between the key type and its base64 text.
        QCOMPARE(RcloneHostKeys::pinnedKeys("a b, c d ,,\te f\t"), (QStringList{"a b", "c d", "e f"}));
        QCOMPARE(RcloneHostKeys::pinnedKeys(""), QStringList{});
    }

    void hostKeyErrors() {
        QVERIFY(RcloneHostKeys::isHostKeyError(RcloneError("sftp: host key mismatch: the server's key")));
        QVERIFY(RcloneHostKeys::isHostKeyError(RcloneError("x: no key is pinned for this algorithm")));
        // The phrase is matched with its case, so the same words in capitals do not count.
        QVERIFY(!RcloneHostKeys::isHostKeyError(RcloneError("Host Key Mismatch")));
        // Only errors that come from rclone qualify. A HostKeyError is already the outcome of a
        // user's refusal, and taking it for a mismatch would lead to asking again.
        QVERIFY(!RcloneHostKeys::isHostKeyError(HostKeyError(HostKeyError::Kind::rejected, "h")));
        QVERIFY(!RcloneHostKeys::isHostKeyError(
            SSHConnectionError("h", 22, SSHConnectionCause::of(SSHConnectionCause::Kind::refused))));
    }

    void probePinsEveryKeyTypeAlongTheChain() {
        SshServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        const auto prompter = answering(true);
        MemoryStore memory;
        // The crypt remote vault points at "nas:backup", so the walk starts at vault and reaches
        // the sftp remote nas by the name before the colon. Only nas has a host to probe.
        memory.parameters = {{"vault", {{"remote", "nas:backup"}}}, {"nas", {{"host", server.host()},
                                                                             {"port", QString::number(server.port())}}}};
        const std::vector remotes{rcloneRemote("vault", "crypt"), rcloneRemote("nas", "sftp")};
        RcloneHostKeys::pinMissingHostKeysUsing("vault", remotes, memory.load(), memory.store());
        // Two keys are pinned with a single write, and vault, which has no server of its own, is
        // not written at all.
        QCOMPARE(memory.written, QStringList{"nas"});
        QCOMPARE(RcloneHostKeys::pinnedKeys(memory.parameters["nas"]["host_keys"]), serverKeys(server));
        // One question is asked for each key type: ed25519 and ecdsa.
        QCOMPARE(prompter->prompts().size(), 2);
        // Keys already pinned are not probed again.
        RcloneHostKeys::pinMissingHostKeysUsing("vault", remotes, memory.load(), memory.store());
        QCOMPARE(memory.written, QStringList{"nas"});
        // Re-pinning finds them all pinned (in any order, with blanks): nothing to write.
        memory.parameters["nas"]["host_keys"] = serverKeys(server).value(1) + ", " + serverKeys(server).value(0);
        QVERIFY(!RcloneHostKeys::repinHostKeysUsing("vault", remotes, memory.load(), memory.store()));
        QCOMPARE(memory.written, QStringList{"nas"});
    }

    void repinReplacesAChangedKey() {
        SshServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        answering(true);
        MemoryStore memory;
        // The user entry plays no part in the probe. It is there to show that writing the new keys
        // back leaves the other parameters alone.
        memory.parameters = {{"nas", {{"host", server.host()}, {"port", QString::number(server.port())},
                                      {"host_keys", foreignKey()}, {"user", "u"}}}};
        // Empties the log first, so that the line looked for below can only come from this re-pin.
        drainLog();
        QVERIFY(RcloneHostKeys::repinHostKeysUsing("nas", {rcloneRemote("nas", "sftp")}, memory.load(), memory.store()));
        // The lists must be equal, so the foreign key has to be gone and not merely joined by the
        // real ones.
        QCOMPARE(RcloneHostKeys::pinnedKeys(memory.parameters["nas"]["host_keys"]), serverKeys(server));
        QCOMPARE(memory.parameters["nas"]["user"], "u");
        QVERIFY(drainLog().contains("HostKey: rclone: new host key pinned for nas"));
    }

    void chainsThatLoopAreWalkedOnce() {
        MemoryStore memory;
        // The chain runs from a to b and back to a. Neither remote is an sftp one, so no server is
        // needed.
        memory.parameters = {{"a", {{"remote", "b:x"}}}, {"b", {{"remote", "a:y"}}}};
        int loads = 0;
        const RcloneParameterSource counting = [&](const RcloneRemote& remote) {
            ++loads;
            return memory.parameters.value(remote.name);
        };
        RcloneHostKeys::pinMissingHostKeysUsing("a", {rcloneRemote("a", "crypt"), rcloneRemote("b", "crypt")}, counting,
                                                memory.store());
        // One load each for a and b. Following the link back to a would make it three, or go on
        // without end.
        QCOMPARE(loads, 2);
    }

    void refusedKeysStoreNothing() {
        SshServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        answering(false);
        MemoryStore memory;
        memory.parameters = {{"nas", {{"host", server.host()}, {"port", QString::number(server.port())}}}};
        QVERIFY_THROWS_EXCEPTION(HostKeyError, RcloneHostKeys::pinMissingHostKeysUsing(
                                                   "nas", {rcloneRemote("nas", "sftp")}, memory.load(), memory.store()));
        // The refusal is thrown before the store is called, so a key the user turned down leaves
        // no trace in the parameters.
        QVERIFY(memory.written.isEmpty());
    }

    void unreachableServersAreConnectionErrors() {
        answering(true);
        // A port nobody listens on: the probe's connect is refused.
        QVERIFY_THROWS_EXCEPTION(SSHConnectionError, RcloneHostKeys::probe("127.0.0.1", 1));
    }

    void connectThroughTheBackend() {
        if (geteuid() != 0)
            QSKIP("password logins need the fixture's login user, made when running as root");
        SshServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        const RcloneRemote nas = rcloneRemote("nas", "sftp");
        // The parameters have to be saved before the connect, because the provider is given only
        // the remote's description and not its host or login.
        saveRemoteParameters(sftpParameters(server), nas);
        writeFile(server.loginHome() + "/data/hello.txt", "hi");
        // The test runs as root here, so the folder it just wrote is handed to the user the sftp
        // session logs in as.
        QProcess::execute("chown", {"-R", server.loginUser(), server.loginHome() + "/data"});

        // Accepting the prompts pins the keys in the keychain item, then the connect succeeds.
        answering(true);
        RcloneProvider provider(rcloneEndpoint("nas", "data"), {nas}, 2);
        provider.connect({});
        QCOMPARE(RcloneHostKeys::pinnedKeys(loadRemoteParameters(nas).value("host_keys")), serverKeys(server));
        // The scan line gives name, kind and size: "hi" is a file of 2 bytes. It also shows that
        // the session works after the pinning.
        QCOMPARE(describe(provider.scan(QString(), {})), QStringList{"hello.txt f 2"});

        deleteKeychainItem(remoteKeychainQuery(nas));
    }

    void changedKeyAcceptedRepinsOnce() {
        if (geteuid() != 0)
            QSKIP("password logins need the fixture's login user, made when running as root");
        SshServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        // The pinned key is outdated and the user has a record of it: the library refuses the
        // server, the re-pin asks about the changed key, and the second attempt goes through.
        const QString oldKey = foreignKey();
        addKnownHost(server.host(), server.port(), *HostPublicKey::fromOpenSSHText(oldKey), false);
        const RcloneRemote nas = rcloneRemote("nas", "sftp");
        RcloneParameters parameters = sftpParameters(server);
        // The outdated key is pinned on the remote as well as recorded as a known host, so both
        // places disagree with the server.
        parameters.insert("host_keys", oldKey);
        saveRemoteParameters(parameters, nas);
        const auto prompter = answering(true);
        drainLog();
        RcloneProvider provider(rcloneEndpoint("nas", "."), {nas}, 2);
        provider.connect({});
        // Exactly one log line: a second one would mean that the retry had pinned again.
        QCOMPARE(drainLog().count("HostKey: rclone: new host key pinned for nas"), 1);
        const QList<HostKeyPrompt> prompts = prompter->prompts();
        // One changed prompt is enough. The old record is an ed25519 key, while the server also
        // offers an ecdsa key for which no record was made.
        QVERIFY(std::any_of(prompts.begin(), prompts.end(), [](const HostKeyPrompt& prompt) { return prompt.changed; }));
        QCOMPARE(RcloneHostKeys::pinnedKeys(loadRemoteParameters(nas).value("host_keys")), serverKeys(server));
        QVERIFY(provider.rootExists());
        deleteKeychainItem(remoteKeychainQuery(nas));
    }

    void refusingTheKeyFailsTheConnect() {
        SshServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        const RcloneRemote nas = rcloneRemote("nas", "sftp");
        // No user or password is given, and none is needed: SSH checks the host key before any
        // login, so the refusal comes first. For the same reason this test can run without root.
        saveRemoteParameters({{"host", server.host()}, {"port", QString::number(server.port())}}, nas);
        answering(false);
        RcloneProvider provider(rcloneEndpoint("nas", "data"), {nas}, 1);
        try {
            provider.connect({});
            QFAIL("connected");
        } catch (const HostKeyError& error) {
            // The refusal must arrive as a HostKeyError naming the host, not wrapped in a general
            // rclone error.
            QCOMPARE(error.description(), localized("hostkey.error.rejected %@", {server.host()}));
        }
        QVERIFY(!loadRemoteParameters(nas).contains("host_keys"));
        // A failed connect leaves the provider without a connection string, so it does not pass
        // for a connected one.
        QVERIFY(provider.connectionString().isEmpty());
        deleteKeychainItem(remoteKeychainQuery(nas));
    }
};

QTEST_GUILESS_MAIN(TestRcloneHostKeys)
#include "TestRcloneHostKeys.moc"

/*
 * Logs in to a running sshd with keys from an agent, key files and passwords, and checks how
 * refused or impossible connects are reported. initTestCase generates the key pairs, authorizes
 * most of them and installs a host key prompter; init then gives each test a recorded host key, an
 * agent without keys and a drained client log. A test builds SshAuthMethod values, hands them to a
 * connect function and judges the outcome by the thrown error, the client log or the server's own
 * log. Server, agent and keys are shared by the whole run, and init does not reset the server's
 * log.
 */
#include "LogCapture.h"
#include "ScriptedHostKeyPrompter.h"
#include "SshAgent.h"
#include "SshKeys.h"
#include "SshServer.h"
#include "TestHome.h"

#include "sftp/SFTPProviderError.h"
#include "sftp/SSHAgentKeys.h"
#include "sftp/SSHConnectionError.h"
#include "sftp/SSHKeyParser.h"
#include "sftp/SshConnect.h"
#include "sftp/SshErrors.h"

#include <QTemporaryDir>
#include <QTest>

#include <libssh2.h>

#include <memory>

using namespace ordel;
using namespace ordel::test;

/// Logging in to a real sshd: agent keys, key files, passwords, and failed connects.
class TestSshLogin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void agentLogin_data();
    void agentLogin();
    void agentKeysAreTriedInOrder();
    void noAgentGivesNoMethods();
    void keyFileLogin_data();
    void keyFileLogin();
    void unusableKeyFiles();
    void passwordLogin();
    void wrongPasswordStaysSecret();
    void refusedLoginMovesToTheNextMethod();
    void basePathResolution_data();
    void basePathResolution();
    void closedPortIsRefused();
    void unresolvableNameIsUnknownHost();
    void recordedKeyTypeIsNegotiated();
    void silentServerTimesOut();
    void failedConnectsLeaveNothingOpen();
    void fullServerIsNoConnectionFailure();

private:
    QString key(const QString& name) const { return keys_.filePath(name); }
    QString fingerprint(const QString& name) const;

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<SshServer> server_;
    std::unique_ptr<SshAgent> agent_;
    std::shared_ptr<ScriptedHostKeyPrompter> prompter_;
    QTemporaryDir keys_;
};

// The home is made first and dropped last in cleanupTestCase, so the server and the agent live
// entirely within its lifetime.
void TestSshLogin::initTestCase() {
    home_ = std::make_unique<TestHome>();
    server_ = std::make_unique<SshServer>();
    QVERIFY2(server_->isRunning(), qPrintable(server_->errorText()));
    agent_ = std::make_unique<SshAgent>();
    QVERIFY(agent_->isRunning());
    agent_->activate();
    // Each entry is a file name and a key spec: the type, then the bits where the type takes a
    // size. For rsa spec.value(1) is "2048"; for ed25519 the list has no second element, so
    // value(1) is empty and toInt() gives 0.
    const QList<QPair<QString, QStringList>> made{{"ed25519", {"ed25519"}},     {"rsa", {"rsa", "2048"}},
                                                  {"ecdsa256", {"ecdsa", "256"}}, {"ecdsa384", {"ecdsa", "384"}},
                                                  {"ecdsa521", {"ecdsa", "521"}}, {"stranger", {"ed25519"}}};
    QStringList authorized;
    for (const auto& [name, spec] : made) {
        QVERIFY(generateSshKey(key(name), spec[0], {}, spec.value(1).toInt()));
        // The stranger key is well formed but not authorized, so tests can have the server refuse
        // a key that the client could use.
        if (name != "stranger")
            authorized << publicKeyLine(key(name));
    }
    // Not authorized either: it serves to be turned down by the key parser, before a connection is
    // made.
    QVERIFY(generateSshKey(key("encrypted"), "ed25519", "secret passphrase"));
    server_->setAuthorizedKeys(authorized);
    // Any question about the host key would be a fault here: the key is on record.
    prompter_ = std::make_shared<ScriptedHostKeyPrompter>(false);
    HostKeyTrust::shared().setPrompter(prompter_);
}

void TestSshLogin::cleanupTestCase() {
    // Checked once for all tests together, so a host key question in any of them shows up here.
    QCOMPARE(prompter_->prompts().size(), 0);
    HostKeyTrust::shared().setPrompter(nullptr);
    agent_.reset();
    server_.reset();
    home_.reset();
}

// Runs before every test function and every data row. Recording the host key again undoes tests
// that rewrite known_hosts, an empty agent makes the method counts exact, and draining the log
// leaves each test with its own lines.
void TestSshLogin::init() {
    trustServerHostKey(*server_);
    QVERIFY(agent_->removeAllKeys());
    drainLog();
}

// ssh-keygen -l prints the bits, the fingerprint, the comment and the type, separated by spaces.
// From "256 SHA256:abc user@host (ED25519)" the section from 1 to 1 is "SHA256:abc", the form in
// which sshd logs a key.
QString TestSshLogin::fingerprint(const QString& name) const {
    return QString::fromUtf8(runTool("ssh-keygen", {"-l", "-E", "sha256", "-f", key(name) + ".pub"}).output).section(' ', 1, 1);
}

void TestSshLogin::agentLogin_data() {
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<QString>("algorithm");
    QTest::newRow("ed25519") << "ed25519" << "ssh-ed25519";
    // The key type and the signature algorithm differ for RSA: the same key could also sign with
    // SHA-1 under the name ssh-rsa, so the row pins the algorithm the server must have seen.
    QTest::newRow("rsa signs with SHA-256") << "rsa" << "rsa-sha2-256";
    QTest::newRow("ecdsa-256") << "ecdsa256" << "ecdsa-sha2-nistp256";
}

void TestSshLogin::agentLogin() {
    QFETCH(QString, keyName);
    QFETCH(QString, algorithm);
    QVERIFY(agent_->addKey(key(keyName)));
    const auto methods = agentAuthMethods(server_->loginUser());
    QCOMPARE(methods.size(), size_t(1));
    // Declared outside the macro because the macro runs its statement in a scope of its own; a
    // connection declared in there would be closed before openSftp.
    SshConnection connection;
    QVERIFY_THROWS_NO_EXCEPTION(connection = connectWithMethods(server_->host(), server_->port(), methods));
    QVERIFY_THROWS_NO_EXCEPTION(connection.openSftp());
    QCOMPARE(resolveBasePath(connection, ""), server_->loginHome());
    // sshd writes its log from another process, possibly after the client has finished logging in,
    // so the accepting line is awaited before the log is searched.
    QVERIFY(server_->waitForLog("Accepted publickey for " + server_->loginUser()));
    QVERIFY(server_->log().contains("pkalg " + algorithm));
    QVERIFY(server_->log().contains(fingerprint(keyName)));
}

void TestSshLogin::agentKeysAreTriedInOrder() {
    QVERIFY(agent_->addKey(key("stranger")));
    QVERIFY(agent_->addKey(key("ecdsa256")));
    const auto methods = agentAuthMethods(server_->loginUser());
    QCOMPARE(methods.size(), size_t(2));
    // What lies beyond this length was logged after this point. Without the cut, a fingerprint
    // logged by an earlier test could decide the order check.
    const QString before = server_->log();
    SshConnection connection;
    QVERIFY_THROWS_NO_EXCEPTION(connection = connectWithMethods(server_->host(), server_->port(), methods));
    QVERIFY(server_->waitForLog("Accepted publickey for " + server_->loginUser() + " from 127.0.0.1"));
    const QString log = server_->log().mid(before.size());
    const qsizetype strangerOffered = log.indexOf(fingerprint("stranger"));
    const qsizetype accepted = log.indexOf(fingerprint("ecdsa256"));
    // indexOf gives -1 for a missing fingerprint. A missing stranger would let any found position
    // pass the comparison below, so it is checked by itself; a missing ecdsa256 fails the
    // comparison, as -1 is not above a valid position.
    QVERIFY(strangerOffered >= 0);
    QVERIFY(accepted > strangerOffered);
}

void TestSshLogin::noAgentGivesNoMethods() {
    const QByteArray saved = qgetenv("SSH_AUTH_SOCK");
    qunsetenv("SSH_AUTH_SOCK");
    const auto methods = agentAuthMethods(server_->loginUser());
    // Put back before the first check, since a failing QVERIFY returns from the function and would
    // leave the later tests without their agent.
    qputenv("SSH_AUTH_SOCK", saved);
    QVERIFY(methods.empty());
    try {
        connectWithMethods(server_->host(), server_->port(), methods);
        QFAIL("connected without a method");
    } catch (const SFTPProviderError& error) {
        QCOMPARE(error.kind, SFTPProviderError::Kind::authenticationFailed);
        QCOMPARE(error.description(), QString("Authentication failed: No authentication methods available"));
    }
}

void TestSshLogin::keyFileLogin_data() {
    QTest::addColumn<QString>("keyName");
    // No row for rsa: unusableKeyFiles expects the parser to turn an RSA key file down, while
    // agentLogin covers RSA through the agent.
    for (const char* name : {"ed25519", "ecdsa256", "ecdsa384", "ecdsa521"})
        QTest::newRow(name) << name;
}

void TestSshLogin::keyFileLogin() {
    QFETCH(QString, keyName);
    const SshAuthMethod method = keyFileAuthMethod(key(keyName), server_->loginUser());
    SshConnection connection;
    QVERIFY_THROWS_NO_EXCEPTION(connection = connectSSHOnce(server_->host(), server_->port(), method));
    QVERIFY(server_->waitForLog(fingerprint(keyName)));
}

void TestSshLogin::unusableKeyFiles() {
    // Copied into the home folder so that it can be named with a tilde. The error has to repeat
    // the path as the caller wrote it, not the expanded one.
    QFile::copy(key("encrypted"), home_->file("encrypted_key"));
    try {
        keyFileAuthMethod("~/encrypted_key", server_->loginUser());
        QFAIL("an encrypted key parsed");
    } catch (const SFTPProviderError& error) {
        QCOMPARE(error.kind, SFTPProviderError::Kind::unsupportedKeyType);
        QCOMPARE(error.description(), QString("Unsupported key type: Could not parse key at ~/encrypted_key"));
    }
    QVERIFY(drainLog().contains("SSHKeyParser: Encrypted SSH key not supported (cipher: aes256-ctr)"));

    try {
        keyFileAuthMethod(key("rsa"), server_->loginUser());
        QFAIL("an RSA key file parsed");
    } catch (const SFTPProviderError& error) {
        QCOMPARE(error.description(), "Unsupported key type: Could not parse key at " + key("rsa"));
    }
    // The log was drained after the encrypted key, so this covers the RSA attempt alone: it is
    // reported through the error and logs nothing, whereas encryption is logged with its cipher.
    QVERIFY(drainLog().isEmpty());

    try {
        keyFileAuthMethod("~/no_such_key", server_->loginUser());
        QFAIL("a missing key file parsed");
    } catch (const SFTPProviderError& error) {
        QCOMPARE(error.kind, SFTPProviderError::Kind::keyFileNotFound);
        // Unlike the parse errors above, a missing file is reported with its expanded path.
        QCOMPARE(error.payload, home_->file("no_such_key"));
    }
}

void TestSshLogin::passwordLogin() {
    if (server_->loginPassword().isEmpty())
        QSKIP("password login needs the fixture's own user (tests running as root)");
    const SshAuthMethod method{server_->loginUser(), SshPasswordOffer{server_->loginPassword().toUtf8()}};
    SshConnection connection;
    QVERIFY_THROWS_NO_EXCEPTION(connection = connectSSHOnce(server_->host(), server_->port(), method));
    QVERIFY(server_->waitForLog("Accepted password for " + server_->loginUser()));
}

void TestSshLogin::wrongPasswordStaysSecret() {
    const QByteArray secret = "Wrong-Secret-4711";
    const SshAuthMethod method{server_->loginUser(), SshPasswordOffer{secret}};
    try {
        connectSSHOnce(server_->host(), server_->port(), method);
        QFAIL("a wrong password logged in");
    } catch (const SSHAuthenticationRefusedError& error) {
        QVERIFY(!error.description().contains(secret));
    }
    // The error text is one way for the password to get out and the client log the other. init
    // drained the log, so these lines belong to this login.
    for (const QString& line : drainLog())
        QVERIFY(!line.contains(secret));
}

void TestSshLogin::refusedLoginMovesToTheNextMethod() {
    QVERIFY(agent_->addKey(key("stranger")));
    std::vector<SshAuthMethod> methods = agentAuthMethods(server_->loginUser());
    // Placed behind the agent's stranger key: the connect succeeds only if the refusal of the
    // first method leads on to the second.
    methods.push_back(keyFileAuthMethod(key("ed25519"), server_->loginUser()));
    QVERIFY_THROWS_NO_EXCEPTION(connectWithMethods(server_->host(), server_->port(), methods));

    // With the authorized key gone the stranger is the only method left, and its refusal must
    // reach the caller as an exception.
    methods.pop_back();
    QVERIFY_THROWS_EXCEPTION(SSHAuthenticationRefusedError, connectWithMethods(server_->host(), server_->port(), methods));
}

void TestSshLogin::basePathResolution_data() {
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QString>("belowHome"); ///< null: the path itself
    QTest::newRow("empty") << "" << "";
    QTest::newRow("dot") << "." << "";
    QTest::newRow("tilde") << "~" << "";
    QTest::newRow("relative") << "data" << "/data";
    QTest::newRow("absolute") << "/srv/x" << QString();
}

void TestSshLogin::basePathResolution() {
    QFETCH(QString, basePath);
    QFETCH(QString, belowHome);
    SshConnection connection;
    QVERIFY_THROWS_NO_EXCEPTION(connection = connectSSHOnce(server_->host(), server_->port(), keyFileAuthMethod(key("ed25519"), server_->loginUser())));
    QVERIFY_THROWS_NO_EXCEPTION(connection.openSftp());
    // A null belowHome marks a path that must come back unchanged, as "/srv/x" does; otherwise the
    // text is appended to the login home, so "data" is expected as the home followed by "/data".
    QCOMPARE(resolveBasePath(connection, basePath), belowHome.isNull() ? basePath : server_->loginHome() + belowHome);
}

void TestSshLogin::closedPortIsRefused() {
    const int port = freeLoopbackPort();
    try {
        connectSSH("127.0.0.1", port, keyFileAuthMethod(key("ed25519"), server_->loginUser()));
        QFAIL("connected to a closed port");
    } catch (const SSHConnectionError& error) {
        QCOMPARE(error.cause, SSHConnectionCause::of(SSHConnectionCause::Kind::refused));
        QCOMPARE(error.port, port);
        QVERIFY(error.description().contains(QString::number(port)));
    }
    const QString warning = "SFTPProvider: 127.0.0.1:" + QString::number(port) + " connection failed: ";
    const QStringList log = drainLog();
    // Only the start of the line is compared, because the reason that follows it is not fixed by
    // this test.
    QVERIFY(std::any_of(log.begin(), log.end(), [&](const QString& line) { return line.startsWith(warning); }));
}

void TestSshLogin::unresolvableNameIsUnknownHost() {
    const SshAuthMethod method = keyFileAuthMethod(key("ed25519"), server_->loginUser());
    try {
        // The top-level domain .invalid is reserved and never resolves, so no real host can answer
        // to this name.
        connectSSH("no-such-host.invalid", 22, method);
        QFAIL("connected to an unresolvable name");
    } catch (const SSHConnectionError& error) {
        QCOMPARE(error.cause, SSHConnectionCause::of(SSHConnectionCause::Kind::unknownHost));
        QCOMPARE(error.host, QString("no-such-host.invalid"));
    }
}

void TestSshLogin::recordedKeyTypeIsNegotiated() {
    // Only the ECDSA key on record: without putting its type first the server would show ed25519.
    writeFile(QDir::homePath() + "/.ssh/known_hosts",
              ("[127.0.0.1]:" + QString::number(server_->port()) + " " + server_->hostPublicKey("ecdsa-sha2-nistp256") + "\n").toUtf8());
    QVERIFY_THROWS_NO_EXCEPTION(connectSSHOnce(server_->host(), server_->port(), keyFileAuthMethod(key("ed25519"), server_->loginUser())));
    QVERIFY(drainLog().contains("HostKey: Host key 127.0.0.1:" + QString::number(server_->port()) + " → trusted"));
}

void TestSshLogin::silentServerTimesOut() {
    SilentListener listener;
    const int port = listener.port();
    SshConnection connection(connectTcp("127.0.0.1", port, std::chrono::steady_clock::now() + kConnectTimeout, {}),
                             "127.0.0.1", port);
    // In blocking mode the handshake would wait inside libssh2 for a banner that never comes.
    // Non-blocking, it returns LIBSSH2_ERROR_EAGAIN, which gives untilDone the chance to apply its
    // 300 ms limit.
    libssh2_session_set_blocking(connection.session(), 0);
    const int result = connection.untilDone([&] { return libssh2_session_handshake(connection.session(), connection.socket()); },
                                            std::chrono::milliseconds(300), {});
    QCOMPARE(result, LIBSSH2_ERROR_TIMEOUT);
}

void TestSshLogin::failedConnectsLeaveNothingOpen() {
    // Linux lists one entry here for each open descriptor. Reading the folder takes a descriptor
    // too, but it does so in both counts and cancels out.
    const auto openDescriptors = [] { return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(); };
    const SshAuthMethod wrongPassword{server_->loginUser(), SshPasswordOffer{"wrong"}};
    const qsizetype before = openDescriptors();
    // Each round has a refused login, a refused connect and a successful session whose temporary
    // connection ends with its statement. Repeating them makes a leak add up: one descriptor lost
    // per round would leave the count 3 higher.
    for (int round = 0; round < 3; ++round) {
        QVERIFY_THROWS_EXCEPTION(SSHAuthenticationRefusedError, connectSSHOnce(server_->host(), server_->port(), wrongPassword));
        QVERIFY_THROWS_EXCEPTION(SSHConnectionError, connectSSHOnce(server_->host(), freeLoopbackPort(), wrongPassword));
        connectSSHOnce(server_->host(), server_->port(), keyFileAuthMethod(key("ed25519"), server_->loginUser())).openSftp();
    }
    QCOMPARE(openDescriptors(), before);
}

void TestSshLogin::fullServerIsNoConnectionFailure() {
    SshServer limited({"MaxStartups 1"});
    QVERIFY2(limited.isRunning(), qPrintable(limited.errorText()));
    limited.setAuthorizedKeys({publicKeyLine(key("ed25519"))});
    // A connection that never logs in holds the one startup slot.
    SocketHandle holder = connectTcp(limited.host(), limited.port(), std::chrono::steady_clock::now() + kConnectTimeout, {});
    // The slot counts as taken only once sshd has accepted the holder; connecting earlier could
    // let the next client have it.
    QVERIFY(limited.waitForLog("Connection from 127.0.0.1"));
    const SshAuthMethod method = keyFileAuthMethod(key("ed25519"), limited.loginUser());
    // init recorded the key for the shared server's port only, so this second server needs its own
    // entry or its host key would be unknown.
    writeFile(QDir::homePath() + "/.ssh/known_hosts",
              ("[127.0.0.1]:" + QString::number(limited.port()) + " " + limited.hostPublicKey("ssh-ed25519") + "\n").toUtf8());
    // The server drops the connection before its banner: a session failure, not a network verdict,
    // so a pool simply stops growing.
    QVERIFY_THROWS_EXCEPTION(SSHSessionError, connectSSHOnce(limited.host(), limited.port(), method));
    holder.reset();
    QVERIFY(limited.waitForLog(" by 127.0.0.1 port")); // "Connection closed by" or "reset by"
    // The listener frees the slot a moment after that line, once it hears of the child's end.
    QString refusal;
    // SSHSessionError is taken as "still full" and tried again for up to 10 seconds; the last text
    // is kept for the failure message. Other exceptions are not caught here.
    const bool connected = QTest::qWaitFor([&] {
        try {
            connectSSHOnce(limited.host(), limited.port(), method);
            return true;
        } catch (const SSHSessionError& error) {
            refusal = error.description();
            return false;
        }
    }, 10000);
    QVERIFY2(connected, qPrintable(refusal));
}

QTEST_GUILESS_MAIN(TestSshLogin)
#include "TestSshLogin.moc"

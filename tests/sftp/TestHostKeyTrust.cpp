/*
 * Runs host-key decisions with scripted answers in place of a user. The first group of tests
 * connects to a local SSH server through the shared HostKeyTrust broker, and the later ones call
 * decide() on brokers of their own, where no earlier answer is remembered. Both groups share the
 * two known_hosts files, which init() deletes before each test. The number of prompts is the main
 * evidence: it shows whether a decision was shared, remembered or asked anew.
 */
#include "LogCapture.h"
#include "ScriptedHostKeyPrompter.h"
#include "SshKeys.h"
#include "SshServer.h"
#include "TestHome.h"

#include "model/Cancellation.h"
#include "sftp/HostKeyTrust.h"
#include "sftp/SSHKeyParser.h"
#include "sftp/SshConnect.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>

using namespace ordel;
using namespace ordel::test;

/// Host-key decisions: before any login, one shared decision per key, one question at a time.
class TestHostKeyTrust : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void rejectedKeyMakesNoLoginAttempt();
    void concurrentConnectsShareOnePrompt();
    void twoHostsArePromptedInTurn();
    void revokedKeyFailsWithoutPrompt();
    void acceptedKeyIsStoredAndRemembered();
    void changedKey_data();
    void changedKey();
    void hostNamesDifferingInCaseAskOnce();
    void cancelledQuestionIsAskedAgain();
    void unstorableKeyIsStillAccepted();
    void hostLabel();

private:
    /// Connects in `count` threads at once; the number that failed with a rejected host key.
    int rejectedConnects(const QStringList& hosts);
    SshAuthMethod loginMethod() const { return keyFileAuthMethod(keys_.filePath("login"), server_->loginUser()); }
    // Keeps the first two words, the key type and the key itself, and drops a comment that may
    // follow. The result is dereferenced unchecked, so it needs a running server with an ed25519
    // key.
    HostPublicKey serverKey() const { return *HostPublicKey::fromOpenSSHText(server_->hostPublicKey("ssh-ed25519").section(' ', 0, 1)); }

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<SshServer> server_;
    QTemporaryDir keys_;
};

void TestHostKeyTrust::initTestCase() {
    home_ = std::make_unique<TestHome>();
    server_ = std::make_unique<SshServer>();
    QVERIFY2(server_->isRunning(), qPrintable(server_->errorText()));
    QVERIFY(generateSshKey(keys_.filePath("login"), "ed25519"));
    // Never authorised for login; changedKey() uses it as the key a host had before.
    QVERIFY(generateSshKey(keys_.filePath("other"), "ed25519"));
    server_->setAuthorizedKeys({publicKeyLine(keys_.filePath("login"))});
}

void TestHostKeyTrust::cleanupTestCase() {
    // The shared broker outlives this object, so it must not keep a prompter from the last test.
    HostKeyTrust::shared().setPrompter(nullptr);
    server_.reset();
    home_.reset();
}

void TestHostKeyTrust::init() {
    QFile::remove(userKnownHostsPath());
    QFile::remove(ordelKnownHostsPath());
}

// Starts one thread per host and counts the rejections that name the right host. A connection that
// succeeds counts as 0, and an exception of another type comes out again from get().
int TestHostKeyTrust::rejectedConnects(const QStringList& hosts) {
    std::vector<std::future<bool>> attempts;
    for (const QString& host : hosts)
        attempts.push_back(std::async(std::launch::async, [this, host] {
            try {
                connectSSHOnce(host, server_->port(), loginMethod());
            } catch (const HostKeyError& error) {
                return error.kind == HostKeyError::Kind::rejected && error.host == host;
            }
            return false;
        }));
    int rejected = 0;
    for (auto& attempt : attempts)
        rejected += attempt.get() ? 1 : 0;
    return rejected;
}

void TestHostKeyTrust::rejectedKeyMakesNoLoginAttempt() {
    const auto prompter = std::make_shared<ScriptedHostKeyPrompter>(false);
    HostKeyTrust::shared().setPrompter(prompter);
    // Two usable methods, so that going on to the second after the refusal would show as a second
    // prompt.
    std::vector<SshAuthMethod> methods{loginMethod(), loginMethod()};
    try {
        connectWithMethods("localhost", server_->port(), methods);
        QFAIL("a rejected host key connected");
    } catch (const HostKeyError& error) {
        QCOMPARE(error.kind, HostKeyError::Kind::rejected);
    }
    // A rejected key ends the connect: the second method is never tried.
    QCOMPARE(prompter->prompts().size(), 1);
    QVERIFY(!prompter->prompts().first().changed);
    QCOMPARE(prompter->prompts().first().fingerprint, hostKeyFingerprint(serverKey()));
    // The log is written by the server in its own time. Waiting for the disconnect makes sure that
    // a login request, had there been one, would be in it already.
    QVERIFY(server_->waitForLog("Disconnected from"));
    QVERIFY(!server_->log().contains("userauth-request"));
    QVERIFY(!QFile::exists(ordelKnownHostsPath()));
}

void TestHostKeyTrust::concurrentConnectsShareOnePrompt() {
    // The question stays open long enough for all five to arrive while it is asked; a refusal is
    // not remembered, so every late arrival would ask again.
    const auto prompter = std::make_shared<ScriptedHostKeyPrompter>(false, std::chrono::milliseconds(1500));
    HostKeyTrust::shared().setPrompter(prompter);
    QCOMPARE(rejectedConnects(QStringList(5, "localhost")), 5);
    QCOMPARE(prompter->prompts().size(), 1);
}

// The server and its key are the same, but the two host names need separate decisions. The delay
// makes the questions overlap if nothing holds the second one back, and maxOpen() would then be 2.
void TestHostKeyTrust::twoHostsArePromptedInTurn() {
    const auto prompter = std::make_shared<ScriptedHostKeyPrompter>(false, std::chrono::milliseconds(300));
    HostKeyTrust::shared().setPrompter(prompter);
    QCOMPARE(rejectedConnects({"localhost", "127.0.0.1"}), 2);
    QCOMPARE(prompter->prompts().size(), 2);
    QCOMPARE(prompter->maxOpen(), 1);
}

void TestHostKeyTrust::revokedKeyFailsWithoutPrompt() {
    // The prompter would say yes, so if the question were asked, the connection would go through
    // and the test would fail.
    const auto prompter = std::make_shared<ScriptedHostKeyPrompter>(true);
    HostKeyTrust::shared().setPrompter(prompter);
    writeFile(userKnownHostsPath(), ("@revoked [localhost]:" + QString::number(server_->port()) + " " +
                                     server_->hostPublicKey("ssh-ed25519") + "\n").toUtf8());
    try {
        connectSSHOnce("localhost", server_->port(), loginMethod());
        QFAIL("a revoked host key connected");
    } catch (const HostKeyError& error) {
        QCOMPARE(error.kind, HostKeyError::Kind::revoked);
    }
    QCOMPARE(prompter->prompts().size(), 0);
}

void TestHostKeyTrust::acceptedKeyIsStoredAndRemembered() {
    const auto prompter = std::make_shared<ScriptedHostKeyPrompter>(true);
    HostKeyTrust::shared().setPrompter(prompter);
    QVERIFY_THROWS_NO_EXCEPTION(connectSSHOnce("127.0.0.1", server_->port(), loginMethod()));
    const QString line = "[127.0.0.1]:" + QString::number(server_->port()) + " " + serverKey().openSSHText() + "\n";
    QCOMPARE(QString::fromUtf8(readFile(ordelKnownHostsPath())), line);
    // Remembered for the run, even once the file is gone.
    QFile::remove(ordelKnownHostsPath());
    QVERIFY_THROWS_NO_EXCEPTION(connectSSHOnce("127.0.0.1", server_->port(), loginMethod()));
    // One prompt for both connections: the second was answered from memory, as the file was gone
    // by then.
    QCOMPARE(prompter->prompts().size(), 1);
}

void TestHostKeyTrust::changedKey_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("refused") << false;
    QTest::newRow("replaced") << true;
}

// Needs no connection: decide() gets the server's key directly, while the file lists another key
// for nas.local.
void TestHostKeyTrust::changedKey() {
    QFETCH(bool, replace);
    HostKeyTrust trust;
    const auto prompter = std::make_shared<ScriptedHostKeyPrompter>(replace);
    trust.setPrompter(prompter);
    const QByteArray old = ("nas.local " + publicKeyLine(keys_.filePath("other")).section(' ', 0, 1) + "\n").toUtf8();
    // The second line belongs to another host and must survive both answers, although it holds the
    // very key being decided on.
    writeFile(ordelKnownHostsPath(), old + "other.example " + serverKey().openSSHText().toUtf8() + "\n");
    const auto decision = trust.decide("nas.local", 22, serverKey());
    QCOMPARE(decision, replace ? HostKeyTrust::Decision::accepted : HostKeyTrust::Decision::rejected);
    QCOMPARE(prompter->prompts().size(), 1);
    QVERIFY(prompter->prompts().first().changed);
    // Replacing removes the old nas.local line and appends the new one at the end, so
    // other.example moves up to first place. Refusing leaves the file byte for byte as it was.
    const QByteArray expected = replace ? "other.example " + serverKey().openSSHText().toUtf8() + "\nnas.local " +
                                              serverKey().openSSHText().toUtf8() + "\n"
                                        : old + "other.example " + serverKey().openSSHText().toUtf8() + "\n";
    QCOMPARE(readFile(ordelKnownHostsPath()), expected);
}

void TestHostKeyTrust::hostNamesDifferingInCaseAskOnce() {
    HostKeyTrust trust;
    const auto prompter = std::make_shared<ScriptedHostKeyPrompter>(true, std::chrono::milliseconds(300));
    trust.setPrompter(prompter);
    auto first = std::async(std::launch::async, [&] { return trust.decide("nas.local", 2222, serverKey()); });
    auto second = std::async(std::launch::async, [&] { return trust.decide("NAS.local", 2222, serverKey()); });
    QCOMPARE(first.get(), HostKeyTrust::Decision::accepted);
    QCOMPARE(second.get(), HostKeyTrust::Decision::accepted);
    QCOMPARE(prompter->prompts().size(), 1);
    // Either thread may be the one that asks, so the label can have either spelling and is
    // compared in lower case.
    QCOMPARE(prompter->prompts().first().hostLabel().toLower(), QString("[nas.local]:2222"));
}

namespace {

/// Holds the first question open until its asker is stopped, then accepts every later one.
class StoppablePrompter : public HostKeyPrompter {
public:
    bool confirm(const HostKeyPrompt&, std::stop_token stop) override {
        // The atomic increment lets exactly one call see 0, even if two threads ask at the same
        // moment.
        if (asked_++ > 0)
            return true;
        // Ends only on a stop request, so the first asker must pass a token that gets cancelled,
        // or the test hangs.
        while (!stop.stop_requested())
            QThread::msleep(10);
        return false;
    }
    std::atomic<int> asked_{0};
};

} // namespace

void TestHostKeyTrust::cancelledQuestionIsAskedAgain() {
    HostKeyTrust trust;
    const auto prompter = std::make_shared<StoppablePrompter>();
    trust.setPrompter(prompter);
    std::stop_source cancel;
    auto first = std::async(std::launch::async, [&] { return trust.decide("nas.local", 22, serverKey(), cancel.get_token()); });
    // The first question must be open before the second decision starts, or the second could
    // become the one that waits for a stop.
    QTRY_COMPARE(prompter->asked_.load(), 1);
    auto second = std::async(std::launch::async, [&] { return trust.decide("nas.local", 22, serverKey()); });
    // Gives the second thread time to join the open question. It passes no stop token, so the
    // cancellation belongs to the first caller alone.
    QThread::msleep(200);
    cancel.request_stop();
    QVERIFY_THROWS_EXCEPTION(CancellationError, first.get());
    // The second connect shared the cancelled decision; it gets a question of its own.
    QCOMPARE(second.get(), HostKeyTrust::Decision::accepted);
    QCOMPARE(prompter->asked_.load(), 2);
}

void TestHostKeyTrust::unstorableKeyIsStillAccepted() {
    // A file where our folder should be: the key cannot be recorded.
    QDir(QDir::homePath() + "/.config/ordel").removeRecursively();
    // A plain file with the folder's name makes creating the folder fail, whatever user runs the
    // test.
    writeFile(QDir::homePath() + "/.config/ordel", "in the way");
    HostKeyTrust trust;
    trust.setPrompter(std::make_shared<ScriptedHostKeyPrompter>(true));
    // Discards earlier lines, so that the search below sees only what this decision logged.
    drainLog();
    QCOMPARE(trust.decide("nas.local", 22, serverKey()), HostKeyTrust::Decision::accepted);
    const QStringList lines = drainLog();
    QVERIFY(std::any_of(lines.begin(), lines.end(),
                        [](const QString& line) { return line.startsWith("HostKey: Could not store host key for nas.local:22: "); }));
    // With the obstacle gone, the next decision can only rest on the broker's memory, as nothing
    // was ever stored.
    QFile::remove(QDir::homePath() + "/.config/ordel");
    // Remembered for this run only: a new broker (the next run) asks again.
    QCOMPARE(trust.decide("nas.local", 22, serverKey()), HostKeyTrust::Decision::accepted);
    HostKeyTrust nextRun;
    const auto prompter = std::make_shared<ScriptedHostKeyPrompter>(false);
    nextRun.setPrompter(prompter);
    // The refusal shows that the new broker really asked: it found the key neither in memory nor
    // on disk.
    QCOMPARE(nextRun.decide("nas.local", 22, serverKey()), HostKeyTrust::Decision::rejected);
    QCOMPARE(prompter->prompts().size(), 1);
}

void TestHostKeyTrust::hostLabel() {
    // The prompt's label leaves out port 22 and puts any other in brackets, as known_hosts does.
    // The log lines below always give the port, hence nas.local:22.
    QCOMPARE((HostKeyPrompt{"nas.local", 22, {}, {}, false}.hostLabel()), QString("nas.local"));
    QCOMPARE((HostKeyPrompt{"nas.local", 2222, {}, {}, false}.hostLabel()), QString("[nas.local]:2222"));
    HostKeyTrust trust;
    trust.setPrompter(std::make_shared<ScriptedHostKeyPrompter>(false));
    drainLog();
    trust.decide("nas.local", 22, serverKey());
    const QStringList lines = drainLog();
    QVERIFY(lines.contains("HostKey: Host key nas.local:22 refused by the user"));
    QVERIFY(lines.contains("HostKey: Host key nas.local:22 → unknown(fingerprint: \"" + hostKeyFingerprint(serverKey()) + "\")"));
}

QTEST_GUILESS_MAIN(TestHostKeyTrust)
#include "TestHostKeyTrust.moc"

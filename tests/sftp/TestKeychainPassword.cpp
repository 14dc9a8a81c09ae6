/*
 * Checks that keychainPasswordAuthMethod turns a stored secret into a login the server accepts,
 * and that it throws when the keychain holds no usable one. One server lasts for the whole run.
 * cleanupTestCase deletes the login test's item while the server still exists, because the item's
 * query is built from the server's host, port and user. The failing cases use a made-up host and
 * end before any connection is tried.
 */
#include "LogCapture.h"
#include "ScriptedHostKeyPrompter.h"
#include "SshServer.h"
#include "TestHome.h"

#include "sftp/KeychainPassword.h"
#include "sftp/SFTPProviderError.h"
#include "sftp/SshConnect.h"

#include <QTest>

#include <memory>

using namespace ordel;
using namespace ordel::test;

/// SFTP passwords from the keychain (gnome-keyring on the test session bus), logging in to a real sshd.
class TestKeychainPassword : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void storedPasswordLogsIn();
    void missingPassword_data();
    void missingPassword();

private:
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<SshServer> server_;
};

void TestKeychainPassword::initTestCase() {
    home_ = std::make_unique<TestHome>();
    server_ = std::make_unique<SshServer>();
    QVERIFY2(server_->isRunning(), qPrintable(server_->errorText()));
    trustServerHostKey(*server_);
}

void TestKeychainPassword::cleanupTestCase() {
    deleteKeychainItem(sftpPasswordKeychainQuery(server_->host(), server_->port(), server_->loginUser()));
    server_.reset();
    home_.reset();
}

void TestKeychainPassword::storedPasswordLogsIn() {
    if (server_->loginPassword().isEmpty())
        QSKIP("password login needs the fixture's own user (tests running as root)");
    // Stored the way the endpoint sheet stores it, found through the same query.
    const QByteArray password = server_->loginPassword().toUtf8();
    saveKeychainItem(sftpPasswordKeychainQuery(server_->host(), server_->port(), server_->loginUser()), password);
    // Discards earlier log lines, so the search for the password below covers this login.
    drainLog();
    const SshAuthMethod method = keychainPasswordAuthMethod(server_->loginUser(), server_->host(), server_->port());
    QVERIFY_THROWS_NO_EXCEPTION(connectSSHOnce(server_->host(), server_->port(), method));
    // The server's own log confirms that the password was what let the user in, not some other
    // method.
    QVERIFY(server_->waitForLog("Accepted password for " + server_->loginUser()));
    for (const QString& line : drainLog())
        QVERIFY(!line.contains(server_->loginPassword()));
}

void TestKeychainPassword::missingPassword_data() {
    QTest::addColumn<QByteArray>("stored"); ///< null: no item
    QTest::newRow("no item") << QByteArray();
    // These three bytes never occur in UTF-8. The item exists but cannot be read as text, and must
    // give the same error as a missing one.
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\xfd");
}

void TestKeychainPassword::missingPassword() {
    QFETCH(QByteArray, stored);
    const KeychainQuery query = sftpPasswordKeychainQuery("nas.local", 2222, "alice");
    // A failed check returns before the deletion at the end, so an item left by an earlier run is
    // cleared first.
    deleteKeychainItem(query);
    if (!stored.isNull())
        saveKeychainItem(query, stored);
    try {
        keychainPasswordAuthMethod("alice", "nas.local", 2222);
        QFAIL("a method without a password");
    } catch (const SFTPProviderError& error) {
        QCOMPARE(error.kind, SFTPProviderError::Kind::authenticationFailed);
        QCOMPARE(error.description(), QString("Authentication failed: No password in Keychain for alice@nas.local:2222"));
    }
    deleteKeychainItem(query);
}

QTEST_GUILESS_MAIN(TestKeychainPassword)
#include "TestKeychainPassword.moc"

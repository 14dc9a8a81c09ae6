// With nobody to ask about an unknown host key, the key is refused and nothing is recorded.
#include "SshKeys.h"
#include "SshServer.h"
#include "TestHome.h"

#include "model/Endpoint.h"
#include "sftp/HostKeyTrust.h"
#include "sftp/KnownHosts.h"
#include "sftp/SFTPProvider.h"
#include "sftp/SSHKeyParser.h"
#include "sftp/SshConnect.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace ordel;
using namespace ordel::test;

/// One way of opening a connection to the test server.
using Connect = std::function<void(const SshServer& server, const QString& keyPath)>;
// Lets the functions be stored in a column of the data table.
Q_DECLARE_METATYPE(Connect)

class TestHostKeyNoPrompter : public QObject {
    Q_OBJECT

private slots:
    // The login key is authorised on the server, so the host key is the only thing that can stop a
    // connection. Clearing the prompter of the shared broker leaves nobody to ask.
    void initTestCase() {
        home_ = std::make_unique<TestHome>();
        server_ = std::make_unique<SshServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorText()));
        QVERIFY(generateSshKey(keys_.filePath("login"), "ed25519"));
        server_->setAuthorizedKeys({publicKeyLine(keys_.filePath("login"))});
        HostKeyTrust::shared().setPrompter(nullptr);
    }

    void cleanupTestCase() {
        server_.reset();
        home_.reset();
    }

    void unknownKeyIsRejected_data() {
        QTest::addColumn<Connect>("connect");
        QTest::newRow("one connection attempt") << Connect([](const SshServer& server, const QString& keyPath) {
            connectSSHOnce(server.host(), server.port(), keyFileAuthMethod(keyPath, server.loginUser()));
        });
        // Goes through the whole provider, set up with the same server, user and key, to show that
        // the refusal holds at that level too.
        QTest::newRow("the SFTP backend") << Connect([](const SshServer& server, const QString& keyPath) {
            Endpoint endpoint;
            endpoint.type = EndpointType::sftp;
            endpoint.path = server.loginHome();
            endpoint.sftpHost = server.host();
            endpoint.sftpPort = server.port();
            endpoint.sftpUsername = server.loginUser();
            endpoint.sftpAuthMethod = SFTPAuth::keyFile(keyPath);
            SFTPProvider provider(endpoint, SymlinkMode::skip, 1);
            provider.connect({});
        });
    }
    void unknownKeyIsRejected() {
        QFETCH(Connect, connect);
        // Both known_hosts files exist and hold nothing: the key is unknown to either.
        for (const QString& path : {userKnownHostsPath(), ordelKnownHostsPath()})
            writeFile(path, {});
        // Stays false if the connection simply succeeds, so a missing exception fails the test as
        // well.
        bool rejected = false;
        try {
            connect(*server_, keys_.filePath("login"));
        } catch (const HostKeyError& error) {
            // The error must also name the host that was tried, not just say that a key was
            // rejected.
            rejected = error.kind == HostKeyError::Kind::rejected && error.host == server_->host();
        } catch (const std::exception& error) {
            // An exception of another type is accepted only if isHostKeyError() recognises it. Any
            // other failure, such as a refused login, would prove nothing about the host key.
            QVERIFY2(isHostKeyError(error), error.what());
            rejected = true;
        }
        QVERIFY2(rejected, "the connection went ahead with a key nobody accepted");
        // Size 0 shows that the refusal was not written to either file.
        for (const QString& path : {userKnownHostsPath(), ordelKnownHostsPath()})
            QCOMPARE(QFileInfo(path).size(), 0);
    }

private:
    // Held by pointer so that both are created in initTestCase() and released in
    // cleanupTestCase(), the server before the home.
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<SshServer> server_;
    QTemporaryDir keys_;
};

QTEST_GUILESS_MAIN(TestHostKeyNoPrompter)
#include "TestHostKeyNoPrompter.moc"

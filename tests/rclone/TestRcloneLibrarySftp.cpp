// The rclone library's sftp remotes against a real sshd: the server's key must be one of the
// keys pinned in "host_keys", and uploads reach the target only on commit.

#include "RcloneLibraryFixture.h"
#include "SshKeys.h"
#include "SshServer.h"
#include "TestHome.h"

#include <QTemporaryDir>

using namespace ordel::test;

namespace {

// Connects to a running sshd with differing sets of pinned host keys and checks which are
// accepted, what the errors say and whether a connection is made at all, then checks that an
// upload becomes visible only on commit. initTestCase authorises a client key and collects the
// server's keys and two unrelated ones. From these the tests build their connection strings
// through sftpFs. Qt Test calls a data function after initTestCase, so the rows can use those
// keys.
RcloneLibrary& lib() { return RcloneLibrary::instance(); }

/// "type base64" of a public-key line, without its comment.
QString keyText(const QString& publicKeyLine) { return publicKeyLine.section(' ', 0, 1); }

} // namespace

class TestRcloneLibrarySftp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ORDEL_REQUIRE_RCLONE_LIBRARY();
        // Refused connections fail at once instead of after rclone's retry pauses.
        QCOMPARE(lib().call("options/set", {{"main", QJsonObject{{"LowLevelRetries", 1}}}}).status, 200);
        QVERIFY2(server_.isRunning(), qPrintable(server_.errorText()));
        QVERIFY(generateSshKey(keys_.filePath("client"), "ed25519"));
        server_.setAuthorizedKeys({publicKeyLine(keys_.filePath("client"))});
        // These two keys are not given to the server. Pinning them stands for a server whose keys
        // are not the expected ones.
        QVERIFY(generateSshKey(keys_.filePath("other-ed25519"), "ed25519"));
        QVERIFY(generateSshKey(keys_.filePath("other-ecdsa"), "ecdsa"));
        // The order counts: pinnedKeys_data takes entry 0 as the ed25519 key.
        serverKeys_ = {keyText(server_.hostPublicKey("ssh-ed25519")),
                       keyText(server_.hostPublicKey("ecdsa-sha2-nistp256"))};
        // An empty key would quietly turn a "pinned" row into one with nothing pinned.
        QVERIFY(!serverKeys_[0].isEmpty() && !serverKeys_[1].isEmpty());
    }

    // Each row gives the pins, raw parameters to append and a part of the expected error. The
    // messages separate a pinned key that differs, a key type without a pin and a pin that cannot
    // be parsed.
    void pinnedKeys_data()
    {
        QTest::addColumn<QString>("hostKeys");
        QTest::addColumn<QString>("extraParameters");
        QTest::addColumn<QString>("expectedError"); // empty: the listing works
        const QString otherEd25519 = keyText(publicKeyLine(keys_.filePath("other-ed25519")));
        const QString otherEcdsa = keyText(publicKeyLine(keys_.filePath("other-ecdsa")));
        QTest::newRow("every server key") << serverKeys_.join(",") << "" << "";
        // Gives " key0 ,\tkey1 ": blanks and tabs around a key must be ignored, while the one
        // between its type and base64 stays.
        QTest::newRow("blanks around the keys") << " " + serverKeys_.join(" ,\t") + " " << "" << "";
        QTest::newRow("other keys of both types") << otherEd25519 + "," + otherEcdsa << "" << "host key mismatch";
        // The ed25519 key is the server's own, yet pinning it alone is refused: the connection
        // uses another key type, and that one has no pin.
        QTest::newRow("a key of another type only") << serverKeys_[0] << "" << "no key is pinned for this algorithm";
        QTest::newRow("nothing pinned") << "" << "" << "no key is pinned for this algorithm";
        QTest::newRow("unreadable pin") << "ssh-ed25519 notbase64" << "" << "pinned host key";
        // A known_hosts file of our own never replaces the pinned keys.
        QTest::newRow("trusting known_hosts file, wrong pin")
            << otherEd25519 + "," + otherEcdsa << "known_hosts_file=" + knownHostsTrustingServer() << "host key mismatch";
    }
    // Runs the listing through the general call and, for the failing rows, also through listAll,
    // so both ways must carry the same reason.
    void pinnedKeys()
    {
        QFETCH(QString, hostKeys);
        QFETCH(QString, extraParameters);
        QFETCH(QString, expectedError);
        const auto reply = lib().call("operations/list", {{"fs", sftpFs(hostKeys, extraParameters)}, {"remote", ""}});
        if (expectedError.isEmpty()) {
            QVERIFY2(reply.status == 200, reply.raw.constData());
            return;
        }
        QCOMPARE(reply.status, 500);
        QVERIFY2(reply.json.value("error").toString().contains(expectedError), reply.raw.constData());
        QString error;
        lib().listAll(sftpFs(hostKeys, extraParameters), "", &error);
        QVERIFY2(error.contains(expectedError), qPrintable(error));
    }

    // Without a pin the library must give up before it opens a connection, not after seeing the
    // server's key. The server's log is the witness.
    void nothingConnectsWithoutPin()
    {
        // Earlier tests have already connected, so only the difference in this count says
        // anything.
        const qsizetype connectionsBefore = server_.log().count("Connection from");
        QString error;
        // The results of these three calls are not compared; what counts is that they left no
        // trace on the server.
        lib().upload(sftpFs(""), "unpinned.txt", "x");
        lib().download(sftpFs(""), "unpinned.txt", &error);
        lib().listAll(sftpFs(""), "", &error);
        QCOMPARE(server_.log().count("Connection from"), connectionsBefore);
        QVERIFY(!QFile::exists(server_.loginHome() + "/unpinned.txt"));
    }

    // The second upload meets an existing target, which a plain sftp rename may refuse to replace.
    // After that, an upload is given up half way.
    void uploadsReplaceOnCommitOnly()
    {
        const QString fs = sftpFs(serverKeys_.join(","), {}, "upload-test");
        QVERIFY(lib().upload(fs, "target.txt", "first").isNull());
        const QString error = lib().upload(fs, "target.txt", "second version");
        QVERIFY2(error.isNull(), qPrintable(error));
        QString readError;
        QCOMPARE(lib().download(fs, "target.txt", &readError), QByteArray("second version"));

        int64_t handle = 0;
        QVERIFY(lib().take(lib().openWrite(fs.toUtf8(), "target.txt", 5, 0, &handle)).isNull());
        // All 5 announced bytes are sent, so only the missing commit keeps "third" from the
        // target.
        QVERIFY(lib().take(lib().write(handle, "third", 5)).isNull());
        QCOMPARE(lib().download(fs, "target.txt", &readError), QByteArray("second version"));
        // Closing without a commit discards the upload: the old content stays, and the listing
        // below shows no temporary file.
        lib().close(handle);
        QCOMPARE(lib().download(fs, "target.txt", &readError), QByteArray("second version"));
        QString listError;
        QCOMPARE(listedPaths(lib().listAll(fs, "", &listError)), QSet<QString>{"target.txt"});
    }

private:
    // With no keys given, host_keys is left out altogether rather than passed empty. That is the
    // case nothingConnectsWithoutPin relies on.
    QString sftpFs(const QString& hostKeys, const QString& extraParameters = {}, const QString& path = {}) const
    {
        QString fs = QString(":sftp,host='%1',port='%2',user='%3',key_file='%4'")
                         .arg(server_.host())
                         .arg(server_.port())
                         .arg(server_.loginUser(), keys_.filePath("client"));
        if (!hostKeys.isEmpty())
            fs += ",host_keys='" + hostKeys + "'";
        // Appended as it is, so the caller must pass a complete "name=value" and quote it where
        // needed.
        if (!extraParameters.isEmpty())
            fs += "," + extraParameters;
        return fs + ":" + path;
    }

    // Writes a known_hosts file that would accept this server by either key. Because it is
    // correct, the row using it can fail only through the wrong pins.
    QString knownHostsTrustingServer()
    {
        const QString path = keys_.filePath("known_hosts");
        QStringList lines;
        // The "[host]:port" form is how known_hosts names a server on a port other than 22.
        for (const QString& key : serverKeys_)
            lines << QString("[%1]:%2 %3").arg(server_.host()).arg(server_.port()).arg(key);
        writeFile(path, (lines.join('\n') + '\n').toUtf8());
        return path;
    }

    SshServer server_;
    QTemporaryDir keys_;
    QStringList serverKeys_;
};

QTEST_GUILESS_MAIN(TestRcloneLibrarySftp)
#include "TestRcloneLibrarySftp.moc"

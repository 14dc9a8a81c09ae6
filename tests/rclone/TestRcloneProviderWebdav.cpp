// The backend against a real WebDAV peer on loopback: Debian's `rclone serve webdav` with a
// login, reached through a webdav remote whose password is stored obscured.

#include "ProviderContract.h"
#include "RcloneRemotesFixture.h"
#include "TestHome.h"
#include "WebdavServer.h"

#include "model/Texts.h"
#include "rclone/RcloneBridge.h"
#include "rclone/RcloneError.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>


using namespace ordel;
using namespace ordel::test;

// Lets the enum travel through a test data column, which stores its values as QVariant. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(ordel::test::WebdavServer::Access)

namespace {

/// Sends one request as another WebDAV client would; true when the server answered success.
bool davRequest(int port, const QString& method, const QString& path, const QString& credentials) {
    QProcess client;
    // The request goes straight to the server and past the rclone library, so a provider cannot
    // know of the change it makes. Port, method, path and credentials arrive as sys.argv[1] to
    // sys.argv[4]; with empty credentials no Authorization header is sent.
    client.start("python3", {"-c",
                             "import http.client, base64, sys\n"
                             "c = http.client.HTTPConnection('127.0.0.1', int(sys.argv[1]))\n"
                             "h = {'Authorization': 'Basic ' + base64.b64encode(sys.argv[4].encode()).decode()} "
                             "if sys.argv[4] else {}\n"
                             "c.request(sys.argv[2], sys.argv[3], headers=h)\n"
                             "sys.exit(0 if c.getresponse().status < 300 else 1)",
                             QString::number(port), method, path, credentials});
    // The wait also gives false if python3 could not be started or took more than ten seconds. The
    // exit code means something only after a normal exit, so that is checked first.
    return client.waitForFinished(10000) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

} // namespace


// One server, started in initTestCase, serves most tests, and each of those works in a top folder
// of its own so that they do not meet. Tests that need files prepared on disk behind the server's
// back, or a server that refuses uploads, start a WebdavServer peer instead. Both rclone and
// python3 must be found on the path.
class TestRcloneProviderWebdav : public QObject {
    Q_OBJECT

    TestHome home;
    // Declared before the server process, so it is destroyed after it and the server does not lose
    // its folder while running.
    QTemporaryDir served;
    QProcess server;
    int port_ = 0;
    RcloneRemote dav = rcloneRemote("dav", "webdav");

private slots:
    void initTestCase() {
        const int port = port_ = freeLoopbackPort();
        // Passes the server's error output on to that of the test run, where a failed start can be
        // seen.
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The empty config keeps the settings of whoever runs the tests out of the server.
        server.start("rclone", {"serve", "webdav", "--config", "/dev/null", "--log-level", "ERROR", "--addr", QStringLiteral("127.0.0.1:%1").arg(port),
                                "--user", "alice", "--pass", "wonder land", served.path()});
        QVERIFY(server.waitForStarted());
        // A started process is not yet listening. This asks up to 200 times, 50 milliseconds
        // apart, so it waits about ten seconds at most; the check after the loop tells a server
        // that is ready from one that never came up.
        for (int i = 0; i < 200 && !acceptsConnections(port); ++i)
            QThread::msleep(50);
        QVERIFY(acceptsConnections(port));
        // The owncloud dialect is chosen because the plain one is refused at connect, as
        // remotesWithoutModificationTimesAreRefused shows. The server is given the password in
        // plain form, the remote in obscured form.
        saveRemoteParameters({{"url", QStringLiteral("http://127.0.0.1:%1/").arg(port)},
                              {"vendor", "owncloud"},
                              {"user", "alice"},
                              {"pass", obscureSecret("wonder land")}},
                             dav);
    }
    void cleanupTestCase() {
        // Ends the server and waits for it, since destroying a QProcess that is still running
        // kills the process.
        server.terminate();
        server.waitForFinished();
        deleteKeychainItem(remoteKeychainQuery(dav));
    }

    void scanWriteReadDelete() {
        // Put on disk before anything asks the server for this folder, because the server answers
        // from what it has cached.
        writeFile(served.filePath("share/present.txt"), "there");
        RcloneProvider provider(rcloneEndpoint("dav", "share"), {dav}, 2);
        provider.connect({});
        QVERIFY(provider.rootExists());
        QCOMPARE(describe(provider.scan(QString(), {})), QStringList{"present.txt f 5"});

        ChunkStream stream({"over ", "webdav"});
        FileAttributes attributes;
        // "over " and "webdav" make 5 + 6 = 11 bytes, matching what the two chunks deliver.
        attributes.expectedSize = 11;
        attributes.modificationDate = QDateTime::fromSecsSinceEpoch(1690000000, Qt::UTC);
        QCOMPARE(provider.write("new/file.txt", stream, attributes, {}, {}), 11);
        // Results are checked in the served folder as well as through the provider, so an answer
        // from the provider's own memory cannot hide a failed upload or deletion.
        QCOMPARE(readFile(served.filePath("share/new/file.txt")), QByteArray("over webdav"));
        QCOMPARE(readAll(*provider.readStream("new/file.txt")), QByteArray("over webdav"));
        // This peer keeps its own upload time (it ignores the time the owncloud dialect sends).
        QCOMPARE(provider.stat("new/file.txt").size, 11);
        QCOMPARE(describe(provider.scan(QString(), {})),
                 (QStringList{"new d 0", "new/file.txt f 11", "present.txt f 5"}));

        provider.deleteFile("new/file.txt");
        QVERIFY(!QFileInfo::exists(served.filePath("share/new/file.txt")));
        provider.removeDirectory("new");
        QVERIFY(!QFileInfo::exists(served.filePath("share/new")));
    }

    // Uploads make each folder once; a folder removed since is made again.
    void writesIntoAFolderRemovedSince() {
        RcloneProvider provider(rcloneEndpoint("dav", "again"), {dav}, 2);
        provider.connect({});
        auto write = [&provider](const QString& path) {
            // A stream is used up by one write, so each call makes a new one.
            ChunkStream stream({"body"});
            FileAttributes attributes;
            attributes.expectedSize = 4;
            return provider.write(path, stream, attributes, {}, {});
        };
        // The second round repeats the first after the provider has removed both folders itself.
        // It succeeds only if those removals also make the provider forget that it had made them.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(write("folder/inner/a.txt"), 4);
            // The folder was made for the file before, so this upload goes into one already known
            // to be there.
            QCOMPARE(write("folder/inner/b.txt"), 4);
            QCOMPARE(readFile(served.filePath("again/folder/inner/b.txt")), QByteArray("body"));
            provider.deleteFile("folder/inner/a.txt");
            provider.deleteFile("folder/inner/b.txt");
            // From the inside out, so that both levels are removed by a call of their own.
            provider.removeDirectory("folder/inner");
            provider.removeDirectory("folder");
            QVERIFY(!QFileInfo::exists(served.filePath("again/folder")));
        }
    }

    // A folder another client removed after an upload made it fails the next upload into it,
    // with a message that says so, and the one after makes it again.
    void folderRemovedByAnotherClientIsMadeAgain() {
        RcloneProvider provider(rcloneEndpoint("dav", "elsewhere"), {dav}, 1);
        provider.connect({});
        auto write = [&provider](const QString& path) {
            ChunkStream stream({"body"});
            FileAttributes attributes;
            attributes.expectedSize = 4;
            return provider.write(path, stream, attributes, {}, {});
        };
        QCOMPARE(write("gone/a.txt"), 4);
        // Deleted through the same server, so the server knows the folder is gone while the
        // provider still takes it as made.
        QVERIFY(davRequest(port_, "DELETE", "/elsewhere/gone/", "alice:wonder land"));
        QVERIFY(!QFileInfo::exists(served.filePath("elsewhere/gone")));
        try {
            write("gone/b.txt");
            QFAIL("wrote into a folder that is gone");
        } catch (const Error& error) {
            QVERIFY2(error.description().contains("no longer on the server"), qPrintable(error.description()));
        }
        // The same upload as the one that just failed. The failure made the provider forget the
        // folder, so this time it is created first.
        QCOMPARE(write("gone/b.txt"), 4);
        QCOMPARE(readFile(served.filePath("elsewhere/gone/b.txt")), QByteArray("body"));
    }

    // A sync looks at every path before it writes there: a folder that look finds missing is
    // made again by the upload, even where an earlier run's upload had made it.
    void aFolderFoundMissingIsMadeAgain() {
        const auto write = [](RcloneProvider& provider, const QString& path) {
            ChunkStream stream({"body"});
            FileAttributes attributes;
            attributes.expectedSize = 4;
            return provider.write(path, stream, attributes, {}, {});
        };
        RcloneProvider earlier(rcloneEndpoint("dav", "between"), {dav}, 1);
        earlier.connect({});
        QCOMPARE(write(earlier, "runs/a.txt"), 4);
        // Takes away the base folder together with "runs", so the next upload has to make both
        // levels again.
        QVERIFY(davRequest(port_, "DELETE", "/between/", "alice:wonder land"));

        RcloneProvider next(rcloneEndpoint("dav", "between"), {dav}, 1);
        next.connect({});
        // This look must come before the write: it is what tells the provider that the folder is
        // missing. Without it the upload could fail as in the test above.
        QVERIFY_THROWS_EXCEPTION(RcloneError, next.stat("runs/b.txt"));
        // Caught only to show the description in the test result, which an exception that escaped
        // might not do.
        try {
            QCOMPARE(write(next, "runs/b.txt"), 4);
        } catch (const Error& error) {
            QFAIL(qPrintable(error.description()));
        }
        QCOMPARE(readFile(served.filePath("between/runs/b.txt")), QByteArray("body"));
    }

    // Servers answer 404 or 409 to an upload into a folder that is gone, and some to any upload
    // they refuse (a read-only share): the message says which it was.
    void refusedUploadsSayWhy_data() {
        QTest::addColumn<WebdavServer::Access>("access");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("folderRemovedSince");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("unsaid");
        const QString gone = "no longer on the server";
        const QString refused = "the server refused to store the file";
        // In the first two rows the target folder exists, so the answer can only be a refusal. In
        // the third the share takes uploads and the folder alone is missing. Each row names the
        // phrase that must appear and the one that must not.
        QTest::newRow("read-only share, top folder")
            << WebdavServer::Access::readOnly << "a.txt" << false << refused << gone;
        QTest::newRow("read-only share, folder there")
            << WebdavServer::Access::readOnly << "docs/a.txt" << false << refused << gone;
        QTest::newRow("folder removed since") << WebdavServer::Access::readWrite << "docs/b.txt" << true << gone
                                              << refused;
    }

    void refusedUploadsSayWhy() {
        QFETCH(WebdavServer::Access, access);
        QFETCH(QString, path);
        QFETCH(bool, folderRemovedSince);
        QFETCH(QString, said);
        QFETCH(QString, unsaid);
        QTemporaryDir storage;
        // Made on disk before the peer starts, since a read-only share could not be given the
        // folder through the server.
        QVERIFY(QDir(storage.path()).mkpath("share/docs"));
        WebdavServer peer(storage.path(), access);
        QVERIFY(peer.accepts());
        const RcloneRemote remote = rcloneRemote("refusing", "webdav");
        // No user or password is set, and the deletion below likewise goes out without
        // credentials.
        saveRemoteParameters({{"url", peer.url()}, {"vendor", "owncloud"}}, remote);
        RcloneProvider provider(rcloneEndpoint("refusing", "share"), {remote}, 1);
        const auto write = [&provider](const QString& target) {
            ChunkStream stream({"body"});
            FileAttributes attributes;
            attributes.expectedSize = 4;
            return provider.write(target, stream, attributes, {}, {});
        };
        provider.connect({});
        // The first upload makes the provider take "docs" as present; the deletion then goes past
        // it. Without that upload the provider would have no outdated knowledge for the next write
        // to run into.
        if (folderRemovedSince) {
            QCOMPARE(write("docs/first.txt"), 4);
            QVERIFY(davRequest(peer.port(), "DELETE", "/share/docs/", {}));
        }
        try {
            write(path);
            QFAIL("the upload was stored");
        } catch (const Error& error) {
            // Checking both phrases matters: a message that named both reasons would not tell the
            // user which one applied.
            QVERIFY2(error.description().contains(said), qPrintable(error.description()));
            QVERIFY2(!error.description().contains(unsaid), qPrintable(error.description()));
        }
        deleteKeychainItem(remoteKeychainQuery(remote));
    }

    void syncRemovesStaleTemporariesOnly() {
        // A server of its own: this one lists what it has cached, not what was put on its disk.
        QTemporaryDir source, storage;
        writeFile(source.filePath("kept.txt"), "kept");
        // Both files are in place before the peer starts, so its first listing already holds them.
        // They differ in age, 7200 seconds against 60, and neither exists in the source.
        writeAgedFile(storage.filePath("stale/.ordel-0123abcd.tmp"), "left by a run that was killed", 7200);
        writeAgedFile(storage.filePath("stale/.ordel-89abcdef.tmp"), "a write still going on", 60);
        WebdavServer peer(storage.path());
        QVERIFY(peer.accepts());
        const RcloneRemote remote = rcloneRemote("fresh", "webdav");
        saveRemoteParameters({{"url", peer.url()}, {"vendor", "owncloud"}}, remote);
        const SyncResult result = mirrorToRemote(source.path(), rcloneEndpoint("fresh", "stale"), {remote});
        // Done before the checks, because a failed check leaves the function at once and would
        // leave the parameters in the keychain.
        deleteKeychainItem(remoteKeychainQuery(remote));
        QCOMPARE(result.errors.size(), 0);
        QVERIFY(!QFile::exists(storage.filePath("stale/.ordel-0123abcd.tmp")));
        QCOMPARE(readFile(storage.filePath("stale/.ordel-89abcdef.tmp")), QByteArray("a write still going on"));
        QCOMPARE(readFile(storage.filePath("stale/kept.txt")), QByteArray("kept"));
    }

    void remotesWithoutModificationTimesAreRefused() {
        // The plain WebDAV dialect cannot set times: such a remote could never compare as equal.
        const RcloneRemote plain = rcloneRemote("plain", "webdav");
        // Starts from the parameters of the working remote and changes the vendor alone, so
        // nothing else can be the cause of the refusal.
        RcloneParameters parameters = loadRemoteParameters(dav);
        parameters.insert("vendor", "other");
        saveRemoteParameters(parameters, plain);
        RcloneProvider provider(rcloneEndpoint("plain", "share"), {plain}, 1);
        try {
            provider.connect({});
            QFAIL("connected");
        } catch (const RcloneError& error) {
            QCOMPARE(error.message, localized("rclone.noModTime"));
            QCOMPARE(error.status, 500);
        }
        // A remote refused at connect leaves no connection string, just like one that could not be
        // resolved.
        QVERIFY(provider.connectionString().isEmpty());
        deleteKeychainItem(remoteKeychainQuery(plain));
    }

    void wrongPasswordIsRefusedWithoutEchoingIt() {
        const RcloneRemote wrong = rcloneRemote("wrong", "webdav");
        RcloneParameters parameters = loadRemoteParameters(dav);
        // Obscured like a real password, so that the server turns it down and not the library's
        // attempt to reveal it.
        parameters.insert("pass", obscureSecret("guess"));
        saveRemoteParameters(parameters, wrong);
        RcloneProvider provider(rcloneEndpoint("wrong", "share"), {wrong}, 1);
        try {
            // The refusal may come at connect or at the first listing; the test accepts either, as
            // long as it is an RcloneError.
            provider.connect({});
            provider.scan(QString(), {});
            QFAIL("reached the share with a wrong password");
        } catch (const RcloneError& error) {
            // Neither the obscured form nor the plain one may appear, since an obscured password
            // can be turned back into the plain one.
            QVERIFY2(!error.message.contains(parameters.value("pass")), qPrintable(error.message));
            QVERIFY(!error.message.contains("guess"));
        }
        deleteKeychainItem(remoteKeychainQuery(wrong));
    }
};

// Brings its own main without a GUI. The moc file below it is needed because the Q_OBJECT class
// lives in a source file.
QTEST_GUILESS_MAIN(TestRcloneProviderWebdav)
#include "TestRcloneProviderWebdav.moc"

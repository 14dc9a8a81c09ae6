// The rclone library over remotes other than a plain local folder: crypt over a local folder,
// Debian's `rclone serve webdav` as a real WebDAV peer, and the secrets of connection strings.

#include "CallProgress.h"
#include "RcloneLibraryFixture.h"
#include "TestHome.h"
#include "WebdavServer.h"

#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace ordel::test;

namespace {

// Puts an encrypting remote, a paused or live WebDAV server and unreachable sftp, S3 and WebDAV
// addresses behind the same library calls, and checks results, error texts and what is left on
// disk. The tests share one library instance, so the retry option set in initTestCase holds for
// them all. Most use an rclone connection string and a temporary folder of their own. Transfers
// run on handles: open, read or write, then commit or close. The cancel tests block such a call in
// a second thread while the main thread cancels the handle, waits for the thread's flag and joins
// it before reading its results.
RcloneLibrary& lib() { return RcloneLibrary::instance(); }

/// A parameter value quoted for a connection string.
QString quoted(const QString& value) { return "'" + QString(value).replace("'", "''") + "'"; }

// One connection string nests inside another here. Quoting the wrapped one doubles its own quotes,
// so ":sftp,pass='a':dir" becomes "':sftp,pass=''a'':dir'" and its commas and colons cannot end
// the outer parameter. The path after the last colon is in clear names and becomes the base folder
// of the fs.
QString cryptFs(const QString& obscuredPassword, const QString& wrapped, const QString& path = {})
{
    // The three-argument arg() fills the places in one pass, so a "%1" inside a password or path
    // is not replaced again.
    return QString(":crypt,password=%1,remote=%2:%3").arg(quoted(obscuredPassword), quoted(wrapped), path);
}

} // namespace

class TestRcloneLibraryRemotes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ORDEL_REQUIRE_RCLONE_LIBRARY();
        // Servers that are not there fail at once instead of after rclone's retry pauses.
        QCOMPARE(lib().call("options/set", {{"main", QJsonObject{{"LowLevelRetries", 1}}}}).status, 200);
    }

    // Writes through the encrypting layer, looks at the raw folder beneath it, then reads back
    // through the same fs string. Names and contents only come back in clear because the password
    // is the same both ways.
    void cryptRoundTrip()
    {
        QTemporaryDir dir;
        const QString fs = cryptFs(lib().obscure("crypt password"), localFs(dir.path()));
        const QByteArray content = "secret notes\n";
        QVERIFY(lib().upload(fs, "docs/note.txt", content).isNull());
        QVERIFY(lib().upload(fs, "top.txt", "t").isNull());

        // The folder holds only encrypted names.
        QCOMPARE(folderEntries(dir.path()).size(), 2);
        // Both clear names must be gone; the count of two just before shows that something was
        // stored for each.
        QVERIFY(!folderEntries(dir.path()).contains("docs") && !folderEntries(dir.path()).contains("top.txt"));

        QString error;
        // The listing goes down into folders and gives the folders themselves as well: "docs" and
        // "docs/note.txt" are separate entries.
        QCOMPARE(listedPaths(lib().listAll(fs, "", &error)), (QSet<QString>{"docs", "docs/note.txt", "top.txt"}));
        QVERIFY2(error.isNull(), qPrintable(error));
        // Asked for "docs", the listing gives "note.txt", not "docs/note.txt". The operations/list
        // call below must agree.
        QCOMPARE(listedPaths(lib().listAll(fs, "docs", &error)), QSet<QString>{"note.txt"});
        const auto reply = lib().call("operations/list", {{"fs", fs}, {"remote", "docs"}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(listedPaths(reply.json.value("list").toArray()), QSet<QString>{"note.txt"});
        QCOMPARE(lib().download(fs, "docs/note.txt", &error), content);
        QVERIFY2(error.isNull(), qPrintable(error));
    }

    // The rows reach a folder in different ways: basePath goes into the fs string, remote is the
    // folder asked for below it. The last row combines both and means docs/deeper.
    void cryptWrongPasswordListingFails_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("remote");
        QTest::newRow("base folder") << "" << "";
        QTest::newRow("sub-folder") << "" << "docs";
        QTest::newRow("base path of the fs") << "docs" << "";
        QTest::newRow("below the base path") << "docs" << "deeper";
    }
    // Crypt encrypts a name the same way each time for one password, so under the wrong password
    // "docs" turns into a name that is not on disk. A plain lookup would then report a missing
    // folder; the error must speak of the password instead.
    void cryptWrongPasswordListingFails()
    {
        QFETCH(QString, basePath);
        QFETCH(QString, remote);
        QTemporaryDir dir;
        // The file lies two folders deep, so under the right password each row's folder exists and
        // a failure can only come from the password.
        QVERIFY(lib().upload(cryptFs(lib().obscure("right"), localFs(dir.path())), "docs/deeper/note.txt", "x").isNull());
        const QString wrongPassword = lib().obscure("wrong");
        const QString fs = cryptFs(wrongPassword, localFs(dir.path()), basePath);

        QString error;
        const QJsonArray items = lib().listAll(fs, remote, &error);
        QVERIFY2(error.contains("does not decrypt"), qPrintable(error));
        // Entries that could not be decrypted must not be passed off as an empty or partial
        // success: no items, and an error.
        QVERIFY(items.isEmpty());
        const auto reply = lib().call("operations/list", {{"fs", fs}, {"remote", remote}, {"opt", QJsonObject{{"recurse", true}}}});
        QVERIFY(reply.status != 200);
        QVERIFY2(reply.json.value("error").toString().contains("does not decrypt"), reply.raw.constData());
        // An obscured password can be turned back into the clear one, so the obscured form must
        // stay out of the messages too.
        QVERIFY(!error.contains(wrongPassword) && !reply.raw.contains(wrongPassword.toUtf8()));
    }

    // The counterpart of the wrong-password test: with the right password, a path that does not
    // exist stays an ordinary 404.
    void cryptMissingFolderIsMissing()
    {
        QTemporaryDir dir;
        const QString fs = cryptFs(lib().obscure("right"), localFs(dir.path()));
        QVERIFY(lib().upload(fs, "docs/note.txt", "x").isNull());
        QCOMPARE(lib().call("operations/list", {{"fs", fs}, {"remote", "nothing/here"}}).status, 404);
    }

    // Crypt pads a name to a multiple of 16 bytes and by default writes it in base32: 200 bytes
    // become 208, then 333 characters, above the usual limit of 255 for one name.
    void cryptNameTooLong()
    {
        // 200 characters fit a local folder, but not once encrypted.
        QTemporaryDir dir;
        const QString fs = cryptFs(lib().obscure("pw"), localFs(dir.path()));
        QCOMPARE(lib().upload(fs, QString(200, 'n'), "x"), QString("ordel:nameTooLong"));
        // The refused upload must not leave a partial or temporary file either.
        QVERIFY(folderEntries(dir.path()).isEmpty());
    }

    // Each row pairs an fs that cannot work with the strings its errors must not contain.
    // Passwords are listed both obscured and in clear, since either form would give them away.
    void secretsStayOutOfErrors_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QStringList>("secrets");
        const QString sftpPass = lib().obscure("sftp clear password");
        const QString sftp = QString(":sftp,host='127.0.0.1',port='1',user='u',pass=%1:dir").arg(quoted(sftpPass));
        // In this row the sftp string is quoted once more as crypt's remote. Obscured passwords
        // hold no quotes, so the doubling leaves them unchanged and a plain text search still
        // finds them.
        const QString cryptPass = lib().obscure("crypt clear password");
        QTest::newRow("crypt over an sftp remote without pinned keys")
            << cryptFs(cryptPass, sftp) << QStringList{sftpPass, "sftp clear password", cryptPass, "crypt clear password"};
        QTest::newRow("s3 without a server")
            << ":s3,provider='Other',endpoint='http://127.0.0.1:1',access_key_id='AKIDORDEL',secret_access_key='S3SECRETVALUE':bucket"
            << QStringList{"S3SECRETVALUE"};
        const QString webdavPass = lib().obscure("webdav clear password");
        QTest::newRow("webdav without a server")
            << QString(":webdav,url='http://127.0.0.1:1',user='u',pass=%1:").arg(quoted(webdavPass))
            << QStringList{webdavPass, "webdav clear password"};
    }
    // Lists, downloads, calls operations/list and uploads on the broken fs, then searches each
    // resulting text for each secret.
    void secretsStayOutOfErrors()
    {
        QFETCH(QString, fs);
        QFETCH(QStringList, secrets);
        QString listError, readError;
        lib().listAll(fs, "", &listError);
        lib().download(fs, "file.txt", &readError);
        const auto reply = lib().call("operations/list", {{"fs", fs}, {"remote", ""}});
        const QString uploadError = lib().upload(fs, "file.txt", "x");
        // The whole raw reply is searched, not only its error field, because a secret could sit in
        // another field.
        const QStringList texts = {listError, readError, QString::fromUtf8(reply.raw), uploadError};
        for (const QString& text : texts) {
            // An empty text contains no secret and would pass unnoticed, so each of the four calls
            // must really have failed with a message.
            QVERIFY(!text.isEmpty());
            for (const QString& secret : secrets)
                QVERIFY2(!text.contains(secret), qPrintable(text));
        }
    }

    // Follows a replacement step by step: the bytes are sent before the commit, yet the target
    // changes only with it.
    void webdavCommitReplacesTarget()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("target.txt"), "old");
        WebdavServer server(dir.path());
        QVERIFY(server.accepts());
        int64_t handle = 0;
        QVERIFY(lib().take(lib().openWrite(server.fs().toUtf8(), "target.txt", 3, 0, &handle)).isNull());
        QVERIFY(lib().take(lib().write(handle, "new", 3)).isNull());
        // Read straight from the served folder, so this shows what is on disk and not what the
        // server reports.
        QCOMPARE(readFile(dir.filePath("target.txt")), QByteArray("old"));
        const QString error = lib().take(lib().commit(handle));
        QVERIFY2(error.isNull(), qPrintable(error));
        QCOMPARE(readFile(dir.filePath("target.txt")), QByteArray("new"));
        // The target is the only entry left, so no temporary name outlives the commit.
        QCOMPARE(folderEntries(dir.path()), QStringList{"target.txt"});
    }

    void cancelUnblocksListingWait()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("sub/file.txt"), "x");
        WebdavServer server(dir.path());
        QVERIFY(server.accepts());
        // Paused before the listing starts, so the listing cannot finish early and the wait has
        // something to block on.
        server.pause();
        int64_t handle = 0;
        QVERIFY(lib().take(lib().listStart(server.fs().toUtf8(), "", 4, &handle)).isNull());
        std::atomic<bool> finished = false;
        QString waitError;
        // The thread works on this function's variables by reference. It sets the flag last, and
        // waitError is read only after the join.
        std::thread waiter([&] {
            char* json = nullptr;
            waitError = lib().take(lib().listWait(handle, &json));
            lib().take(json);
            finished = true;
        });
        int64_t files = 0, folders = 0;
        // While the listing runs its handle can be counted; after the cancelled wait has returned,
        // the same call must give false.
        QVERIFY(lib().listCount(handle, &files, &folders));
        lib().cancel(handle);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        waiter.join();
        QVERIFY(!waitError.isEmpty());
        QVERIFY(!lib().listCount(handle, &files, &folders));
    }

    void cancelUnblocksPendingRead()
    {
        // A paused server stops sending: once the socket buffers are drained, a read blocks.
        // The file is sparse, far larger than those buffers, and takes no room on disk.
        QTemporaryDir dir;
        QFile big(dir.filePath("big.bin"));
        // 1 << 30 is 1 GiB.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 30));
        big.close();
        WebdavServer server(dir.path());
        QVERIFY(server.accepts());
        int64_t handle = 0;
        QVERIFY(lib().take(lib().openRead(server.fs().toUtf8(), "big.bin", &handle)).isNull());
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        char* error = nullptr;
        // One read must succeed before the pause, which shows that the transfer is under way and
        // that the later failure comes from the cancel.
        QVERIFY(lib().read(handle, buffer.data(), buffer.size(), &error) > 0);
        server.pause();

        std::atomic<bool> finished = false;
        int64_t lastCount = 0;
        QString readError;
        CallProgress reads;
        std::thread reader([&] {
            char* failure = nullptr;
            reads.begin();
            // The loop ends on 0 as well as on a negative count. lastCount keeps which it was, so
            // the check for -1 tells a cancelled read from a normal end of file.
            while ((lastCount = lib().read(handle, buffer.data(), buffer.size(), &failure)) > 0)
                reads.returned();
            readError = lib().take(failure);
            finished = true;
        });
        // Once the reads have drained the buffers; the outcome does not depend on it.
        QVERIFY(QTest::qWaitFor([&reads] { return reads.isHeld(); }, 30000));
        lib().cancel(handle);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        reader.join();
        QCOMPARE(lastCount, -1);
        QVERIFY(!readError.isEmpty());
        // A cancelled read handle still has to be closed.
        lib().close(handle);
    }

    void cancelUnblocksPendingWrite()
    {
        // A paused server stops reading: once the socket buffers are full, a write blocks.
        QTemporaryDir dir;
        WebdavServer server(dir.path());
        QVERIFY(server.accepts());
        const QByteArray chunk(1 << 20, 'w');
        int64_t handle = 0;
        // The announced size is 16 GiB, while the writer below sends at most 4096 chunks of 1 MiB,
        // 4 GiB. It therefore cannot complete the file, even if nothing ever blocked.
        QVERIFY(lib().take(lib().openWrite(server.fs().toUtf8(), "big.bin", qint64(1) << 34, 0, &handle)).isNull());
        QVERIFY(lib().take(lib().write(handle, chunk.constData(), chunk.size())).isNull());
        server.pause();

        std::atomic<bool> finished = false;
        QString writeError;
        CallProgress writes;
        std::thread writer([&] {
            writes.begin();
            // Stops at the first error, so the cancel's message is not overwritten by a later
            // write.
            for (int i = 0; i < 4096 && writeError.isNull(); ++i) {
                writeError = lib().take(lib().write(handle, chunk.constData(), chunk.size()));
                writes.returned();
            }
            finished = true;
        });
        // Once the writes have filled the buffers; the outcome does not depend on it.
        QVERIFY(QTest::qWaitFor([&writes] { return writes.isHeld(); }, 30000));
        lib().cancel(handle);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        writer.join();
        QVERIFY(!writeError.isEmpty());
        // Resumed before the close, so that the server can answer any request the close still
        // makes.
        server.resume();
        lib().close(handle);
        QVERIFY(!folderEntries(dir.path()).contains("big.bin"));
    }
};

QTEST_GUILESS_MAIN(TestRcloneLibraryRemotes)
#include "TestRcloneLibraryRemotes.moc"

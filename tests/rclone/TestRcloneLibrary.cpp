// The rclone library through its C entry points: remote-procedure calls, configuration files,
// listings and streamed transfers over local folders.

#include "RcloneLibraryFixture.h"
#include "TestHome.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ordel::test;

namespace {

// Drives rclone through the single RcloneLibrary instance in two ways: JSON calls that answer with
// a status, and handles for listings, reads and writes that are opened, used and then closed, with
// a commit before the close when a write is to count. Strings the C functions hand out go through
// take, where a null result means success. The configuration path and options belong to the
// library and outlast a test, so tests that change the path set it back to /dev/null. One test
// starts this same executable again as a child to watch the library in a fresh environment.
RcloneLibrary& lib() { return RcloneLibrary::instance(); }

// The child puts this value into an S3 connection string and the parent searches the child's
// output for it, so both have to use the same constant.
const char childSecret[] = "CHILDSECRETVALUE";

// The fixed seed gives the same bytes on every run, which keeps a failure repeatable. A shorter
// result is the beginning of a longer one, so contents of different sizes differ by their length.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

/// Drives Debian's `rclone config` menu to encrypt the configuration file with a password.
bool encryptWithRcloneTool(const QString& configPath, const QString& password)
{
    QProcess rclone;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // rclone would take a password from this variable by itself, and the dialogue below would then
    // no longer match its questions.
    environment.remove("RCLONE_CONFIG_PASS");
    rclone.setProcessEnvironment(environment);
    // Prompts may come on either output stream. Merging them lets one buffer be searched for all
    // of them.
    rclone.setProcessChannelMode(QProcess::MergedChannels);
    rclone.start("rclone", {"--config", configPath, "config"});
    if (!rclone.waitForStarted())
        return false;
    // Each answer waits for its prompt: rclone reads its input line by line as it asks.
    const QList<QPair<QByteArray, QByteArray>> dialogue = {
        {"s/q>", "s"},
        {"a/q>", "a"},
        {"NEW configuration password:\npassword:", password.toUtf8()},
        {"Confirm NEW configuration password:\npassword:", password.toUtf8()},
        {"c/u/q>", "q"},
        {"s/q>", "q"}};
    QByteArray output;
    // Marks the end of the last prompt answered. Without it the second "s/q>" would match the
    // first one again, and the "NEW configuration password" text is also contained in the "Confirm
    // NEW" prompt.
    qsizetype seen = 0;
    for (const auto& [prompt, answer] : dialogue) {
        while (output.indexOf(prompt, seen) < 0) {
            // Output comes in pieces that can split a prompt or hold several, so it is collected
            // and searched again after each read. After 10 seconds of silence the function gives
            // up, and the QProcess destructor kills the waiting rclone.
            if (!rclone.waitForReadyRead(10000))
                return false;
            output += rclone.readAll();
        }
        seen = output.indexOf(prompt, seen) + prompt.size();
        rclone.write(answer + "\n");
    }
    // With its input closed, rclone meets the end of input instead of waiting for a further
    // answer.
    rclone.closeWriteChannel();
    return rclone.waitForFinished(10000) && rclone.exitCode() == 0;
}

} // namespace

class TestRcloneLibrary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The child process runs useLibraryInChild alone, and that test checks for the library
        // itself.
        if (qEnvironmentVariableIsSet("ORDEL_RCLONE_CHILD"))
            return;
        ORDEL_REQUIRE_RCLONE_LIBRARY();
    }

    // Both an unknown method and a missing folder give 404, while input that cannot be used, by a
    // missing parameter or broken JSON, gives 400.
    void rpcStatuses_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::newRow("obscure") << "core/obscure" << QByteArray(R"({"clear":"x"})") << 200;
        QTest::newRow("fsinfo") << "operations/fsinfo" << QByteArray(R"({"fs":":local:/"})") << 200;
        QTest::newRow("unknown method") << "no/such/method" << QByteArray("{}") << 404;
        QTest::newRow("missing folder") << "operations/list"
                                        << QByteArray(R"({"fs":":local:/nonexistent-ordel","remote":"x"})") << 404;
        QTest::newRow("missing parameter") << "operations/list" << QByteArray("{}") << 400;
        QTest::newRow("not JSON") << "operations/list" << QByteArray("{fs") << 400;
    }
    void rpcStatuses()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        // callRaw passes the bytes on as they are. The row with broken JSON could not be built
        // from a QJsonObject.
        const auto reply = lib().callRaw(method, input);
        QCOMPARE(reply.status, status);
        if (status == 200)
            return;
        QVERIFY2(reply.json.value("error").isString(), reply.raw.constData());
        // The input may hold connection strings with reversible secrets: never echoed.
        QVERIFY2(!reply.json.contains("input"), reply.raw.constData());
    }

    void rpcOutputs()
    {
        const auto obscured = lib().call("core/obscure", {{"clear", "secret"}});
        QVERIFY(!obscured.json.value("obscured").toString().isEmpty());
        const auto info = lib().call("operations/fsinfo", {{"fs", ":local:/"}});
        QVERIFY(info.json.value("Precision").toDouble() > 0);
        QVERIFY(info.json.value("Features").toObject().value("CanHaveEmptyDirectories").toBool());
    }

    void optionsSet()
    {
        const auto set = lib().call("options/set", {{"main", QJsonObject{{"AskPassword", false}, {"LogLevel", "CRITICAL"}}}});
        QCOMPARE(set.status, 200);
        const auto options = lib().call("options/get", {});
        const auto main = options.json.value("main").toObject();
        // The default of true makes a missing option fail the comparison instead of passing for
        // false.
        QCOMPARE(main.value("AskPassword").toBool(true), false);
        // A block name that rclone does not know is an error, so a misspelt block is not silently
        // ignored.
        QCOMPARE(lib().call("options/set", {{"nosuchblock", QJsonObject{}}}).status, 500);
    }

    void configSetPath()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("data/file.txt"), "x");
        writeFile(dir.filePath("rclone.conf"), "[mine]\ntype = local\n");
        // The name mine exists only in the configuration file, so this listing can succeed only
        // once that file is in use.
        const QJsonObject listing{{"fs", "mine:" + dir.filePath("data")}, {"remote", ""}};

        QCOMPARE(lib().call("config/setpath", {{"path", dir.filePath("rclone.conf")}}).status, 200);
        const auto named = lib().call("operations/list", listing);
        QCOMPARE(named.status, 200);
        QCOMPARE(listedPaths(named.json.value("list").toArray()), QSet<QString>{"file.txt"});

        // Back in memory, the name is gone (an fs made before stays cached under its string).
        QCOMPARE(lib().call("config/setpath", {{"path", "/dev/null"}}).status, 200);
        // The folder is reached as "mine:" plus the parent with remote "data", not by the earlier
        // string. Repeating that string could be answered from the cached fs and hide that the
        // name is gone.
        QVERIFY(lib().call("operations/list", {{"fs", "mine:" + dir.path()}, {"remote", "data"}}).status != 200);
    }

    void configSetPathRefusesUnreadableFile()
    {
        // rclone itself would end the process on a configuration file it cannot decrypt.
        QTemporaryDir dir;
        writeFile(dir.filePath("rclone.conf"), "[mine]\ntype = local\n");
        QVERIFY(encryptWithRcloneTool(dir.filePath("rclone.conf"), "pw-for-setpath"));
        const auto reply = lib().call("config/setpath", {{"path", dir.filePath("rclone.conf")}});
        QCOMPARE(reply.status, 500);
        // The refusal arrives as an ordinary reply with a reason, so the process is still there to
        // report it.
        QVERIFY2(reply.json.value("error").toString().contains("decrypt"), reply.raw.constData());
        // The temporary file disappears with its folder, so the library must not be left pointing
        // at it.
        QCOMPARE(lib().call("config/setpath", {{"path", "/dev/null"}}).status, 200);
    }

    // The file is encrypted with "correct horse" in all but the first row; password is what the
    // reader is then given.
    void readConfigFiles_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("plain") << false << "" << true;
        QTest::newRow("encrypted, right password") << true << "correct horse" << true;
        QTest::newRow("encrypted, wrong password") << true << "wrong horse" << false;
        QTest::newRow("encrypted, no password") << true << "" << false;
    }
    void readConfigFiles()
    {
        QFETCH(bool, encrypt);
        QFETCH(QString, password);
        QFETCH(bool, decodes);
        QTemporaryDir dir;
        const QString path = dir.filePath("rclone.conf");
        writeFile(path, "[box]\ntype = sftp\nhost = example.net\npass = c2VjcmV0\n\n[plain]\ntype = local\n");
        if (encrypt) {
            QVERIFY(encryptWithRcloneTool(path, "correct horse"));
            // Makes sure the tool really encrypted the file. Otherwise the rows meant to fail
            // would be reading plain text.
            QVERIFY(readFile(path).contains("RCLONE_ENCRYPT_V0"));
        }
        char* json = nullptr;
        const QString error = lib().take(lib().readConfig(path.toUtf8(), password.toUtf8(), &json));
        // json is taken before the outcome is known, so that it is handed over on both paths.
        // After a failure it must yield no sections.
        const QJsonObject sections = QJsonDocument::fromJson(lib().take(json).toUtf8()).object();
        if (!decodes) {
            QVERIFY2(error.contains("decrypt"), qPrintable(error));
            QVERIFY(sections.isEmpty());
            // The message may say that decryption failed, but it must not quote values from the
            // file.
            QVERIFY(!error.contains("c2VjcmV0"));
            return;
        }
        QVERIFY2(error.isNull(), qPrintable(error));
        // Values come back as they stand in the file, pass included; reading does not reveal or
        // convert it.
        QCOMPARE(sections.value("box").toObject(),
                 (QJsonObject{{"type", "sftp"}, {"host", "example.net"}, {"pass", "c2VjcmV0"}}));
        QCOMPARE(sections.value("plain").toObject(), (QJsonObject{{"type", "local"}}));
        QCOMPARE(sections.size(), 2);
    }

    void readConfigMissingFile()
    {
        char* json = nullptr;
        const QString error = lib().take(lib().readConfig("/nonexistent-ordel/rclone.conf", "", &json));
        QVERIFY(!error.isEmpty());
        // On failure the output pointer stays null, so the caller has no second string to take.
        QVERIFY(json == nullptr);
    }

    // Paths are relative to the listed folder and not to the fs: the file sub/b.txt appears as
    // "b.txt" when "sub" is listed.
    void listingsAreRelative_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QSet<QString>>("paths");
        QTest::newRow("base folder") << "" << QSet<QString>{"a.txt", "sub", "sub/b.txt", "sub/deeper", "sub/deeper/c.txt"};
        QTest::newRow("sub-folder") << "sub" << QSet<QString>{"b.txt", "deeper", "deeper/c.txt"};
        QTest::newRow("sub-sub-folder") << "sub/deeper" << QSet<QString>{"c.txt"};
    }
    void listingsAreRelative()
    {
        QFETCH(QString, remote);
        QFETCH(QSet<QString>, paths);
        QTemporaryDir dir;
        writeFile(dir.filePath("a.txt"), "a");
        writeFile(dir.filePath("sub/b.txt"), "bb");
        writeFile(dir.filePath("sub/deeper/c.txt"), "ccc");
        const QString fs = localFs(dir.path());

        const auto reply = lib().call(
            "operations/list", {{"fs", fs}, {"remote", remote}, {"opt", QJsonObject{{"recurse", true}}}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(listedPaths(reply.json.value("list").toArray()), paths);

        QString error;
        // The listing that runs behind a handle has to give the same paths as the direct call
        // above, whichever of the two a caller picks.
        const QJsonArray background = lib().listAll(fs, remote, &error);
        QVERIFY2(error.isNull(), qPrintable(error));
        QCOMPARE(listedPaths(background), paths);
        for (const auto& item : background) {
            const auto object = item.toObject();
            QVERIFY(object.contains("Size") && object.contains("ModTime") && object.contains("IsDir"));
        }
    }

    void namesAreTakenAsTheyAre_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("newline") << "two\nlines";
        QTest::newRow("carriage return and tab") << "Icon\r\tx";
        // The opposite case: rclone can show control characters as such symbols, so a name that
        // really holds U+240A must not come back with a newline. The escape takes exactly four hex
        // digits, which leaves "bol" as plain text.
        QTest::newRow("the symbol for a newline") << "sym\u240Abol";
    }
    void namesAreTakenAsTheyAre()
    {
        // Every entry point takes and gives the name itself: on disk, in listings and in stats.
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString fs = localFs(dir.path());
        // The name is used for the folder and for the file, so both parts of the path are put to
        // the test.
        const QString path = "folder " + name + "/" + name;
        QVERIFY(lib().upload(fs, path, "x").isNull());
        // Read from disk without rclone. A conversion done the same way in both directions would
        // go unnoticed in a round trip through the library alone.
        QCOMPARE(readFile(dir.filePath(path)), QByteArray("x"));
        QString error;
        QCOMPARE(listedPaths(lib().listAll(fs, "folder " + name, &error)), QSet<QString>{name});
        QVERIFY2(error.isNull(), qPrintable(error));
        const auto listed = lib().call("operations/list", {{"fs", fs}, {"remote", ""}, {"opt", QJsonObject{{"recurse", true}}}});
        QCOMPARE(listedPaths(listed.json.value("list").toArray()), (QSet<QString>{"folder " + name, path}));
        const auto stat = lib().call("operations/stat", {{"fs", fs}, {"remote", path}});
        QCOMPARE(stat.json.value("item").toObject().value("Path").toString(), path);
        QCOMPARE(stat.json.value("item").toObject().value("Name").toString(), name);
        QCOMPARE(lib().download(fs, path, &error), QByteArray("x"));
        QCOMPARE(lib().call("operations/deletefile", {{"fs", fs}, {"remote", path}}).status, 200);
        QVERIFY(!QFile::exists(dir.filePath(path)));
    }

    void listingCountsAndEnd()
    {
        QTemporaryDir dir;
        // Twenty folders with one file each: 20 files and 20 folders, 40 entries in the full list.
        for (int i = 0; i < 20; ++i)
            writeFile(dir.filePath(QString("f%1/file.txt").arg(i)), "x");
        int64_t handle = 0;
        QVERIFY(lib().take(lib().listStart(localFs(dir.path()).toUtf8(), "", 2, &handle)).isNull());
        QVERIFY(handle > 0);
        // Starting at -1 tells a count that was never filled in from a real zero.
        int64_t files = -1, folders = -1;
        // listCount returns true while the listing runs and false once it has ended. The call that
        // returns false must still deliver the final totals, which are compared next.
        QTRY_VERIFY_WITH_TIMEOUT(!lib().listCount(handle, &files, &folders), 30000);
        QCOMPARE(files, 20);
        QCOMPARE(folders, 20);
        char* json = nullptr;
        // Collecting the result finishes the handle, so the list can be fetched only once.
        QVERIFY(lib().take(lib().listWait(handle, &json)).isNull());
        QCOMPARE(QJsonDocument::fromJson(lib().take(json).toUtf8()).object().value("list").toArray().size(), 40);
        // The handle is finished: counting and cancelling it again change nothing.
        QVERIFY(!lib().listCount(handle, &files, &folders));
        lib().cancel(handle);
        lib().close(handle);
    }

    void listingMissingFolderFails()
    {
        QTemporaryDir dir;
        QString error;
        lib().listAll(localFs(dir.path()), "missing", &error);
        QVERIFY(!error.isEmpty());
    }

    void closeLeavesTargetUntouched()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("target.txt"), "old content");
        int64_t handle = 0;
        // All 11 announced bytes are written below, so the upload is complete in every respect but
        // the commit. That alone has to keep the old content in place.
        QVERIFY(lib().take(lib().openWrite(localFs(dir.path()).toUtf8(), "target.txt", 11, 0, &handle)).isNull());
        QVERIFY(lib().take(lib().write(handle, "new content", 11)).isNull());
        QCOMPARE(readFile(dir.filePath("target.txt")), QByteArray("old content"));
        lib().close(handle);
        QCOMPARE(readFile(dir.filePath("target.txt")), QByteArray("old content"));
        // The unfinished upload must not leave a temporary file beside the target either.
        QCOMPARE(folderEntries(dir.path()), QStringList{"target.txt"});
        // A second close, a cancel and a commit of the finished handle do nothing.
        lib().close(handle);
        lib().cancel(handle);
        // Unlike close and cancel, which are silent here, commit has to report an error: a caller
        // must not believe that the content was stored.
        QVERIFY(!lib().take(lib().commit(handle)).isNull());
        QCOMPARE(readFile(dir.filePath("target.txt")), QByteArray("old content"));
    }

    void commitReplacesTarget_data()
    {
        QTest::addColumn<bool>("announceSize");
        QTest::addColumn<QString>("remote");
        QTest::newRow("size announced") << true << "target.txt";
        QTest::newRow("size not announced") << false << "target.txt";
        // Neither folder exists beforehand, so the upload has to create the parents of its target.
        QTest::newRow("new sub-folder") << true << "new/folder/target.txt";
    }
    void commitReplacesTarget()
    {
        QFETCH(bool, announceSize);
        QFETCH(QString, remote);
        QTemporaryDir dir;
        writeFile(dir.filePath("target.txt"), "old");
        const QByteArray content = randomBytes(300000);
        // 1600000000 seconds plus 250 milliseconds, in nanoseconds. The file must show
        // 1600000000250 milliseconds, so a time cut to whole seconds would be noticed. The product
        // is about 1.6e18 and fits into 64 bits.
        const qint64 modTimeNs = 1600000000LL * 1000000000LL + 250000000LL;
        const QString error = lib().upload(localFs(dir.path()), remote, content, modTimeNs, announceSize);
        QVERIFY2(error.isNull(), qPrintable(error));
        QCOMPARE(readFile(dir.filePath(remote)), content);
        QCOMPARE(QFileInfo(dir.filePath(remote)).lastModified().toMSecsSinceEpoch(), modTimeNs / 1000000);
        // Looks in the folder the target was written to for leftovers carrying the temporary name.
        QVERIFY(!folderEntries(QFileInfo(dir.filePath(remote)).path()).join(",").contains(".ordel-"));
    }

    void wrongByteCountIsNotCommitted_data()
    {
        QTest::addColumn<int>("announced");
        QTest::addColumn<int>("written");
        QTest::newRow("short") << 100 << 90;
        QTest::newRow("long") << 100 << 110;
    }
    void wrongByteCountIsNotCommitted()
    {
        QFETCH(int, announced);
        QFETCH(int, written);
        QTemporaryDir dir;
        writeFile(dir.filePath("target.txt"), "old");
        int64_t handle = 0;
        QVERIFY(lib().take(lib().openWrite(localFs(dir.path()).toUtf8(), "target.txt", announced, 0, &handle)).isNull());
        const QByteArray bytes(written, 'x');
        const QString writeError = lib().take(lib().write(handle, bytes.constData(), bytes.size()));
        const QString commitError = lib().take(lib().commit(handle));
        // Either call may report the wrong count. Ten bytes too many can be noticed during the
        // write, but 90 of 100 bytes only look wrong once the commit says that no more will come.
        QVERIFY(!writeError.isNull() || !commitError.isNull());
        lib().close(handle);
        QCOMPARE(readFile(dir.filePath("target.txt")), QByteArray("old"));
        QCOMPARE(folderEntries(dir.path()), QStringList{"target.txt"});
    }

    void readsBackThreeMegabytes()
    {
        QTemporaryDir dir;
        const QByteArray content = randomBytes(3 * 1024 * 1024);
        const QString fs = localFs(dir.path());
        QVERIFY(lib().upload(fs, "big.bin", content).isNull());
        QString error;
        QCOMPARE(lib().download(fs, "big.bin", &error), content);
        QVERIFY2(error.isNull(), qPrintable(error));
    }

    // A read fills the buffer as long as data remains: 262145 bytes take one full read and one of
    // a single byte. Zero is kept for the end, so an empty file gives it at once.
    void readReturnsZeroOnlyAtTheEnd_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("reads");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("one buffer") << 262144 << 1;
        QTest::newRow("a byte more") << 262145 << 2;
    }
    void readReturnsZeroOnlyAtTheEnd()
    {
        QFETCH(int, size);
        QFETCH(int, reads);
        QTemporaryDir dir;
        writeFile(dir.filePath("file.bin"), QByteArray(size, 'z'));
        int64_t handle = 0;
        QVERIFY(lib().take(lib().openRead(localFs(dir.path()).toUtf8(), "file.bin", &handle)).isNull());
        QByteArray buffer(262144, Qt::Uninitialized);
        int counted = 0;
        // The break on zero skips the increment, so counted holds only the reads that brought
        // data.
        for (char* error = nullptr;; ++counted) {
            const int64_t count = lib().read(handle, buffer.data(), buffer.size(), &error);
            QVERIFY2(count >= 0, qPrintable(lib().take(error)));
            if (count == 0)
                break;
        }
        QCOMPARE(counted, reads);
        char* error = nullptr;
        // Reading again past the end gives zero once more and no error.
        QCOMPARE(lib().read(handle, buffer.data(), buffer.size(), &error), 0);
        lib().close(handle);
    }

    // A cancel and close while a read is still running in the backend must wait for it: the
    // local backend's stream panics (and takes the process down) when closed under a read.
    void closingDuringAReadIsSafe()
    {
        QTemporaryDir dir;
        // With a 4 MiB buffer this file takes about 16 reads, which leaves time for the close to
        // fall into the middle of one.
        writeFile(dir.filePath("file.bin"), QByteArray(64 * 1048576, 'r'));
        const QByteArray fs = localFs(dir.path()).toUtf8();
        // Whether the close meets a running read is a matter of timing, so one round proves little
        // and many are run.
        for (int round = 0; round < 200; ++round) {
            int64_t handle = 0;
            QVERIFY(lib().take(lib().openRead(fs, "file.bin", &handle)).isNull());
            std::atomic<bool> reading = false;
            std::thread reader([&] {
                QByteArray buffer(4 * 1048576, Qt::Uninitialized);
                char* error = nullptr;
                // Ends with zero when the file was read to its end, or with a negative count when
                // the cancel came first. Both are fine here.
                while (lib().read(handle, buffer.data(), buffer.size(), &error) > 0)
                    reading = true;
                lib().take(error);
            });
            // Waits until a first read has brought data, so that the cancel hits a stream in use
            // and not one that has yet to start.
            while (!reading)
                std::this_thread::yield();
            lib().cancel(handle);
            lib().close(handle);
            // The join has to come after the close. Joining first would let the reader finish and
            // remove the overlap being tested. It also keeps handle and reading alive for as long
            // as the thread uses them.
            reader.join();
        }
    }

    void concurrentTransfers()
    {
        QTemporaryDir dir;
        const QString fs = localFs(dir.path());
        constexpr int count = 8;
        std::vector<QByteArray> contents;
        // Sizes run from 200000 to 207000 bytes, so data that ended up in another worker's file
        // would show.
        for (int i = 0; i < count; ++i)
            contents.push_back(randomBytes(200000 + i * 1000));
        // Both vectors get their full size before the threads start and each worker touches only
        // its own element, so no lock is needed.
        std::vector<QString> errors(count);
        std::vector<QByteArray> readBack(count);
        std::vector<std::thread> workers;
        for (int i = 0; i < count; ++i)
            workers.emplace_back([&, i] {
                const QString name = QString("dir%1/file.bin").arg(i);
                // Odd and differing chunk sizes, here and in the download, keep the transfers from
                // running in step.
                errors[i] = lib().upload(fs, name, contents[i], 0, true, 4096 + i);
                // Skipping the download after a failed upload keeps the first error from being
                // overwritten.
                if (errors[i].isNull())
                    readBack[i] = lib().download(fs, name, &errors[i], 1000 + i);
            });
        for (auto& worker : workers)
            worker.join();
        // Checked only after the join and on the test's own thread, because a failing QVERIFY2 or
        // QCOMPARE just returns from the function it stands in.
        for (int i = 0; i < count; ++i) {
            QVERIFY2(errors[i].isNull(), qPrintable(errors[i]));
            QCOMPARE(readBack[i], contents[i]);
        }
    }

    void openMissingFileFails()
    {
        QTemporaryDir dir;
        int64_t handle = 0;
        QVERIFY(!lib().take(lib().openRead(localFs(dir.path()).toUtf8(), "missing.txt", &handle)).isEmpty());
        // A failed open leaves the handle at 0, so there is nothing to close.
        QCOMPARE(handle, 0);
    }

    void openRefusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("FIFO") << true;
        QTest::newRow("link to a file") << false;
    }
    void openRefusesWhatIsNotARegularFile()
    {
        // Opening a FIFO would wait for a writer before any handle exists that a cancel could
        // reach; a link would be read through to its target, which the listing left out.
        QFETCH(bool, fifo);
        QTemporaryDir dir;
        writeFile(dir.filePath("target.txt"), "target");
        const QByteArray path = dir.filePath("item").toUtf8();
        // Both calls return 0 on success. The link target is relative and is resolved from the
        // folder that holds the link.
        QCOMPARE(fifo ? mkfifo(path.constData(), 0600) : symlink("target.txt", path.constData()), 0);
        std::atomic<bool> finished = false;
        int64_t handle = 0;
        QString error;
        // The open runs on its own thread, so that the test can time out if it blocks.
        std::thread opener([&] {
            error = lib().take(lib().openRead(localFs(dir.path()).toUtf8(), "item", &handle));
            // Set after error is assigned: once the test sees true, it can read error and handle
            // without a lock.
            finished = true;
        });
        // Should the open wait on the FIFO after all, a writer releases it: the test fails, never hangs.
        const auto joinOpener = qScopeGuard([&] {
            if (!finished)
                ::close(::open(path.constData(), O_WRONLY | O_NONBLOCK));
            // Runs on every way out, a failed check included, and before the variables the thread
            // refers to are destroyed. Destroying a thread that has not been joined would end the
            // process.
            opener.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QVERIFY2(error.contains("is not a regular file"), qPrintable(error));
        QCOMPARE(handle, 0);
    }

    void nameTooLong_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("upload") << "upload";
        QTest::newRow("mkdir") << "operations/mkdir";
    }
    void nameTooLong()
    {
        QFETCH(QString, method);
        QTemporaryDir dir;
        // Usual Linux file systems allow 255 bytes for one name, so 300 letters are refused by the
        // system itself.
        const QString longName = QString(300, 'n');
        const QString fs = localFs(dir.path());
        if (method == "upload") {
            // The error is compared as a whole: it is a fixed code that a caller can recognise,
            // not a message whose wording may vary.
            QCOMPARE(lib().upload(fs, "sub/" + longName, "x"), QString("ordel:nameTooLong"));
        } else {
            const auto reply = lib().call(method, {{"fs", fs}, {"remote", longName}});
            QCOMPARE(reply.json.value("error").toString(), QString("ordel:nameTooLong"));
        }
        // The parent folder may already have been made when the long name is refused, so "sub" is
        // accepted, but nothing else.
        QVERIFY(folderEntries(dir.path()).isEmpty() || folderEntries(dir.path()) == QStringList{"sub"});
    }

    void freshHomeGetsNoRcloneFolder()
    {
        // The library sees the environment the process started with, so a child process with a
        // fresh HOME (and an AWS_CA_BUNDLE, which breaks rclone's S3 client) loads it, uses it
        // and must leave that home empty and its output free of the secrets it was given.
        QTemporaryDir home;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        // Either variable could send rclone's configuration outside the fresh home, and a folder
        // created there would go unseen.
        environment.remove("XDG_CONFIG_HOME");
        environment.remove("RCLONE_CONFIG");
        environment.insert("ORDEL_RCLONE_CHILD", "1");
        environment.insert("AWS_CA_BUNDLE", home.filePath("missing-bundle.pem"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The argument makes Qt Test run just this one function in the child.
        child.start(QCoreApplication::applicationFilePath(), {"useLibraryInChild"});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitCode() == 0, output.constData());
        // The exit code alone is not enough, since a skipped test also ends with 0. The PASS line
        // proves that the child really used the library.
        QVERIFY2(output.contains("PASS   : TestRcloneLibrary::useLibraryInChild()"), output.constData());
        QVERIFY2(!output.contains(childSecret), output.constData());
        QCOMPARE(folderEntries(home.path()), QStringList{});
    }

    void useLibraryInChild()
    {
        // In an ordinary run the function is skipped, because this process has neither the fresh
        // home nor the bad certificate setting.
        if (!qEnvironmentVariableIsSet("ORDEL_RCLONE_CHILD"))
            QSKIP("runs in the child process of freshHomeGetsNoRcloneFolder");
        ORDEL_REQUIRE_RCLONE_LIBRARY();
        QTemporaryDir dir;
        QCOMPARE(lib().call("operations/list", {{"fs", localFs(dir.path())}, {"remote", ""}}).status, 200);
        QVERIFY(lib().upload(localFs(dir.path()), "x.txt", "x").isNull());
        // A single attempt keeps the S3 request, which is bound to fail, from being repeated.
        QCOMPARE(lib().call("options/set", {{"main", QJsonObject{{"LowLevelRetries", 1}}}}).status, 200);
        // The endpoint is a local port where no server is expected, so the request fails without
        // leaving the machine, yet the secret has passed through the library on the way.
        const QString s3 = QString(":s3,provider='Other',endpoint='http://127.0.0.1:1',access_key_id='AKIDORDEL',"
                                   "secret_access_key='%1':bucket").arg(QLatin1String(childSecret));
        const auto reply = lib().call("operations/list", {{"fs", s3}, {"remote", ""}});
        QCOMPARE(reply.status, 500);
        // Either text would mean that the client broke on the AWS_CA_BUNDLE setting before it
        // tried to connect.
        QVERIFY2(!reply.raw.contains("unsupported transport") && !reply.raw.contains("CA bundle"), reply.raw.constData());
        // The address in the error shows that the request got as far as the connection attempt.
        QVERIFY2(reply.raw.contains("127.0.0.1:1"), reply.raw.constData());
    }
};

QTEST_GUILESS_MAIN(TestRcloneLibrary)
#include "TestRcloneLibrary.moc"

// SFTPProvider against a real sshd: base folders, writes, replacement, folders, links, hashing.
#include "LogCapture.h"
#include "SftpFixture.h"

#include "providers/ProviderErrors.h"
#include "sftp/SFTPProvider.h"
#include "sftp/SFTPProviderError.h"
#include "sftp/SshErrors.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

using namespace ordel;
using namespace ordel::test;

namespace {

// Exercises SFTPProvider against a running sshd and checks the outcome through the local file
// system, since the served folder lies on the same machine. One server is started for the whole
// run; each test function and data row begins with an emptied root and a newly connected provider.
// Small writes go through writeFile and a ChunkStream, while the large ones use PatternStream,
// which hashes what it hands out so that the stored file can be checked without keeping its bytes
// in memory.
QByteArray sha256Hex(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(); }

/// A file too large to be written through one session alone (above 64 MiB), its last chunk short.
constexpr qint64 largeFileSize = (qint64(70) << 20) + 17;

/// Chunks of 1 MiB whose bytes depend on their offset, so that a chunk written at the wrong
/// place changes the digest; keeps the digest of what it delivered.
class PatternStream : public ByteStream {
public:
    explicit PatternStream(qint64 size) : size_(size) {}
    // Delivers chunks until offset_ reaches size_: largeFileSize gives 70 full chunks, then one of
    // 17 bytes, then nullopt. The stop token is not looked at, so a cancelled write has to be
    // ended by the code that reads the stream.
    std::optional<QByteArray> next(std::stop_token) override {
        if (offset_ >= size_)
            return std::nullopt;
        // The bytes may start uninitialized because the loop below sets each one.
        QByteArray chunk(qsizetype(std::min<qint64>(size_ - offset_, 1 << 20)), Qt::Uninitialized);
        // 251 does not divide 1 MiB, so chunks start at different values: the first at 0, the
        // second at 1048576 % 251 = 149. With a modulus of 256 every chunk would be alike and
        // swapped chunks would go unnoticed.
        for (qsizetype i = 0; i < chunk.size(); ++i)
            chunk[i] = char((offset_ + i) % 251);
        offset_ += chunk.size();
        digest_.addData(chunk);
        return chunk;
    }
    // Covers the chunks delivered so far, so it stands for the whole file only once the write has
    // drained the stream.
    QByteArray digestHex() const { return digest_.result().toHex(); }

private:
    const qint64 size_;
    qint64 offset_ = 0;
    QCryptographicHash digest_{QCryptographicHash::Sha256};
};

// Feeds the file to the digest through the device instead of loading it whole. A file that cannot
// be opened gives an empty array, which equals no hex digest, so the comparison in the test fails.
QByteArray fileSha256Hex(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(&file);
    return digest.result().toHex();
}

} // namespace

class TestSftpProvider : public QObject {
    Q_OBJECT

    std::unique_ptr<SftpFixture> fixture;
    // Declared after fixture, so it is destroyed first and never outlives the server it talks to.
    std::unique_ptr<SFTPProvider> provider;

    // Returns the byte count reported by the provider's write. When progress is given, it collects
    // the running totals passed to the callback, in the order they arrive.
    qint64 writeFile(const QString& relative, QList<QByteArray> chunks, FileAttributes attributes = {},
                     QList<qint64>* progress = nullptr) {
        ChunkStream stream(std::move(chunks));
        return provider->write(relative, stream, attributes, [&](qint64 written) {
            if (progress)
                progress->append(written);
        }, {});
    }

private slots:
    // A failure here makes Qt Test skip the test functions, so they can use fixture without
    // checking it again.
    void initTestCase() {
        fixture = std::make_unique<SftpFixture>();
        QVERIFY2(fixture->isRunning(), qPrintable(fixture->server().errorText()));
    }
    // Runs before each test function and each data row. A new provider is needed every time
    // because tests leave state behind, such as a transfer pool, recorded disk paths or a closed
    // connection.
    void init() {
        fixture->emptyRoot();
        provider = std::make_unique<SFTPProvider>(fixture->endpoint(), SymlinkMode::asLink, 4);
        provider->connect({});
    }
    void cleanup() { provider.reset(); }
    void cleanupTestCase() { fixture.reset(); }

    // ABSOLUTE is a marker that the test replaces with the fixture's root path. The expected
    // column is what follows the login home, so an empty one means the login home itself.
    void baseFolders_data() {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("resolvedBelowHome");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("tilde") << "~" << "";
        QTest::newRow("relative") << "data" << "/data";
        QTest::newRow("absolute") << "ABSOLUTE" << "/data";
    }
    void baseFolders() {
        QFETCH(QString, basePath);
        QFETCH(QString, resolvedBelowHome);
        if (basePath == u"ABSOLUTE")
            basePath = fixture->root();
        SFTPProvider other(fixture->endpoint(basePath), SymlinkMode::skip, 1);
        other.connect({});
        QCOMPARE(other.resolvedBasePath(), std::optional<QString>(fixture->server().loginHome() + resolvedBelowHome));
        QVERIFY(other.rootExists());
        other.disconnect();
        // Disconnecting drops the resolved path, and rootExists then throws instead of answering
        // false, which keeps a lost connection apart from a missing folder.
        QCOMPARE(other.resolvedBasePath(), std::optional<QString>());
        QVERIFY_THROWS_EXCEPTION(SFTPProviderError, other.rootExists());
    }

    // A base path that is absent, or that names a file, does not make connect fail: it shows in
    // rootExists. Scanning the absent one gives an empty result, not an error.
    void missingBaseFolderIsNoFolder() {
        SFTPProvider other(fixture->endpoint(fixture->path("absent")), SymlinkMode::skip, 1);
        other.connect({});
        QVERIFY(!other.rootExists());
        QVERIFY(other.scan(QString(), {}).empty());
        fixture->write("file", "x");
        SFTPProvider onFile(fixture->endpoint(fixture->path("file")), SymlinkMode::skip, 1);
        onFile.connect({});
        QVERIFY(!onFile.rootExists());
    }

    void writeCreatesParentsAndReportsProgress() {
        QList<qint64> progress;
        QCOMPARE(writeFile("a/b/c.txt", {"0123456789", "", "abcde"}, {}, &progress), qint64(15));
        // Progress carries running totals, one per chunk: 10 after the first, 10 again for the
        // empty chunk, then 10 + 5 = 15.
        QCOMPARE(progress, (QList<qint64>{10, 10, 15}));
        QCOMPARE(readFile(fixture->path("a/b/c.txt")), QByteArray("0123456789abcde"));
        QVERIFY(temporaryFilesIn(fixture->path("a/b")).isEmpty());
        // A stream without chunks still has to create the file, and an expected size of 0 counts
        // as met.
        QCOMPARE(writeFile("empty", {}, {.expectedSize = 0}), qint64(0));
        QCOMPARE(QFileInfo(fixture->path("empty")).size(), qint64(0));
    }

    void writeReplacesFileAndLinkLeavingNoTemporaryFile() {
        fixture->write("old.txt", "old content");
        fixture->write("target.txt", "link target");
        // The link text is relative, so it resolves to target.txt in the same folder.
        QVERIFY(QFile::link("target.txt", fixture->path("link")));
        writeFile("old.txt", {"new"});
        // Writing to a link replaces the link itself. If the write followed it, target.txt would
        // receive the new content and the check on it below would fail.
        writeFile("link", {"replaces the link"});
        QCOMPARE(readFile(fixture->path("old.txt")), QByteArray("new"));
        QVERIFY(!QFileInfo(fixture->path("link")).isSymLink());
        QCOMPARE(readFile(fixture->path("link")), QByteArray("replaces the link"));
        QCOMPARE(readFile(fixture->path("target.txt")), QByteArray("link target"));
        QVERIFY(temporaryFilesIn(fixture->root()).isEmpty());
    }

    void sizeMismatchLeavesTargetUntouched() {
        fixture->write("t.txt", "original");
        try {
            // The chunks add up to 15 bytes where 20 are announced, so the write must throw before
            // the finished content takes the target's place.
            writeFile("t.txt", {"0123456789", "abcde"}, {.expectedSize = 20});
            QFAIL("no IncompleteTransferError");
        } catch (const IncompleteTransferError& error) {
            QCOMPARE(error.written, qint64(15));
            QCOMPARE(error.expected, qint64(20));
        }
        QCOMPARE(readFile(fixture->path("t.txt")), QByteArray("original"));
        QVERIFY(temporaryFilesIn(fixture->root()).isEmpty());
    }

    void timesAndPermissionsApplied() {
        const QDateTime date = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
        writeFile("dated", {"x"}, {.modificationDate = date, .permissions = 0640});
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(fixture->path("dated")).constData(), &info), 0);
        QCOMPARE(qint64(info.st_mtime), qint64(1600000000));
        // The mask strips the file type bits from st_mode and leaves the permission and special
        // bits.
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        // A date the SFTP time fields cannot carry is left out; the permissions still apply.
        writeFile("undated", {"x"}, {.modificationDate = QDateTime::fromSecsSinceEpoch(-10, Qt::UTC), .permissions = 0600});
        QCOMPARE(::stat(QFile::encodeName(fixture->path("undated")).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        // Without a usable date the file keeps the time of the write itself; the ten minutes leave
        // room for a slow run.
        QVERIFY(qAbs(qint64(info.st_mtime) - QDateTime::currentSecsSinceEpoch()) < 600);
    }

    void folderInTheWayOfAWrite() {
        fixture->write("dir/keep.txt", "keep");
        // keep.txt is real content, so the folder must survive and the write is refused.
        QVERIFY_THROWS_EXCEPTION(DirectoryInTheWayError, writeFile("dir", {"x"}));
        QCOMPARE(readFile(fixture->path("dir/keep.txt")), QByteArray("keep"));
        // A folder of junk only gives way, as on a local disk.
        fixture->write("junk/.DS_Store", "x");
        writeFile("junk", {"file now"});
        QCOMPARE(readFile(fixture->path("junk")), QByteArray("file now"));
    }

    void createDirectoryWithAFileInTheWay() {
        fixture->write("plain", "x");
        QVERIFY_THROWS_EXCEPTION(DirectoryInTheWayError, provider->createDirectory("plain"));
        // A file in the place of a parent folder is reported with the same error as a file at the
        // path itself.
        QVERIFY_THROWS_EXCEPTION(DirectoryInTheWayError, provider->createDirectory("plain/below"));
        provider->createDirectory("new/deeper/still");
        QVERIFY(QFileInfo(fixture->path("new/deeper/still")).isDir());
        provider->createDirectory("new/deeper"); // an existing folder is success
    }

    // The deletion rules in one sequence: deleteFile takes files and links but no folders, and
    // removeDirectory takes a folder only when nothing but junk files is left in it.
    void deleteFileAndRemoveDirectory() {
        fixture->write("f", "x");
        fixture->write("d/notes", "x");
        fixture->write("d/.DS_Store", "x");
        QVERIFY(QFile::link("d", fixture->path("dlink")));
        QVERIFY_THROWS_EXCEPTION(DirectoryInTheWayError, provider->deleteFile("d"));
        // dlink points to a folder but is itself a link, so it is deleted as one and the folder
        // behind it stays.
        provider->deleteFile("dlink");
        QVERIFY(QFileInfo(fixture->path("d")).isDir());
        provider->deleteFile("f");
        QVERIFY(!QFileInfo::exists(fixture->path("f")));
        // A second deletion of the same file is an error, whereas removing an absent folder, at
        // the end of this test, succeeds.
        QVERIFY_THROWS_EXCEPTION(SFTPRequestError, provider->deleteFile("f"));
        try {
            provider->removeDirectory("d");
            QFAIL("no DirectoryNotEmptyError");
        } catch (const DirectoryNotEmptyError& error) {
            // Only notes is named: the junk file beside it does not count as a leftover.
            QCOMPARE(error.leftovers, QStringList{"notes"});
        }
        // The refusal must come before any junk is deleted, so a folder that stays keeps its
        // contents.
        QVERIFY(QFileInfo::exists(fixture->path("d/.DS_Store")));
        fixture->write("j/.DS_Store", "x");
        fixture->write("j/._x", "x");
        fixture->write("j/.ordel-0a1b2c3d.tmp", "x");
        provider->removeDirectory("j");
        QVERIFY(!QFileInfo::exists(fixture->path("j")));
        // Here .DS_Store is a folder, not a file. The removal must fail without descending into
        // it, and since the name is on the junk list, leftovers stays empty.
        QDir().mkpath(fixture->path("s/.DS_Store"));
        fixture->handOver(fixture->root());
        try {
            provider->removeDirectory("s");
            QFAIL("no DirectoryNotEmptyError");
        } catch (const DirectoryNotEmptyError& error) {
            QCOMPARE(error.leftovers, QStringList());
        }
        provider->removeDirectory("absent");
    }

    void createSymlinkReplacesWhatIsThere() {
        fixture->write("file", "x");
        fixture->write("junkdir/Thumbs.db", "x");
        fixture->write("full/x.txt", "x");
        // The link's target does not exist; the text is stored as given and not checked.
        provider->createSymlink("file", "../elsewhere");
        QCOMPARE(QFileInfo(fixture->path("file")).symLinkTarget(), QFileInfo(fixture->root() + "/../elsewhere").absoluteFilePath());
        QCOMPARE(QFile::symLinkTarget(fixture->path("file")).isEmpty(), false);
        provider->createSymlink("junkdir", "t");
        QVERIFY(QFileInfo(fixture->path("junkdir")).isSymLink());
        // x.txt is real content, so this folder does not give way as junkdir did.
        QVERIFY_THROWS_EXCEPTION(DirectoryInTheWayError, provider->createSymlink("full", "t"));
        provider->createSymlink("new/parent/link", "target with space");
        char buffer[256] = {};
        // readlink writes no terminating zero. The buffer is zeroed beforehand and much longer
        // than the 17 bytes expected, so it can be read as a C string afterwards.
        QVERIFY(::readlink(QFile::encodeName(fixture->path("new/parent/link")).constData(), buffer, sizeof buffer) > 0);
        QCOMPARE(QByteArray(buffer), QByteArray("target with space"));
    }

    void statOfPaths() {
        fixture->write("f.txt", "12345");
        // The empty path means the base folder, and a folder reports size 0 whatever the file
        // system says.
        const FileEntry root = provider->stat(QString());
        QVERIFY(root.isDirectory);
        QCOMPARE(root.size, qint64(0));
        const FileEntry file = provider->stat("f.txt");
        QCOMPARE(file.size, qint64(5));
        QVERIFY(!file.isDirectory);
        QVERIFY(file.permissions.has_value());
        QVERIFY(QFile::link("f.txt", fixture->path("l")));
        // stat describes the link itself and does not follow it to f.txt.
        QVERIFY(provider->stat("l").isSymlink);
        QVERIFY_THROWS_EXCEPTION(SFTPRequestError, provider->stat("missing"));
    }

    void readStreamGivesTheBytes() {
        // 3 * 262144 + 17 = 786449 bytes, an odd length, so the end of the file does not fall on a
        // power-of-two block boundary.
        QByteArray big(3 * 262144 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i * 7);
        fixture->write("big", big);
        fixture->write("empty", "");
        QCOMPARE(readAll(*provider->readStream("big")), big);
        QCOMPARE(readAll(*provider->readStream("empty")), QByteArray());
        QVERIFY_THROWS_EXCEPTION(SFTPRequestError, readAll(*provider->readStream("missing")));
        // A stream dropped after one chunk stops its reader and gives the session back.
        provider->prepareTransfers(2);
        // Four streams are dropped half read while the pool was prepared for two, so sessions that
        // were not given back would run out before the loop ends.
        for (int i = 0; i < 4; ++i) {
            auto stream = provider->readStream("big");
            QVERIFY(stream->next({}).has_value());
        }
        QCOMPARE(readAll(*provider->readStream("big")), big);
    }

    // Each name after the first would be misread by a shell if it were put into a command unquoted
    // or taken for an option.
    void remoteHashMatchesLocalDigest_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "plain.bin";
        QTest::newRow("quote") << "o'clock";
        QTest::newRow("command substitution") << "$(touch pwned)";
        QTest::newRow("leading dash") << "-n";
        QTest::newRow("line break") << "a\nb";
    }
    void remoteHashMatchesLocalDigest() {
        QFETCH(QString, name);
        const QByteArray content = "content of " + name.toUtf8();
        fixture->write(name, content);
        QCOMPARE(provider->contentHash(name, {}).toUtf8(), sha256Hex(content));
        // If the substitution in the file name were run, touch would create pwned in the command's
        // working folder; both likely places are checked.
        QVERIFY(!QFileInfo::exists(fixture->root() + "/pwned"));
        QVERIFY(!QFileInfo::exists(fixture->server().loginHome() + "/pwned"));
    }

    // The pool is prepared first, because the write spreads over several sessions only if they are
    // there.
    void largeWriteOverSeveralSessions() {
        provider->prepareTransfers(4);
        fixture->write("large.bin", "old");
        // Empties the log, so that the line counted below can only come from this write.
        drainLog();
        PatternStream stream(largeFileSize);
        QList<qint64> progress;
        const qint64 written = provider->write("large.bin", stream, {.permissions = 0640, .expectedSize = largeFileSize},
                                               [&](qint64 total) { progress.append(total); }, {});
        QCOMPARE(written, largeFileSize);
        QVERIFY(drainLog().filter("over 4 sessions").size() == 1);
        // Equal digests show that each chunk landed at its own offset, whichever session carried
        // it.
        QCOMPARE(fileSha256Hex(fixture->path("large.bin")), stream.digestHex());
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(fixture->path("large.bin")).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        QVERIFY(!progress.isEmpty());
        // Finds the first neighbours that do not rise, so the totals must be strictly increasing:
        // 10, 10, 15 would fail here. Chunks travelling over several sessions must not make the
        // total stall or step back.
        QVERIFY(std::adjacent_find(progress.begin(), progress.end(), std::greater_equal<>()) == progress.end());
        QCOMPARE(progress.last(), largeFileSize);
        QVERIFY(temporaryFilesIn(fixture->root()).isEmpty());
    }

    void failedLargeWriteLeavesTargetAndNoTemporaryFile_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled midway") << true;
        QTest::newRow("shorter than expected") << false;
    }
    void failedLargeWriteLeavesTargetAndNoTemporaryFile() {
        QFETCH(bool, cancel);
        provider->prepareTransfers(4);
        fixture->write("large.bin", "original");
        PatternStream stream(largeFileSize);
        std::stop_source stop;
        // Asks for the stop once more than 8 MiB of the 70 are reported, when the transfer is well
        // under way. In the other row it does nothing.
        const auto cancelAfterSomeBytes = [&](qint64 total) {
            if (cancel && total > (qint64(8) << 20))
                stop.request_stop();
        };
        // The second row announces one byte more than the stream holds, so the shortfall shows
        // only after everything has been sent.
        const FileAttributes attributes{.expectedSize = largeFileSize + (cancel ? 0 : 1)};
        try {
            provider->write("large.bin", stream, attributes, cancelAfterSomeBytes, stop.get_token());
            QFAIL("the write succeeded");
        } catch (const CancellationError&) {
            // Each handler also checks the row, so the right failure for the wrong reason does not
            // pass.
            QVERIFY(cancel);
        } catch (const IncompleteTransferError& error) {
            QVERIFY(!cancel);
            QCOMPARE(error.written, largeFileSize);
        }
        QCOMPARE(readFile(fixture->path("large.bin")), QByteArray("original"));
        QVERIFY(temporaryFilesIn(fixture->root()).isEmpty());
        // Every session went back to the pool: writes of the full pool still go through.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(writeFile(QStringLiteral("after-%1").arg(i), {"x"}), qint64(1));
    }

    // One transfer needs no pool, so the count stays 0. Larger requests are capped, 40 becoming
    // 16, and a pool that exists is not resized until disconnect clears it. A second disconnect
    // has no effect.
    void transferPoolSize() {
        provider->prepareTransfers(1);
        QCOMPARE(provider->transferSessionCount(), 0);
        provider->prepareTransfers(40);
        QCOMPARE(provider->transferSessionCount(), 16);
        provider->prepareTransfers(3); // a pool exists: unchanged
        QCOMPARE(provider->transferSessionCount(), 16);
        provider->disconnect();
        QCOMPARE(provider->transferSessionCount(), 0);
        provider->disconnect();
    }

    void moveToTrashIsRefused() {
        try {
            provider->moveToTrash("x");
            QFAIL("no error");
        } catch (const SFTPProviderError& error) {
            // The kind is what callers can branch on; the description is the text shown for it.
            QCOMPARE(error.kind, SFTPProviderError::Kind::unsupportedOperation);
            QCOMPARE(error.description(), QStringLiteral("Unsupported operation: SFTP does not support moving to trash"));
        }
        QVERIFY(!provider->supportsTrash());
    }

    // remotePath replaces the part of a path that has a recorded spelling and appends the rest
    // unchanged, so with dir recorded as Dir, dir/x becomes Dir/x below the base.
    void pathsFollowRecordedSpellings() {
        const QString base = *provider->resolvedBasePath();
        QCOMPARE(provider->remotePath("dir/x"), (base + "/dir/x").toUtf8());
        PathMap<QString> map;
        map.insert("dir", "Dir");
        provider->setDiskPaths(map);
        QCOMPARE(provider->remotePath("dir/x"), (base + "/Dir/x").toUtf8());
        QCOMPARE(provider->remotePath(""), base.toUtf8());
        PathMap<QString> deeper;
        deeper.insert("dir/x", "dir/X");
        // The new map replaces the former one: dir/z is spelled with a lower-case dir again, while
        // dir/x/y takes the recorded dir/X for its first two parts.
        provider->setDiskPaths(deeper);
        QCOMPARE(provider->remotePath("dir/x/y"), (base + "/dir/X/y").toUtf8());
        QCOMPARE(provider->remotePath("dir/z"), (base + "/dir/z").toUtf8());
    }

    void notConnected() {
        SFTPProvider idle(fixture->endpoint(), SymlinkMode::skip, 0);
        // The requested concurrency is clamped to between 1 and 10: 0 gives 1 and 25 gives 10.
        QCOMPARE(idle.scanConcurrency(), 1);
        QCOMPARE(SFTPProvider(fixture->endpoint(), SymlinkMode::skip, 25).scanConcurrency(), 10);
        QVERIFY_THROWS_EXCEPTION(SFTPProviderError, idle.stat("x"));
        QVERIFY_THROWS_EXCEPTION(SFTPProviderError, idle.scan(QString(), {}));
        // Creating the stream and reading it are one expression, so the error may come from either
        // step.
        QVERIFY_THROWS_EXCEPTION(SFTPProviderError, readAll(*idle.readStream("x")));
        idle.disconnect();
        idle.disconnect();
    }
};

QTEST_GUILESS_MAIN(TestSftpProvider)
#include "TestSftpProvider.moc"

/*
 * Exercises the local backend beyond the shared suite: scans, links, unusual names, writes, local
 * copies and extended attributes. init() gives each case a fresh temporary folder, in which the
 * case builds its tree with file helpers and direct system calls, so that links, FIFOs and modes
 * are exactly as stated. A LocalProvider rooted there then does the work, and the case checks what
 * it returns, what it throws or what is left on the disk. The helpers at the top look at an item
 * itself and not through a link, and turn an expected exception into a value.
 */
#include "EndpointFixtures.h"
#include "ProviderContract.h"
#include "TestHome.h"

#include "model/Cancellation.h"
#include "model/LogStream.h"
#include "providers/LocalFiles.h"
#include "providers/LocalProvider.h"
#include "providers/ProviderErrors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

namespace {

// The system calls take the name as bytes. In the calls below the array is a temporary, so its
// constData() pointer is valid only until the end of that statement.
QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The mask keeps the permission, set-id and sticky bits and drops the file type, so a private file
// gives 0600. A failing lstat gives 0, which looks the same as an item without permissions.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return lstat(native(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// lstat does not follow links, so a link with a missing target still exists here, and a case can
// tell that a link itself was removed.
bool exists(const QString& path) {
    struct stat status {};
    return lstat(native(path).constData(), &status) == 0;
}

// Returns the exception as a value so that a case can look at its fields; an error of a derived
// type is cut down to ErrorType. No exception gives nullopt, and an exception of another type
// passes through to the caller.
template <typename ErrorType, typename Operation>
std::optional<ErrorType> caught(Operation operation) {
    try {
        operation();
    } catch (const ErrorType& error) {
        return error;
    }
    return std::nullopt;
}

/// Calls a check before handing out each chunk after the first.
class WatchedStream : public ByteStream {
public:
    WatchedStream(QList<QByteArray> chunks, std::function<void()> beforeLater)
        : chunks_(std::move(chunks)), beforeLater_(std::move(beforeLater)) {}
    std::optional<QByteArray> next(std::stop_token stop) override {
        // The count includes the call that ends the stream, so two chunks run the check twice:
        // before the second chunk and before the end.
        if (served_++ > 0)
            beforeLater_();
        // Comes after the check, so a stop requested by the check takes effect in this same call
        // and the chunk is not handed out.
        throwIfCancelled(stop);
        if (chunks_.isEmpty())
            return std::nullopt;
        return chunks_.takeFirst();
    }

private:
    QList<QByteArray> chunks_;
    std::function<void()> beforeLater_;
    int served_ = 0;
};

} // namespace

class TestLocalProvider : public QObject {
    Q_OBJECT
private slots:
    // Assigning the new folder removes the previous one with its contents; the last one goes with
    // the test object.
    void init() { folder_ = std::make_unique<QTemporaryDir>(); }

    void clampsScanConcurrency_data();
    void clampsScanConcurrency();
    void capsScanConcurrencyOnANetworkVolume();
    void expandsTildeInBasePath();
    void statReportsTheItemItself();
    void symlinkedParentIsRefusedUnlessFollowing();
    void reportsProgressPerFolderAndAtTheEnd();
    void linkToBaseFolderIsSkippedWhenFollowing();
    void cancelledScanReturnsWithoutFailing();
    void appliesFiltersWhileWalking();
    void unreadableSubfolderIsIncompleteForAnUnprivilegedUser();
    void nameThatIsNotUtf8IsCarriedAsItsBytes();
    void namesEqualAfterNormalisationGiveOneEntry_data();
    void namesEqualAfterNormalisationGiveOneEntry();
    void linkTargetIsReadWholeWhateverTheSizeHint();
    void foldersAreNeverEnteredThroughALink();
    void removeDirectoryOfFileOrLink();
    void temporaryFileIsPrivateUntilItsFinalMode();
    void cancelledWriteLeavesNothingBehind();
    void writeKeepsDatesBefore1970();
    void copyLocalCopiesRegularFilesOnly_data();
    void copyLocalCopiesRegularFilesOnly();
    void copyLocalKeepsSourceModeAndTime();
    void cancelledCopyLeavesTargetUntouched();
    void extendedAttributesRoundTrip();

private:
    QString path(const QString& relative) const { return folder_->filePath(relative); }
    std::unique_ptr<QTemporaryDir> folder_;
};

// The number of parallel folder reads is kept between 1 and 50 on a local disk: 0 and -3 rise to
// 1, 64 drops to 50, and 10 stays.
void TestLocalProvider::clampsScanConcurrency_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("used");
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -3 << 1;
    QTest::newRow("within") << 10 << 10;
    QTest::newRow("above the local cap") << 64 << 50;
}

void TestLocalProvider::clampsScanConcurrency() {
    QFETCH(int, requested);
    QFETCH(int, used);
    QCOMPARE(LocalProvider(folder_->path(), SymlinkMode::skip, requested).scanConcurrency(), used);
}

void TestLocalProvider::capsScanConcurrencyOnANetworkVolume() {
    // The table declares the temporary folder to be a cifs mount, so the provider treats it as a
    // network volume without a real share.
    const QString table =
        writeMountTable(path("mountinfo"), folder_->path(), folder_->path(), "cifs", "//nas/share");
    // The log is shared by the whole process. Entries left by earlier cases are taken out first,
    // or the check below would read one of those.
    while (LogStream::shared().next(std::chrono::milliseconds(0))) {
    }
    const LocalProvider network(folder_->path(), SymlinkMode::skip, 64, table);
    QVERIFY(network.isNetworkFS());
    QVERIFY(!network.supportsTrash());
    QCOMPARE(network.scanConcurrency(), 16);
    const std::optional<LogEntry> logged = LogStream::shared().next(std::chrono::milliseconds(0));
    QVERIFY(logged);
    QCOMPARE(logged->message, "Network filesystem detected at " + folder_->path() + ", scan concurrency capped to 16");
    QCOMPARE(LocalProvider(folder_->path(), SymlinkMode::skip, 0, table).scanConcurrency(), 1);
    // A request of 0 is raised to 1 and not capped, so no message follows although the volume is a
    // network one.
    QVERIFY(!LogStream::shared().next(std::chrono::milliseconds(0)));
    // Without the table the real mounts count, so this check needs a temporary folder on a local
    // disk.
    QVERIFY(!LocalProvider(folder_->path(), SymlinkMode::skip, 64).isNetworkFS());
}

// The home must exist before the provider is built, because the tilde stands for it. The prefix is
// the base path plus a slash, except for "/", which already ends in one; adding another would turn
// "etc" into "//etc". An empty relative path gives the base path without a trailing slash.
void TestLocalProvider::expandsTildeInBasePath() {
    TestHome home;
    const LocalProvider sync("~/Sync", SymlinkMode::skip, 1);
    QCOMPARE(sync.basePath(), home.path() + "/Sync");
    QCOMPARE(sync.basePathPrefix(), home.path() + "/Sync/");
    const LocalProvider root("/", SymlinkMode::skip, 1);
    QCOMPARE(root.basePathPrefix(), QString("/"));
    QCOMPARE(root.fullPath("etc"), QString("/etc"));
    QCOMPARE(sync.fullPath(""), home.path() + "/Sync");
}

void TestLocalProvider::statReportsTheItemItself() {
    writeFile(path("f.txt"), "12345");
    QVERIFY(symlink("f.txt", native(path("l")).constData()) == 0);
    QDir().mkpath(path("d"));
    LocalProvider provider(folder_->path(), SymlinkMode::skip, 1);
    const FileEntry file = provider.stat("f.txt");
    QCOMPARE(file.size, 5);
    QCOMPARE(file.modificationDate, QFileInfo(path("f.txt")).lastModified().toUTC());
    QVERIFY(provider.stat("l").isSymlink);
    QVERIFY(provider.stat("d").isDirectory);
    // A folder reports 0 whatever size the file system keeps for it.
    QCOMPARE(provider.stat("d").size, 0);
    QVERIFY(caught<PosixError>([&] { provider.stat("missing"); }));
    QVERIFY(provider.rootExists());
    // A regular file at the base path does not count as a root: it has to be a folder.
    QVERIFY(!LocalProvider(path("f.txt"), SymlinkMode::skip, 1).rootExists());
}

void TestLocalProvider::symlinkedParentIsRefusedUnlessFollowing() {
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath("x"), "outside");
    QVERIFY(symlink(native(elsewhere.path()).constData(), native(path("a")).constData()) == 0);
    LocalProvider skipping(folder_->path(), SymlinkMode::skip, 1);
    // A refusal counts only if the error names "a", the link met on the way, and not the full path
    // that was asked for.
    const auto refused = [](auto operation) {
        const std::optional<SymlinkedParentError> error = caught<SymlinkedParentError>(operation);
        return error && error->folder == "a";
    };
    ChunkStream stream({"new"});
    QVERIFY(refused([&] { skipping.write("a/x", stream, {}, {}, {}); }));
    QVERIFY(refused([&] { skipping.deleteFile("a/x"); }));
    QVERIFY(refused([&] { skipping.createDirectory("a/sub"); }));
    // The stream is asked for a chunk so that a refusal is also seen when it comes on opening the
    // file and not from readStream() itself.
    QVERIFY(refused([&] { skipping.readStream("a/x")->next({}); }));
    QCOMPARE(readFile(elsewhere.filePath("x")), QByteArray("outside"));

    LocalProvider following(folder_->path(), SymlinkMode::follow, 1);
    QCOMPARE(readAll(*following.readStream("a/x")), QByteArray("outside"));
    // In follow mode the link counts as a folder like others, so this removes the file outside the
    // base folder.
    following.deleteFile("a/x");
    QVERIFY(!exists(elsewhere.filePath("x")));
}

// A single folder with many files gives two reports, one when the folder is done and one at the
// end of the scan. Both carry the full count, so reports do not depend on the number of files
// seen.
void TestLocalProvider::reportsProgressPerFolderAndAtTheEnd() {
    for (int i = 0; i < 1234; ++i)
        QFile(path(QString("f%1").arg(i))).open(QIODevice::WriteOnly);
    LocalProvider provider(folder_->path(), SymlinkMode::skip, 4);
    QList<ScanCount> reports;
    provider.setOnScanProgress([&](ScanCount count) { reports.append(count); });
    QCOMPARE(provider.scan("", {}).size(), 1234u);
    QCOMPARE(reports, (QList<ScanCount>{{1234, 0}, {1234, 0}}));
}

// Following this link would list the folder inside itself, as l/f.txt, l/l/f.txt and so on. The
// link therefore gives no entry and is recorded as skipped.
void TestLocalProvider::linkToBaseFolderIsSkippedWhenFollowing() {
    writeFile(path("f.txt"), "x");
    QVERIFY(symlink(native(folder_->path()).constData(), native(path("l")).constData()) == 0);
    LocalProvider provider(folder_->path(), SymlinkMode::follow, 2);
    QCOMPARE(describe(provider.scan("", {})), QStringList{"f.txt f 1"});
    QVERIFY(provider.skippedLinkPaths().contains("l"));
}

// A stopped scan and a scan of a missing folder both return an empty listing without an exception.
// A caller that must tell them from an empty folder has to look at the stop token or the folder
// itself.
void TestLocalProvider::cancelledScanReturnsWithoutFailing() {
    writeFile(path("a/b/c.txt"), "x");
    LocalProvider provider(folder_->path(), SymlinkMode::skip, 2);
    std::stop_source stop;
    stop.request_stop();
    QVERIFY(provider.scan("", stop.get_token()).empty());
    QVERIFY(provider.scan("missing-folder", {}).empty());
    QVERIFY(provider.incompletePaths().isEmpty());
}

void TestLocalProvider::appliesFiltersWhileWalking() {
    for (const char* file : {"a/b/keep.pdf", "a/b/sub/also.txt", "a/x.txt", "c/other.pdf", "a/b/drop.log"})
        writeFile(path(file), "x");
    LocalProvider provider(folder_->path(), SymlinkMode::skip, 2);
    FilterSet filters;
    // The leading slash ties the pattern to the base folder. "a" is still listed as the way to
    // a/b, but its own file a/x.txt is not, and c is left out entirely. The exclude also holds
    // inside the included folder, so a/b/drop.log is missing.
    filters.includes = QStringList{"/a/b/"};
    filters.excludes = QStringList{"*.log"};
    provider.setScanFilters(filters);
    QCOMPARE(describe(provider.scan("", {})),
             (QStringList{"a d 0", "a/b d 0", "a/b/keep.pdf f 1", "a/b/sub d 0", "a/b/sub/also.txt f 1"}));
}

void TestLocalProvider::unreadableSubfolderIsIncompleteForAnUnprivilegedUser() {
    // Root reads everything, so the scan runs as "nobody" then; the tree must be open to it.
    QTemporaryDir shared(QDir::tempPath() + "/ordel-unreadable-XXXXXX");
    // QTemporaryDir opens its folder to the owner only, and the other user has to pass through it.
    QVERIFY(chmod(native(shared.path()).constData(), 0755) == 0);
    writeFile(shared.filePath("tree/ok/a.txt"), "a");
    writeFile(shared.filePath("tree/x/secret.txt"), "s");
    // Without permissions the folder still shows up in its parent's listing but cannot be opened.
    QVERIFY(chmod(native(shared.filePath("tree/x")).constData(), 0) == 0);
    // Runs on every way out, a failed check included, because a non-root user could not empty the
    // folder while it is closed.
    const auto reopen = qScopeGuard([&] { chmod(native(shared.filePath("tree/x")).constData(), 0755); });
    const QString helper = shared.filePath("scan-listing");
    // The scan runs from a copy in the open folder, since the build folder may be closed to the
    // other user.
    QVERIFY(QFile::copy(qEnvironmentVariable("ORDEL_BINARY_DIR") + "/tests/providers/ordel_scan_listing", helper));
    QVERIFY(chmod(native(helper).constData(), 0755) == 0);

    QProcess scan;
    // An ordinary user is already bound by mode 0. For root, the user and group ids change and the
    // supplementary groups are dropped, as a group could otherwise still give access.
    if (geteuid() == 0)
        scan.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", helper, shared.filePath("tree")});
    else
        scan.start(helper, {shared.filePath("tree")});
    QVERIFY(scan.waitForFinished(30000));
    QCOMPARE(scan.exitCode(), 0);
    QStringList lines = QString::fromUtf8(scan.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Sorted so that the check does not depend on the order in which the scan's workers finish.
    // "x" then appears twice: as an entry from its parent's listing, and as incomplete because its
    // own contents could not be read.
    lines.sort();
    QCOMPARE(lines, (QStringList{"entry ok", "entry ok/a.txt", "entry x", "incomplete x"}));
}

void TestLocalProvider::nameThatIsNotUtf8IsCarriedAsItsBytes() {
    writeFile(path("sub/good.txt"), "g");
    QDir().mkpath(path("junk"));
    // Names whose bytes are not UTF-8: one plain, one junk by its "._" prefix.
    const QByteArray badName = native(path("sub")) + "/bad\xff\xfe.txt";
    // Qt cannot remove such a name with the temporary folder.
    const auto removeBadName = qScopeGuard([&] { unlink(badName.constData()); });
    for (const QByteArray& name : {badName, native(path("junk")) + "/._\xff"})
        writeRawFile(name, "bad");
    LocalProvider provider(folder_->path(), SymlinkMode::skip, 2);
    // A byte that is not UTF-8 is carried as the lone surrogate 0xDC00 plus the byte, so 0xff
    // becomes 0xDCFF and 0xfe becomes 0xDCFE. Valid UTF-8 never decodes to these values, so the
    // original bytes can be restored.
    const QString bad = QStringLiteral("sub/bad") + QChar(0xDCFF) + QChar(0xDCFE) + QStringLiteral(".txt");
    QCOMPARE(describe(provider.scan("", {})),
             (QStringList{"junk d 0", QStringLiteral("junk/._") + QChar(0xDCFF) + " f 3", "sub d 0", bad + " f 3",
                          "sub/good.txt f 1"}));
    QVERIFY(provider.incompletePaths().isEmpty());
    QCOMPARE(readAll(*provider.readStream(bad)), QByteArray("bad"));
    QCOMPARE(provider.stat(bad).size, 3);
    // Removal works on the stored bytes: nothing is lost in decoding.
    provider.removeDirectory("junk");
    // The folder still held its one file, so its removal shows that the "._" prefix was recognised
    // and the file unlinked under its real bytes.
    QVERIFY(!exists(path("junk")));
    provider.deleteFile(bad);
    QVERIFY(access(badName.constData(), F_OK) != 0);
}

void TestLocalProvider::linkTargetIsReadWholeWhateverTheSizeHint() {
    // Links can change after the status that sized the buffer; a short hint must not cut them.
    const QByteArray target = QByteArray(300, 'x') + "/end";
    // The target need not exist, as symlink() stores the text without checking it.
    QCOMPARE(symlink(target.constData(), native(path("long")).constData()), 0);
    const int folder = open(native(folder_->path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto closeFolder = qScopeGuard([folder] { close(folder); });
    // The target has 304 bytes: hints of 0 and 1 are too short, its own size fits exactly and 5000
    // leaves room. readlink() does not say when it cuts a target, so a buffer filled to the last
    // byte may hold a shortened one, which makes the exact size an edge case too.
    for (const qsizetype hint : {qsizetype(0), qsizetype(1), target.size(), qsizetype(5000)})
        QCOMPARE(localfiles::readLinkTarget(folder, "long", hint).value_or(QByteArray()), target);
    QVERIFY(!localfiles::readLinkTarget(folder, "missing", 10));
}

void TestLocalProvider::foldersAreNeverEnteredThroughALink() {
    // A folder swapped for a link after its parent was listed must not be walked: the walk
    // opens folders by resolved paths in which no component may be a link.
    writeFile(path("real/sub/file.txt"), "f");
    QCOMPARE(symlink("real", native(path("link")).constData()), 0);
    // Succeeds only if no part of the path is a link, so the temporary folder's own path must be
    // free of links as well.
    const int opened = localfiles::openFolderWithoutLinks(native(path("real/sub")));
    QVERIFY(opened >= 0);
    close(opened);
    // The link is in the middle of the path. O_NOFOLLOW looks only at the last component and would
    // let it through.
    QCOMPARE(localfiles::openFolderWithoutLinks(native(path("link/sub"))), -1);
    QCOMPARE(errno, ELOOP);
    // A base folder reached through a link is still walked, from its resolved path.
    LocalProvider throughLink(path("link"), SymlinkMode::skip, 2);
    QCOMPARE(describe(throughLink.scan("", {})), (QStringList{"sub d 0", "sub/file.txt f 1"}));
    QVERIFY(throughLink.incompletePaths().isEmpty());
}

void TestLocalProvider::namesEqualAfterNormalisationGiveOneEntry_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("listed");
    // U+00E9 is one character, while the second name is "e" followed by the combining accent
    // U+0301. On the disk these are two files, and the composed form is the one listed.
    QTest::newRow("composed and decomposed") << QString("Caf\u00e9") << QString("Cafe\u0301") << QString("Caf\u00e9");
    // The Kelvin sign composes to a plain ASCII letter.
    QTest::newRow("a plain name and a sign that composes to it") << QString("K") << QString("\u212a") << QString("K");
}

void TestLocalProvider::namesEqualAfterNormalisationGiveOneEntry() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, listed);
    writeFile(path(first), "first");
    writeFile(path(second), "second");
    LocalProvider provider(folder_->path(), SymlinkMode::skip, 1);
    const FileListing listing = provider.scan("", {});
    // One entry for two files keeps relative paths unique in a listing. Which of the two files the
    // entry describes is left open here.
    QCOMPARE(listing.size(), 1u);
    QCOMPARE(listing.front().relativePath, listed);
}

void TestLocalProvider::removeDirectoryOfFileOrLink() {
    writeFile(path("file"), "x");
    QDir().mkpath(path("folder/inner"));
    QVERIFY(symlink("folder", native(path("link")).constData()) == 0);
    LocalProvider provider(folder_->path(), SymlinkMode::skip, 1);
    const std::optional<PosixError> notFolder = caught<PosixError>([&] { provider.removeDirectory("file"); });
    // A regular file is refused with the error that rmdir() gives for one.
    QVERIFY(notFolder && notFolder->code == ENOTDIR);
    // A link to a folder is removed as a link, and the inner folder checked below shows that it
    // was not followed.
    provider.removeDirectory("link");
    QVERIFY(!exists(path("link")));
    QVERIFY(QFileInfo(path("folder/inner")).isDir());
}

void TestLocalProvider::temporaryFileIsPrivateUntilItsFinalMode() {
    LocalProvider provider(folder_->path(), SymlinkMode::skip, 1);
    QList<mode_t> temporaryModes;
    WatchedStream stream({"secret ", "content"}, [&] {
        // Runs while the write is still waiting for data, when the temporary file is on the disk.
        // The name starts with a dot, so hidden files have to be listed.
        for (const QString& name : QDir(folder_->path()).entryList({".ordel-*"}, QDir::Hidden | QDir::Files))
            temporaryModes.append(modeOf(path(name)));
    });
    FileAttributes attributes;
    attributes.permissions = 0640;
    attributes.modificationDate = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    provider.write("private.txt", stream, attributes, {}, {});
    // One reading comes before the second chunk and one before the end of the stream. Setting 0640
    // early would let the group read unfinished content. An empty list would fail too, so this
    // also proves that a temporary file was there.
    QCOMPARE(temporaryModes, (QList<mode_t>{0600, 0600}));
    QCOMPARE(modeOf(path("private.txt")), mode_t(0640));
    QCOMPARE(QFileInfo(path("private.txt")).lastModified().toSecsSinceEpoch(), 1700000000);
}

void TestLocalProvider::cancelledWriteLeavesNothingBehind() {
    writeFile(path("target.txt"), "old");
    LocalProvider provider(folder_->path(), SymlinkMode::skip, 1);
    std::stop_source stop;
    // The stop comes after "new " has been handed out and before "content", so the write ends
    // midway.
    WatchedStream stream({"new ", "content"}, [&] { stop.request_stop(); });
    QVERIFY(caught<CancellationError>([&] { provider.write("target.txt", stream, {}, {}, stop.get_token()); }));
    QCOMPARE(readFile(path("target.txt")), QByteArray("old"));
    // Hidden files are listed, so a leftover temporary file would show up.
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Hidden | QDir::Files), QStringList{"target.txt"});
}

void TestLocalProvider::writeKeepsDatesBefore1970() {
    LocalProvider provider(folder_->path(), SymlinkMode::skip, 1);
    FileAttributes attributes;
    // This is one and a half seconds before the epoch. The system wants nanoseconds from 0 to
    // 999999999, so the time has to be given as -2 seconds plus 500000000 nanoseconds; plain
    // division would give -1 second and a negative rest, which is rejected.
    attributes.modificationDate = QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC);
    ChunkStream stream({"old"});
    provider.write("old.txt", stream, attributes, {}, {});
    QCOMPARE(provider.stat("old.txt").modificationDate, *attributes.modificationDate);
}

void TestLocalProvider::copyLocalCopiesRegularFilesOnly_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<SymlinkMode>("mode");
    QTest::addColumn<bool>("copied");
    for (const auto& [mode, name] : {std::pair{SymlinkMode::skip, "skip"}, std::pair{SymlinkMode::follow, "follow"},
                                     std::pair{SymlinkMode::asLink, "asLink"}}) {
        QTest::addRow("FIFO, %s", name) << "pipe" << mode << false;
        // The target is a device that delivers zeros without end, so it is refused in follow mode
        // as well: following a link is allowed only to a regular file.
        QTest::addRow("link to /dev/zero, %s", name) << "zero" << mode << false;
        QTest::addRow("folder, %s", name) << "folder" << mode << false;
        QTest::addRow("regular file, %s", name) << "file.txt" << mode << true;
        // The only source whose result depends on the mode: followed, the link gives the file's
        // content; otherwise it is refused.
        QTest::addRow("link to a file, %s", name) << "link" << mode << (mode == SymlinkMode::follow);
    }
}

void TestLocalProvider::copyLocalCopiesRegularFilesOnly() {
    QFETCH(QString, source);
    QFETCH(SymlinkMode, mode);
    QFETCH(bool, copied);
    QTemporaryDir targetFolder;
    writeFile(path("file.txt"), "content");
    QDir().mkpath(path("folder"));
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a copy
    // that tried it would hang.
    QVERIFY(mkfifo(native(path("pipe")).constData(), 0644) == 0);
    QVERIFY(symlink("/dev/zero", native(path("zero")).constData()) == 0);
    QVERIFY(symlink("file.txt", native(path("link")).constData()) == 0);
    LocalProvider from(folder_->path(), mode, 1);
    LocalProvider to(targetFolder.path(), mode, 1);
    // Both outcomes are checked: a copy that should have been refused fails at QVERIFY(copied),
    // and a refusal that should have been a copy fails in the handler with the error's text.
    try {
        from.copyLocal(source, to, "sub/copy", {}, {});
        QVERIFY(copied);
        QCOMPARE(readFile(targetFolder.filePath("sub/copy")), QByteArray("content"));
    } catch (const Error& error) {
        QVERIFY2(!copied, qPrintable(error.description()));
        QVERIFY(!exists(targetFolder.filePath("sub/copy")));
    }
    // Counts hidden files too, so neither a copy nor a refusal may leave a temporary file. A "sub"
    // folder that was never created gives an empty list and passes as well.
    QCOMPARE(QDir(targetFolder.filePath("sub")).entryList(QDir::Hidden | QDir::Files).size(), copied ? 1 : 0);
}

void TestLocalProvider::copyLocalKeepsSourceModeAndTime() {
    QTemporaryDir targetFolder;
    writeFile(path("private.txt"), QByteArray(3 * 1024 * 1024, 'p'));
    QVERIFY(chmod(native(path("private.txt")).constData(), 0600) == 0);
    // The target already has content, a mode and a time of its own; all three must be replaced by
    // those of the source.
    writeFile(targetFolder.filePath("private.txt"), "older");
    LocalProvider from(folder_->path(), SymlinkMode::skip, 1);
    LocalProvider to(targetFolder.path(), SymlinkMode::skip, 1);
    from.copyLocal("private.txt", to, "private.txt", {}, {});
    QCOMPARE(readFile(targetFolder.filePath("private.txt")), QByteArray(3 * 1024 * 1024, 'p'));
    QCOMPARE(modeOf(targetFolder.filePath("private.txt")), mode_t(0600));
    QCOMPARE(QFileInfo(targetFolder.filePath("private.txt")).lastModified(), QFileInfo(path("private.txt")).lastModified());
}

void TestLocalProvider::cancelledCopyLeavesTargetUntouched() {
    QTemporaryDir targetFolder;
    writeFile(path("big"), QByteArray(1024 * 1024, 'b'));
    writeFile(targetFolder.filePath("big"), "old");
    LocalProvider from(folder_->path(), SymlinkMode::skip, 1);
    LocalProvider to(targetFolder.path(), SymlinkMode::skip, 1);
    std::stop_source stop;
    // The token is stopped before the copy starts, so even the first step has to respect it.
    stop.request_stop();
    QVERIFY(caught<CancellationError>([&] { from.copyLocal("big", to, "big", {}, stop.get_token()); }));
    QCOMPARE(readFile(targetFolder.filePath("big")), QByteArray("old"));
    QCOMPARE(QDir(targetFolder.path()).entryList(QDir::Hidden | QDir::Files), QStringList{"big"});
}

void TestLocalProvider::extendedAttributesRoundTrip() {
    writeFile(path("a"), "x");
    writeFile(path("b"), "y");
    // Some file systems refuse attributes in the user namespace. This first call doubles as the
    // probe, and the case is skipped where it fails.
    if (lsetxattr(native(path("a")).constData(), "user.colour", "blue", 4, 0) != 0)
        QSKIP("this file system keeps no user attributes");
    // An attribute with an empty value must come back as present and empty, not be dropped as if
    // it were missing.
    lsetxattr(native(path("a")).constData(), "user.empty", "", 0, 0);
    // The quarantine mark is set on the file but absent from the expected map: reading leaves it
    // out, so it is not carried over to "b".
    lsetxattr(native(path("a")).constData(), "user.com.apple.quarantine", "q", 1, 0);
    LocalProvider provider(folder_->path(), SymlinkMode::skip, 1);
    const ExtendedAttributes attributes = provider.readExtendedAttributes("a");
    QCOMPARE(attributes, (ExtendedAttributes{{"user.colour", "blue"}, {"user.empty", ""}}));
    provider.writeExtendedAttributes("b", attributes);
    QCOMPARE(provider.readExtendedAttributes("b"), attributes);
    // A missing file gives an empty map and no exception, unlike stat(), which throws PosixError.
    QVERIFY(provider.readExtendedAttributes("missing").isEmpty());
}

QTEST_GUILESS_MAIN(TestLocalProvider)
#include "TestLocalProvider.moc"

/*
 * Runs one set of behaviour checks against the SyncProvider that a factory makes. A ContractTree
 * gives a second view of the same storage and prepares files or inspects results without going
 * through the provider. init builds a fresh fixture, provider() connects a backend to the root of
 * its tree, and cleanup drops the fixture again. ContractCapabilities decides which checks are
 * skipped or expect another outcome. DiskTree is the tree for a local folder, and ChunkStream
 * feeds writes in chosen pieces.
 */
#include "ProviderContract.h"

#include "TestHome.h"
#include "model/Cancellation.h"
#include "platform/FileNameCodec.h"
#include "providers/ProviderErrors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ordel::test {

// Members are destroyed in reverse order, so the tree goes before the outside folder and the
// private home.
struct ProviderContract::Fixture {
    TestHome home;
    QTemporaryDir outside;
    std::unique_ptr<ContractTree> tree;
};

namespace {

QByteArray native(const QString& path) { return encodeFileName(path); }

/// A temporary local folder, prepared and inspected with plain file-system calls.
class DiskTree : public ContractTree {
public:
    QString root() const override { return folder_.path(); }
    // Plain system calls on the stored bytes, so that names that are not UTF-8 work too.
    void writeFile(const QString& relative, const QByteArray& content) override {
        // open() does not create parents. An empty parent path splits into no components and makes
        // nothing.
        makeFolder(parentPath(relative));
        const int fd = open(native(at(relative)).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY2(fd >= 0, qPrintable(relative));
        // A partial write counts as a failure and is not retried.
        const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
        ::close(fd);
        // Checked after the close, because QVERIFY leaves the function on failure and the
        // descriptor would stay open.
        QVERIFY(written);
    }
    QByteArray readFile(const QString& relative) override {
        QFile file;
        const int fd = open(native(at(relative)).constData(), O_RDONLY | O_CLOEXEC);
        // QFile takes over the descriptor and closes it, so the file is opened by its stored bytes
        // but read with Qt.
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            // QVERIFY cannot be used in a function that returns a value, so the failure is
            // recorded by hand and empty content returned.
            QTest::qFail(qPrintable("cannot read " + relative), __FILE__, __LINE__);
            return {};
        }
        return file.readAll();
    }
    void makeFolder(const QString& relative) override {
        QString built;
        for (const QString& component : relative.split(u'/', Qt::SkipEmptyParts)) {
            // Grows the path one level at a time: "a/b" makes a first and then a/b.
            built = built.isEmpty() ? component : built + u'/' + component;
            // A level that already exists is fine, so the function can be called again for the
            // same path.
            QVERIFY(::mkdir(native(at(built)).constData(), 0755) == 0 || errno == EEXIST);
        }
    }
    // Based on lstat, so a dangling link exists too.
    bool exists(const QString& relative) override { return status(relative).has_value(); }
    bool isFolder(const QString& relative) override {
        // A link to a folder does not count as a folder.
        const std::optional<struct stat> found = status(relative);
        return found && S_ISDIR(found->st_mode);
    }
    // Lists hidden names as well, so a forgotten temporary file shows up in the tests. A folder
    // that cannot be opened gives an empty list.
    QStringList names(const QString& relativeFolder) override {
        QStringList found;
        if (DIR* stream = opendir(native(at(relativeFolder)).constData())) {
            while (const dirent* entry = readdir(stream))
                if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                    found << decodeFileName(entry->d_name);
            closedir(stream);
        }
        // readdir promises no order, and the callers compare whole lists.
        found.sort();
        return found;
    }
    QDateTime modificationDate(const QString& relative) override {
        const std::optional<struct stat> found = status(relative);
        // Cuts the nanoseconds down to milliseconds: 5 s and 250,900,000 ns become 5250.
        return found ? QDateTime::fromMSecsSinceEpoch(qint64(found->st_mtim.tv_sec) * 1000 + found->st_mtim.tv_nsec / 1000000,
                                                      Qt::UTC)
                     : QDateTime();
    }
    std::optional<quint16> permissions(const QString& relative) override {
        const std::optional<struct stat> found = status(relative);
        // The mask drops the file type and keeps the permission and special bits: 0100640 becomes
        // 0640.
        return found ? std::optional<quint16>(found->st_mode & 07777) : std::nullopt;
    }
    bool makeLink(const QString& relative, const QString& target) override {
        QDir().mkpath(QFileInfo(at(relative)).absolutePath());
        // The target is stored as given and not resolved, so relative and dangling links can be
        // made.
        return symlink(native(target).constData(), native(at(relative)).constData()) == 0;
    }
    bool isLink(const QString& relative) override {
        const std::optional<struct stat> found = status(relative);
        return found && S_ISLNK(found->st_mode);
    }
    bool makeFifo(const QString& relative) override { return mkfifo(native(at(relative)).constData(), 0644) == 0; }

private:
    // The empty path stands for the root folder itself.
    QString at(const QString& relative) const { return relative.isEmpty() ? folder_.path() : folder_.filePath(relative); }
    std::optional<struct stat> status(const QString& relative) const {
        struct stat found {};
        // lstat describes a link itself, not what it leads to; isLink and the dangling link checks
        // depend on this.
        if (lstat(native(at(relative)).constData(), &found) != 0)
            return std::nullopt;
        return found;
    }

    QTemporaryDir folder_;
};

// Catches ErrorType and the types derived from it. Another exception passes through and fails the
// running test, so a wrong kind of error is not mistaken for the expected one.
template <typename ErrorType, typename Operation>
bool throws(Operation operation) {
    try {
        operation();
    } catch (const ErrorType&) {
        return true;
    }
    return false;
}

// The same visible name in two spellings: here e followed by a combining accent, below the single
// character U+00E9. Their bytes differ on disk.
const QString decomposedName = QStringLiteral("Cafe\u0301.txt");
const QString composedName = QStringLiteral("Caf\u00e9.txt");

} // namespace

std::unique_ptr<ContractTree> localDiskTree() { return std::make_unique<DiskTree>(); }

// Cancellation is checked before the chunks, so a stopped stream throws even when it is used up.
// The end is marked by nullopt.
std::optional<QByteArray> ChunkStream::next(std::stop_token stop) {
    throwIfCancelled(stop);
    if (chunks_.isEmpty())
        return std::nullopt;
    return chunks_.takeFirst();
}

QByteArray readAll(ByteStream& stream) {
    QByteArray content;
    // The loop tests for a value, not for content, so an empty chunk does not end the reading. The
    // default token never asks to stop.
    while (const std::optional<QByteArray> chunk = stream.next({}))
        content += *chunk;
    return content;
}

// Turns a listing into sorted lines of path, kind and size, with the target added for a recorded
// link, so that whole scans can be compared as text.
QStringList describe(const FileListing& entries) {
    QStringList lines;
    for (const FileEntry& entry : entries) {
        QString kind = entry.isSymlink && entry.symlinkTarget ? QStringLiteral("l")
                       : entry.isDirectory                    ? QStringLiteral("d")
                                                              : QStringLiteral("f");
        // A capital letter marks a link without a recorded target, that is, one that was followed:
        // a link to the five bytes of top.txt reads "linkToFile F 5".
        if (entry.isSymlink && !entry.symlinkTarget)
            kind = kind.toUpper();
        QString line = entry.relativePath + u' ' + kind + u' ' + QString::number(entry.size);
        if (entry.symlinkTarget)
            line += QStringLiteral(" -> ") + *entry.symlinkTarget;
        lines.append(line);
    }
    lines.sort();
    return lines;
}

ProviderContract::ProviderContract(ProviderFactory factory, ContractCapabilities capabilities, TreeFactory trees)
    : factory_(std::move(factory)), capabilities_(capabilities), trees_(std::move(trees)) {}

// Defined here because Fixture is complete only in this source file, and deleting it needs the
// full type.
ProviderContract::~ProviderContract() = default;

void ProviderContract::init() {
    // The private home inside the fixture is set up before the tree is made.
    fixture_ = std::make_unique<Fixture>();
    fixture_->tree = trees_();
}

void ProviderContract::cleanup() { fixture_.reset(); }

// Makes a new backend on the same root at every call, so a test can start one that knows nothing
// of what an earlier one learned. It needs the tree that init made.
std::unique_ptr<SyncProvider> ProviderContract::provider(SymlinkMode mode) {
    std::unique_ptr<SyncProvider> made = factory_(tree().root(), mode);
    made->connect({});
    return made;
}

// Valid between init and cleanup.
ContractTree& ProviderContract::tree() const { return *fixture_->tree; }

// A backend that clears folders must name the folder as the reason; from the others a general
// Error is enough.
bool ProviderContract::throwsFolderInTheWay(const std::function<void()>& operation) const {
    return capabilities_.clearsFoldersInTheWay ? throws<DirectoryInTheWayError>(operation) : throws<Error>(operation);
}

void ProviderContract::scansLinksByMode_data() {
    QTest::addColumn<SymlinkMode>("mode");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("skippedLinks");
    const QStringList plain{"dir d 0", "dir/file.txt f 3", "top.txt f 5"};
    QTest::newRow("skip leaves every link out") << SymlinkMode::skip << plain << QStringList{};
    // OUTSIDE is a place marker, since the temporary folder it stands for differs from run to run.
    QTest::newRow("asLink records each link with its target text")
        << SymlinkMode::asLink
        << plain + QStringList{"dangling l 0 -> missing.txt", "dir/back l 0 -> ..", "linkToDir l 0 -> dir",
                               "linkToFile l 0 -> top.txt", "outside l 0 -> OUTSIDE"}
        << QStringList{};
    QTest::newRow("follow walks folder links once and stops at loops")
        << SymlinkMode::follow
        << plain + QStringList{"dangling F 11", "linkToFile F 5", "outside D 0", "outside/inner.txt f 2"}
        << QStringList{"dir/back"};
}

void ProviderContract::scansLinksByMode() {
    QFETCH(SymlinkMode, mode);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, skippedLinks);
    if (!capabilities_.symbolicLinks && mode == SymlinkMode::asLink)
        QSKIP("links are not recorded by this backend");
    if (!capabilities_.followsLikeLocalDisk && mode == SymlinkMode::follow)
        QSKIP("this backend follows links as a remote listing does");
    tree().writeFile("top.txt", "hello");
    tree().writeFile("dir/file.txt", "abc");
    writeFile(fixture_->outside.filePath("inner.txt"), "in");
    const bool linked = tree().makeLink("dir/back", "..") && tree().makeLink("linkToFile", "top.txt") &&
                        tree().makeLink("linkToDir", "dir") && tree().makeLink("dangling", "missing.txt") &&
                        tree().makeLink("outside", fixture_->outside.path());
    // Skip mode expects no links in the listing, so that row still has a meaning on storage that
    // cannot hold them.
    if (!linked && mode != SymlinkMode::skip)
        QSKIP("this storage holds no links");
    expected.replaceInStrings(QStringLiteral("OUTSIDE"), fixture_->outside.path());
    // The listing comes sorted, and putting in the real folder name may change the order.
    expected.sort();

    auto backend = provider(mode);
    QStringList listed = describe(backend->scan(QString(), {}));
    PathSet skipped = backend->skippedLinkPaths();
    if (mode == SymlinkMode::follow) {
        // linkToDir leads to a folder that is also listed directly: which of the two
        // ways is walked first depends on the listing order.
        if (skipped.contains(QStringLiteral("linkToDir"))) {
            // The folder itself was walked first: its link was skipped as a whole and lists
            // nothing.
            skipped.remove(QStringLiteral("linkToDir"));
        } else {
            // The link was walked first, so the file appears under both paths. Removing these two
            // lines and the loop below the link leaves the same expected result as in the other
            // case.
            QVERIFY(listed.removeAll(QStringLiteral("linkToDir D 0")) == 1);
            QVERIFY(listed.removeAll(QStringLiteral("linkToDir/file.txt f 3")) == 1);
            skipped.remove(QStringLiteral("linkToDir/back"));
        }
    }
    QCOMPARE(listed, expected);
    PathSet expectedSkipped;
    for (const QString& link : skippedLinks)
        expectedSkipped.insert(link);
    QCOMPARE(skipped, expectedSkipped);
    QVERIFY(backend->incompletePaths().isEmpty());
}

void ProviderContract::writeCreatesParentsAndLeavesNoTemporaryFile() {
    auto backend = provider();
    ChunkStream stream({"first ", "second"});
    QList<qint64> reported;
    FileAttributes attributes;
    attributes.modificationDate = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    attributes.permissions = 0640;
    // Both chunks have six bytes, which makes the 12 announced here.
    attributes.expectedSize = 12;
    const qint64 written =
        backend->write("a/b/c.txt", stream, attributes, [&](qint64 total) { reported.append(total); }, {});
    QCOMPARE(written, 12);
    // Progress is reported as a running total after each chunk, not as the size of the chunk.
    QCOMPARE(reported, (QList<qint64>{6, 12}));
    QCOMPARE(tree().readFile("a/b/c.txt"), QByteArray("first second"));
    // A temporary file left beside the target would appear here, even a hidden one.
    QCOMPARE(tree().names("a/b"), QStringList{"c.txt"});
    if (capabilities_.permissions)
        QCOMPARE(tree().permissions("a/b/c.txt"), std::optional<quint16>(0640));
    if (!capabilities_.keepsModificationTimes)
        return;
    // The date is checked on the storage and again through the backend, so a wrong conversion in
    // stat shows as well.
    QCOMPARE(tree().modificationDate("a/b/c.txt"), *attributes.modificationDate);
    QCOMPARE(backend->stat("a/b/c.txt").modificationDate, *attributes.modificationDate);
}

void ProviderContract::concurrentWritesToOnePathLeaveOneWholeFile() {
    auto backend = provider();
    // The contents differ in letter and length, so a mixture of both or a tail of the longer one
    // would match neither.
    const QByteArray first(300 * 1024, 'a');
    const QByteArray second(200 * 1024, 'b');
    const auto writer = [&](const QByteArray& content) {
        // Two chunks per write give the writers a chance to overlap. An exception leaving a thread
        // would end the process, so both writes have to succeed.
        ChunkStream stream({content.first(content.size() / 2), content.sliced(content.size() / 2)});
        backend->write("same.bin", stream, {}, {}, {});
    };
    {
        // Both threads are joined at the end of this block, before the file is read.
        std::jthread one(writer, first);
        std::jthread other(writer, second);
    }
    const QByteArray result = tree().readFile("same.bin");
    QVERIFY(result == first || result == second);
    QCOMPARE(tree().names(QString()), QStringList{"same.bin"});
}

void ProviderContract::sizeMismatchLeavesTargetUnchanged() {
    tree().writeFile("c.txt", "old");
    auto backend = provider();
    ChunkStream stream({"123456789"});
    FileAttributes attributes;
    // The stream delivers nine bytes, one less than announced.
    attributes.expectedSize = 10;
    try {
        backend->write("c.txt", stream, attributes, {}, {});
        QFAIL("a short write was accepted");
    } catch (const IncompleteTransferError& error) {
        QCOMPARE(error.written, 9);
        QCOMPARE(error.expected, 10);
    }
    // The old content must survive, so the size has to be checked before the target is replaced.
    QCOMPARE(tree().readFile("c.txt"), QByteArray("old"));
    QCOMPARE(tree().names(QString()), QStringList{"c.txt"});
}

void ProviderContract::writeReplacesFolderHoldingOnlyJunk() {
    tree().writeFile("c.txt/.DS_Store", "junk");
    auto backend = provider();
    ChunkStream stream({"new"});
    // A backend that does not clear folders has to refuse and leave even the junk file where it
    // is.
    if (!capabilities_.clearsFoldersInTheWay) {
        QVERIFY(throws<Error>([&] { backend->write("c.txt", stream, {}, {}, {}); }));
        QCOMPARE(tree().readFile("c.txt/.DS_Store"), QByteArray("junk"));
        return;
    }
    backend->write("c.txt", stream, {}, {}, {});
    QCOMPARE(tree().readFile("c.txt"), QByteArray("new"));
}

void ProviderContract::writeRefusesFolderHoldingAFile() {
    tree().writeFile("c.txt/x.txt", "keep");
    auto backend = provider();
    ChunkStream stream({"new"});
    // One real file is enough to protect the folder, on either kind of backend.
    QVERIFY(throwsFolderInTheWay([&] { backend->write("c.txt", stream, {}, {}, {}); }));
    QCOMPARE(tree().readFile("c.txt/x.txt"), QByteArray("keep"));
    // The refused write must not leave a temporary file behind, neither beside the folder nor in
    // it.
    QCOMPARE(tree().names(QString()), QStringList{"c.txt"});
    QCOMPARE(tree().names("c.txt"), QStringList{"x.txt"});
}

void ProviderContract::removeDirectory_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QStringList>("leftovers");
    QTest::newRow("only junk files") << QStringList{".DS_Store", "Thumbs.db", "Icon\r", "._x", ".ordel-0a1b2c3d.tmp"}
                                     << QStringList{} << true << QStringList{};
    QTest::newRow("junk and a real file") << QStringList{".DS_Store", "keep.txt"} << QStringList{} << false
                                          << QStringList{"keep.txt"};
    // The junk rule covers files and not folders: this subfolder blocks the removal, but there is
    // no file to report as a leftover.
    QTest::newRow("junk-named subfolder blocks without leftovers")
        << QStringList{} << QStringList{"._x"} << false << QStringList{};
    QTest::newRow("empty") << QStringList{} << QStringList{} << true << QStringList{};
}

void ProviderContract::removeDirectory() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(bool, removed);
    QFETCH(QStringList, leftovers);
    // A backend that sweeps sub-folders removes the folder whenever no file in it is a leftover.
    removed = removed || (capabilities_.removesSubfolders && leftovers.isEmpty());
    // Made explicitly, since the row without files and subfolders would otherwise have no folder
    // to remove.
    tree().makeFolder("d");
    for (const QString& name : files)
        tree().writeFile("d/" + name, "x");
    for (const QString& name : folders)
        tree().makeFolder("d/" + name);
    auto backend = provider();
    try {
        backend->removeDirectory("d");
        // A return without an exception is right only for rows that expect the removal.
        QVERIFY(removed);
        QVERIFY(!tree().exists("d"));
    } catch (const DirectoryNotEmptyError& error) {
        QVERIFY(!removed);
        // Reports the real files alone: with .DS_Store and keep.txt inside, the list is just
        // keep.txt.
        QCOMPARE(error.leftovers, leftovers);
        // A refusal must come before the first deletion, so the junk has to be there still.
        for (const QString& name : files + folders)
            QVERIFY2(tree().exists("d/" + name), qPrintable(name));
    }
    backend->removeDirectory("missing");  // a missing folder counts as removed
}

void ProviderContract::deleteFileRefusesFolderAndRemovesLinkOnly() {
    tree().makeFolder("folder");
    tree().writeFile("target.txt", "t");
    auto backend = provider();
    QVERIFY(throwsFolderInTheWay([&] { backend->deleteFile("folder"); }));
    QVERIFY(tree().isFolder("folder"));
    // The link is created within the condition, so storage that cannot hold links skips this part
    // and goes on with the rest.
    if (capabilities_.symbolicLinks && tree().makeLink("link", "target.txt")) {
        backend->deleteFile("link");
        QVERIFY(!tree().exists("link"));
        // Deleting the link must not reach through to the file behind it.
        QVERIFY(tree().exists("target.txt"));
    }
    // Unlike a missing folder in removeDirectory, a missing file is an error.
    QVERIFY(throws<Error>([&] { backend->deleteFile("missing.txt"); }));
    backend->deleteFile("target.txt");
    QVERIFY(!tree().exists("target.txt"));
}

void ProviderContract::contentHash_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty file") << QByteArray()
                                << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << QByteArray("abc") << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // One byte over 2 MiB, 2097153 in all, so a reader that drops a short last piece gives a
    // different digest.
    const QByteArray large(2 * 1024 * 1024 + 1, 'a');  // more than two read chunks
    // The first two digests are written out; this one is computed, as the content is generated
    // too.
    QTest::newRow("two chunks and a bit")
        << large << QString::fromLatin1(QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex());
}

void ProviderContract::contentHash() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    tree().writeFile("f", content);
    QCOMPARE(provider()->contentHash("f", {}), expected);
}

void ProviderContract::readStreamDeliversContentLazily() {
    auto backend = provider();
    // The file does not exist at this point, and asking for the stream must not fail.
    std::unique_ptr<ByteStream> stream = backend->readStream("later.txt");
    const QByteArray content(3 * 1024 * 1024 + 7, 'z');
    tree().writeFile("later.txt", content);  // created after the stream: nothing was opened yet
    QCOMPARE(readAll(*stream), content);
    std::unique_ptr<ByteStream> missing = backend->readStream("missing.txt");
    // A missing file is reported by the first next(), not by readStream.
    QVERIFY(throws<Error>([&] { missing->next({}); }));
    std::unique_ptr<ByteStream> cancelled = backend->readStream("later.txt");
    std::stop_source stop;
    stop.request_stop();
    // The stop was requested before the first read, so the stream has to throw instead of
    // delivering a chunk.
    QVERIFY(throws<CancellationError>([&] { cancelled->next(stop.get_token()); }));
}

void ProviderContract::createSymlinkReplacesWhatIsInTheWay() {
    if (!capabilities_.symbolicLinks)
        QSKIP("links are not created by this backend");
    // Three obstacles: a file and a folder of junk, which give way, and a folder with a real file,
    // which does not.
    tree().writeFile("overFile", "x");
    tree().writeFile("overJunk/Thumbs.db", "x");
    tree().writeFile("overFolder/x.txt", "x");
    auto backend = provider(SymlinkMode::asLink);
    backend->createSymlink("overFile", "../elsewhere");
    backend->createSymlink("overJunk", "target");
    // Missing parents are created, as they are for a written file.
    backend->createSymlink("new/parent/link", "t");
    QVERIFY(tree().isLink("overFile"));
    QVERIFY(tree().isLink("overJunk"));
    QVERIFY(tree().isLink("new/parent/link"));
    QVERIFY(throws<DirectoryInTheWayError>([&] { backend->createSymlink("overFolder", "t"); }));
    QCOMPARE(tree().readFile("overFolder/x.txt"), QByteArray("x"));
    QStringList listed = describe(backend->scan(QString(), {}));
    // The target text comes back exactly as it was given, although it leads nowhere.
    QVERIFY(listed.contains("overFile l 0 -> ../elsewhere"));
}

void ProviderContract::moveToTrashUsesFreedesktopTrash() {
    auto backend = provider();
    // A backend without a trash must say so, since callers can ask before they try.
    if (!capabilities_.trash) {
        QVERIFY(!backend->supportsTrash());
        return;
    }
    QVERIFY(backend->supportsTrash());
    tree().writeFile("old.txt", "bin me");
    tree().makeFolder("folder");
    backend->moveToTrash("old.txt");
    QVERIFY(!tree().exists("old.txt"));
    const QString trash = fixture_->home.file(".local/share/Trash");
    QCOMPARE(readFile(trash + "/files/old.txt"), QByteArray("bin me"));
    const QByteArray record = readFile(trash + "/info/old.txt.trashinfo");
    // The record holds the full path percent-encoded with its slashes kept, and the deletion date
    // follows directly.
    QVERIFY2(record.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(tree().root() + "/old.txt", "/") + "\nDeletionDate="),
             record.constData());
    tree().writeFile("old.txt", "again");
    backend->moveToTrash("old.txt");
    // The first item keeps its name and the second with the same name gets the suffix .2.
    QCOMPARE(readFile(trash + "/files/old.txt.2"), QByteArray("again"));
    if (capabilities_.symbolicLinks) {
        QVERIFY(tree().makeLink("dangling", "missing"));
        backend->moveToTrash("dangling");
        // Asks for the link itself, since exists() would follow it to the missing target and
        // answer no.
        QVERIFY(QFileInfo(trash + "/files/dangling").isSymLink());
    }
    // Folders are refused, even an empty one like this.
    QVERIFY(throws<DirectoryInTheWayError>([&] { backend->moveToTrash("folder"); }));
}

void ProviderContract::decomposedNamesRoundTrip() {
    tree().writeFile("Re\u0301sume\u0301/" + decomposedName, "nfd");
    auto backend = provider();
    const FileListing listing = backend->scan(QString(), {});
    // The scan reports composed names although the storage holds decomposed ones.
    QCOMPARE(describe(listing),
             (QStringList{"R\u00e9sum\u00e9 d 0", "R\u00e9sum\u00e9/" + composedName + " f 3"}));
    PathMap<QString> diskPaths;
    for (const FileEntry& entry : listing) {
        // The stored spelling travels with the entry, as it cannot be worked out from the composed
        // name.
        QVERIFY2(entry.diskPath.has_value(), qPrintable(entry.relativePath));
        diskPaths.insert(entry.relativePath, *entry.diskPath);
    }
    const QString file = "R\u00e9sum\u00e9/" + composedName;
    // A fresh backend, as for a sync, learns the stored spellings from the listing.
    auto syncing = provider();
    syncing->setDiskPaths(diskPaths);
    QCOMPARE(syncing->stat(file).size, 3);
    QCOMPARE(readAll(*syncing->readStream(file)), QByteArray("nfd"));
    ChunkStream stream({"replaced"});
    syncing->write(file, stream, {}, {}, {});
    // The write has to land in the existing file under its stored spelling, and the next check
    // shows that no second file in the composed spelling appeared.
    QCOMPARE(tree().readFile("Re\u0301sume\u0301/" + decomposedName), QByteArray("replaced"));
    QCOMPARE(tree().names("Re\u0301sume\u0301"), QStringList{decomposedName});
    ChunkStream sibling({"new"});
    // This file is not in the map, but its folder is: the stored spelling of the parent must be
    // used, or a twin folder would appear.
    syncing->write("R\u00e9sum\u00e9/new.txt", sibling, {}, {}, {});
    QCOMPARE(tree().readFile("Re\u0301sume\u0301/new.txt"), QByteArray("new"));
    syncing->deleteFile(file);
    QVERIFY(!tree().exists("Re\u0301sume\u0301/" + decomposedName));
}

void ProviderContract::hostileNamesRoundTrip_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rawBytes");
    QTest::newRow("quotes") << QString(R"(it's "quoted")") << false;
    // If a shell ever interpreted this name, it would create a file called pwned, which the end of
    // the test looks for.
    QTest::newRow("command substitution") << QString("$(touch pwned)`touch pwned`") << false;
    QTest::newRow("newline") << QString("two\nlines") << false;
    QTest::newRow("backslash") << QString(R"(back\slash\n)") << false;
    QTest::newRow("leading dash") << QString("-rf") << false;
    QTest::newRow("decomposed") << QString("cafe\u0301") << false;
    // A byte that is not valid UTF-8 is held in the string as 0xDC00 plus its value, so 0xDCE9
    // stands for the byte 0xE9.
    QTest::newRow("Latin-1 bytes") << QString("caf") + QChar(0xDCE9) + ".txt" << true;
    // The valid character between two stray bytes must still be read as text.
    QTest::newRow("stray bytes beside text") << QString(QChar(0xDCFF)) + "\u00e9" + QChar(0xDCFE) << true;
}

void ProviderContract::hostileNamesRoundTrip() {
    QFETCH(QString, name);
    QFETCH(bool, rawBytes);
    if (rawBytes && !capabilities_.rawByteNames)
        QSKIP("this backend cannot hold names that are not UTF-8");
    // The name is used for a folder and for a file, so both kinds of path handling meet it. The
    // file name stands bare after the slash, as in "folder -rf/-rf".
    const QString path = "folder " + name + "/" + name;
    auto backend = provider();
    ChunkStream stream({"hostile"});
    QCOMPARE(backend->write(path, stream, {}, {}, {}), qint64(7));
    QCOMPARE(tree().readFile(path), QByteArray("hostile"));

    auto scanning = provider();
    const FileListing listing = scanning->scan(QString(), {});
    // Listings use the composed spelling, so for the decomposed row this path differs from the one
    // written.
    const QString listed = composedPath(path);
    QCOMPARE(describe(listing), (QStringList{composedPath("folder " + name) + " d 0", listed + " f 7"}));
    QVERIFY(scanning->incompletePaths().isEmpty());
    // The same backend did the scan, so it can find the stored name from the listed one without
    // setDiskPaths.
    QCOMPARE(readAll(*scanning->readStream(listed)), QByteArray("hostile"));
    QCOMPARE(scanning->contentHash(listed, {}), QString(QCryptographicHash::hash("hostile", QCryptographicHash::Sha256).toHex()));
    scanning->deleteFile(listed);
    QVERIFY(!tree().exists(path));
    scanning->removeDirectory(composedPath("folder " + name));
    // An empty root also shows that no command in a name left a file there.
    QCOMPARE(tree().names(QString()), QStringList());
    QVERIFY(!fixture_->outside.isValid() || !QFile::exists(fixture_->outside.filePath("pwned")));
}

void ProviderContract::fifoIsNeverRead() {
    if (!capabilities_.readsOnlyRegularFiles)
        QSKIP("this backend opens a FIFO and waits for a writer");
    if (!tree().makeFifo("pipe"))
        QSKIP("this storage holds no FIFOs");
    auto backend = provider();
    // Opening a FIFO for reading normally waits for a writer, and there is none here. The backend
    // has to notice the file type and fail instead of hanging.
    QVERIFY(throws<Error>([&] { backend->contentHash("pipe", {}); }));
    std::unique_ptr<ByteStream> stream = backend->readStream("pipe");
    // Streams open their file late, so the refusal comes with the first next().
    QVERIFY(throws<Error>([&] { stream->next({}); }));
}

} // namespace ordel::test

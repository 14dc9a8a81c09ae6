#include "ProviderContract.h"

#include "TestHome.h"
#include "model/Cancellation.h"
#include "providers/ProviderErrors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ordel::test {

struct ProviderContract::Fixture {
    TestHome home;
    QTemporaryDir folder;
    QTemporaryDir outside;
};

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

void makeLink(const QString& at, const QString& target) {
    QDir().mkpath(QFileInfo(at).absolutePath());
    QVERIFY2(symlink(native(target).constData(), native(at).constData()) == 0, qPrintable(at));
}

bool existsAsItem(const QString& path) {
    struct stat status {};
    return lstat(native(path).constData(), &status) == 0;
}

template <typename ErrorType, typename Operation>
bool throws(Operation operation) {
    try {
        operation();
    } catch (const ErrorType&) {
        return true;
    }
    return false;
}

const QString decomposedName = QStringLiteral("Cafe\u0301.txt");
const QString composedName = QStringLiteral("Caf\u00e9.txt");

} // namespace

std::optional<QByteArray> ChunkStream::next(std::stop_token stop) {
    throwIfCancelled(stop);
    if (chunks_.isEmpty())
        return std::nullopt;
    return chunks_.takeFirst();
}

QByteArray readAll(ByteStream& stream) {
    QByteArray content;
    while (const std::optional<QByteArray> chunk = stream.next({}))
        content += *chunk;
    return content;
}

QStringList describe(const FileListing& entries) {
    QStringList lines;
    for (const FileEntry& entry : entries) {
        QString kind = entry.isSymlink && entry.symlinkTarget ? QStringLiteral("l")
                       : entry.isDirectory                    ? QStringLiteral("d")
                                                              : QStringLiteral("f");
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

ProviderContract::ProviderContract(ProviderFactory factory, ContractCapabilities capabilities)
    : factory_(std::move(factory)), capabilities_(capabilities) {}

ProviderContract::~ProviderContract() = default;

void ProviderContract::init() { fixture_ = std::make_unique<Fixture>(); }

void ProviderContract::cleanup() { fixture_.reset(); }

std::unique_ptr<SyncProvider> ProviderContract::provider(SymlinkMode mode) {
    std::unique_ptr<SyncProvider> made = factory_(fixture_->folder.path(), mode);
    made->connect({});
    return made;
}

QString ProviderContract::path(const QString& relative) const { return fixture_->folder.filePath(relative); }

QStringList ProviderContract::temporaryFilesIn(const QString& relativeFolder) const {
    return QDir(path(relativeFolder)).entryList({QStringLiteral(".ordel-*")}, QDir::Hidden | QDir::AllEntries | QDir::System);
}

void ProviderContract::scansLinksByMode_data() {
    QTest::addColumn<SymlinkMode>("mode");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("skippedLinks");
    const QStringList plain{"dir d 0", "dir/file.txt f 3", "top.txt f 5"};
    QTest::newRow("skip leaves every link out") << SymlinkMode::skip << plain << QStringList{};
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
    writeFile(path("top.txt"), "hello");
    writeFile(path("dir/file.txt"), "abc");
    writeFile(fixture_->outside.filePath("inner.txt"), "in");
    makeLink(path("dir/back"), "..");
    makeLink(path("linkToFile"), "top.txt");
    makeLink(path("linkToDir"), "dir");
    makeLink(path("dangling"), "missing.txt");
    makeLink(path("outside"), fixture_->outside.path());
    expected.replaceInStrings(QStringLiteral("OUTSIDE"), fixture_->outside.path());
    expected.sort();

    auto backend = provider(mode);
    QStringList listed = describe(backend->scan(QString(), {}));
    PathSet skipped = backend->skippedLinkPaths();
    if (mode == SymlinkMode::follow) {
        // linkToDir leads to a folder that is also listed directly: which of the two
        // ways is walked first depends on the listing order.
        if (skipped.contains(QStringLiteral("linkToDir"))) {
            skipped.remove(QStringLiteral("linkToDir"));
        } else {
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
    attributes.expectedSize = 12;
    const qint64 written =
        backend->write("a/b/c.txt", stream, attributes, [&](qint64 total) { reported.append(total); }, {});
    QCOMPARE(written, 12);
    QCOMPARE(reported, (QList<qint64>{6, 12}));
    QCOMPARE(readFile(path("a/b/c.txt")), QByteArray("first second"));
    QVERIFY(temporaryFilesIn("a/b").isEmpty());
    struct stat status {};
    QVERIFY(lstat(native(path("a/b/c.txt")).constData(), &status) == 0);
    QCOMPARE(status.st_mode & 07777, 0640u);
    QCOMPARE(qint64(status.st_mtim.tv_sec), 1700000000);
    QCOMPARE(backend->stat("a/b/c.txt").modificationDate, *attributes.modificationDate);
}

void ProviderContract::concurrentWritesToOnePathLeaveOneWholeFile() {
    auto backend = provider();
    const QByteArray first(300 * 1024, 'a');
    const QByteArray second(200 * 1024, 'b');
    const auto writer = [&](const QByteArray& content) {
        ChunkStream stream({content.first(content.size() / 2), content.sliced(content.size() / 2)});
        backend->write("same.bin", stream, {}, {}, {});
    };
    {
        std::jthread one(writer, first);
        std::jthread other(writer, second);
    }
    const QByteArray result = readFile(path("same.bin"));
    QVERIFY(result == first || result == second);
    QVERIFY(temporaryFilesIn(QString()).isEmpty());
}

void ProviderContract::sizeMismatchLeavesTargetUnchanged() {
    writeFile(path("c.txt"), "old");
    auto backend = provider();
    ChunkStream stream({"123456789"});
    FileAttributes attributes;
    attributes.expectedSize = 10;
    try {
        backend->write("c.txt", stream, attributes, {}, {});
        QFAIL("a short write was accepted");
    } catch (const IncompleteTransferError& error) {
        QCOMPARE(error.written, 9);
        QCOMPARE(error.expected, 10);
    }
    QCOMPARE(readFile(path("c.txt")), QByteArray("old"));
    QVERIFY(temporaryFilesIn(QString()).isEmpty());
}

void ProviderContract::writeReplacesFolderHoldingOnlyJunk() {
    writeFile(path("c.txt/.DS_Store"), "junk");
    auto backend = provider();
    ChunkStream stream({"new"});
    backend->write("c.txt", stream, {}, {}, {});
    QCOMPARE(readFile(path("c.txt")), QByteArray("new"));
}

void ProviderContract::writeRefusesFolderHoldingAFile() {
    writeFile(path("c.txt/x.txt"), "keep");
    auto backend = provider();
    ChunkStream stream({"new"});
    QVERIFY(throws<DirectoryInTheWayError>([&] { backend->write("c.txt", stream, {}, {}, {}); }));
    QCOMPARE(readFile(path("c.txt/x.txt")), QByteArray("keep"));
    QVERIFY(temporaryFilesIn(QString()).isEmpty());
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
    QTest::newRow("junk-named subfolder blocks without leftovers")
        << QStringList{} << QStringList{"._x"} << false << QStringList{};
    QTest::newRow("empty") << QStringList{} << QStringList{} << true << QStringList{};
}

void ProviderContract::removeDirectory() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(bool, removed);
    QFETCH(QStringList, leftovers);
    QDir().mkpath(path("d"));
    for (const QString& name : files)
        writeFile(path("d/" + name), "x");
    for (const QString& name : folders)
        QDir().mkpath(path("d/" + name));
    auto backend = provider();
    try {
        backend->removeDirectory("d");
        QVERIFY(removed);
        QVERIFY(!existsAsItem(path("d")));
    } catch (const DirectoryNotEmptyError& error) {
        QVERIFY(!removed);
        QCOMPARE(error.leftovers, leftovers);
        for (const QString& name : files + folders)
            QVERIFY2(existsAsItem(path("d/" + name)), qPrintable(name));
    }
    backend->removeDirectory("missing");  // a missing folder counts as removed
}

void ProviderContract::deleteFileRefusesFolderAndRemovesLinkOnly() {
    QDir().mkpath(path("folder"));
    writeFile(path("target.txt"), "t");
    makeLink(path("link"), "target.txt");
    auto backend = provider();
    QVERIFY(throws<DirectoryInTheWayError>([&] { backend->deleteFile("folder"); }));
    QVERIFY(QFileInfo(path("folder")).isDir());
    backend->deleteFile("link");
    QVERIFY(!existsAsItem(path("link")));
    QVERIFY(existsAsItem(path("target.txt")));
    QVERIFY(throws<Error>([&] { backend->deleteFile("missing.txt"); }));
}

void ProviderContract::contentHash_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty file") << QByteArray()
                                << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << QByteArray("abc") << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const QByteArray large(2 * 1024 * 1024 + 1, 'a');  // more than two read chunks
    QTest::newRow("two chunks and a bit")
        << large << QString::fromLatin1(QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex());
}

void ProviderContract::contentHash() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    writeFile(path("f"), content);
    QCOMPARE(provider()->contentHash("f", {}), expected);
}

void ProviderContract::readStreamDeliversContentLazily() {
    auto backend = provider();
    std::unique_ptr<ByteStream> stream = backend->readStream("later.txt");
    const QByteArray content(3 * 1024 * 1024 + 7, 'z');
    writeFile(path("later.txt"), content);  // created after the stream: nothing was opened yet
    QCOMPARE(readAll(*stream), content);
    std::unique_ptr<ByteStream> missing = backend->readStream("missing.txt");
    QVERIFY(throws<Error>([&] { missing->next({}); }));
    std::unique_ptr<ByteStream> cancelled = backend->readStream("later.txt");
    std::stop_source stop;
    stop.request_stop();
    QVERIFY(throws<CancellationError>([&] { cancelled->next(stop.get_token()); }));
}

void ProviderContract::createSymlinkReplacesWhatIsInTheWay() {
    if (!capabilities_.symbolicLinks)
        QSKIP("links are not created by this backend");
    writeFile(path("overFile"), "x");
    writeFile(path("overJunk/Thumbs.db"), "x");
    writeFile(path("overFolder/x.txt"), "x");
    auto backend = provider(SymlinkMode::asLink);
    backend->createSymlink("overFile", "../elsewhere");
    backend->createSymlink("overJunk", "target");
    backend->createSymlink("new/parent/link", "t");
    QCOMPARE(QFile::symLinkTarget(path("overFile")).isEmpty(), false);
    QCOMPARE(QFileInfo(path("overFile")).isSymLink(), true);
    QCOMPARE(QFileInfo(path("overJunk")).isSymLink(), true);
    QCOMPARE(QFileInfo(path("new/parent/link")).isSymLink(), true);
    QVERIFY(throws<DirectoryInTheWayError>([&] { backend->createSymlink("overFolder", "t"); }));
    QCOMPARE(readFile(path("overFolder/x.txt")), QByteArray("x"));
    QStringList listed = describe(backend->scan(QString(), {}));
    QVERIFY(listed.contains("overFile l 0 -> ../elsewhere"));
}

void ProviderContract::moveToTrashUsesFreedesktopTrash() {
    auto backend = provider();
    if (!capabilities_.trash) {
        QVERIFY(!backend->supportsTrash());
        return;
    }
    QVERIFY(backend->supportsTrash());
    writeFile(path("old.txt"), "bin me");
    QDir().mkpath(path("folder"));
    backend->moveToTrash("old.txt");
    QVERIFY(!existsAsItem(path("old.txt")));
    const QString trash = fixture_->home.file(".local/share/Trash");
    QCOMPARE(readFile(trash + "/files/old.txt"), QByteArray("bin me"));
    const QByteArray record = readFile(trash + "/info/old.txt.trashinfo");
    QVERIFY2(record.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(path("old.txt"), "/") + "\nDeletionDate="),
             record.constData());
    writeFile(path("old.txt"), "again");
    backend->moveToTrash("old.txt");
    QCOMPARE(readFile(trash + "/files/old.txt.2"), QByteArray("again"));
    if (capabilities_.symbolicLinks) {
        makeLink(path("dangling"), "missing");
        backend->moveToTrash("dangling");
        QVERIFY(QFileInfo(trash + "/files/dangling").isSymLink());
    }
    QVERIFY(throws<DirectoryInTheWayError>([&] { backend->moveToTrash("folder"); }));
}

void ProviderContract::decomposedNamesRoundTrip() {
    writeFile(path("Re\u0301sume\u0301/" + decomposedName), "nfd");
    auto backend = provider();
    const FileListing listing = backend->scan(QString(), {});
    QCOMPARE(describe(listing),
             (QStringList{"R\u00e9sum\u00e9 d 0", "R\u00e9sum\u00e9/" + composedName + " f 3"}));
    PathMap<QString> diskPaths;
    for (const FileEntry& entry : listing) {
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
    QCOMPARE(readFile(path("Re\u0301sume\u0301/" + decomposedName)), QByteArray("replaced"));
    QCOMPARE(QDir(path("Re\u0301sume\u0301")).entryList(QDir::Files).size(), 1);
    ChunkStream sibling({"new"});
    syncing->write("R\u00e9sum\u00e9/new.txt", sibling, {}, {}, {});
    QCOMPARE(readFile(path("Re\u0301sume\u0301/new.txt")), QByteArray("new"));
    syncing->deleteFile(file);
    QVERIFY(!existsAsItem(path("Re\u0301sume\u0301/" + decomposedName)));
}

void ProviderContract::fifoIsNeverRead() {
    QVERIFY(mkfifo(native(path("pipe")).constData(), 0644) == 0);
    auto backend = provider();
    QVERIFY(throws<Error>([&] { backend->contentHash("pipe", {}); }));
    std::unique_ptr<ByteStream> stream = backend->readStream("pipe");
    QVERIFY(throws<Error>([&] { stream->next({}); }));
}

} // namespace ordel::test

// Two-way runs over real folders: the memory written after a sync turns a later deletion on
// one side into a deletion on the other, and never an emptied folder or an empty listing.
#include "compare/BaselineStore.h"
#include "compare/CompareEngine.h"

#include "CompareFixtures.h"
#include "TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace ordel;

namespace {

/// A plain listing of a real folder, as a backend reports one.
FileListing scan(const QString& root) {
    // Directories and files both become entries, in whatever order the iterator meets them. A root
    // that holds nothing gives an empty listing, the case emptyListingProposesNothing() is about.
    FileListing listing;
    // QDir leaves hidden entries out unless Hidden is asked for.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Paths are relative to the root, so the listings of two different folders can be matched
        // by path. A directory gets size 0, because the size the system reports for one varies
        // with the file system.
        listing.push_back({.relativePath = composedPath(QDir(root).relativeFilePath(info.filePath())),
                           .size = info.isDir() ? 0 : info.size(),
                           .modificationDate = info.lastModified().toUTC(),
                           .isDirectory = info.isDir()});
    }
    return listing;
}

/// Carries out the copies of a prepared tree as the engine would (dates kept) and answers
/// the paths it applied.
PathSet runCopies(const ComparisonTree& tree, const QString& sourceRoot, const QString& targetRoot) {
    PathSet applied;
    for (const ComparisonEntry& entry : tree.entries) {
        // Identical entries and deletions are passed over and stay out of the answer, so only what
        // was copied here counts as applied.
        if (entry.action != FileAction::copyToTarget && entry.action != FileAction::copyToSource)
            continue;
        const bool toTarget = entry.action == FileAction::copyToTarget;
        const QString from = (toTarget ? sourceRoot : targetRoot) + '/' + entry.relativePath();
        const QString to = (toTarget ? targetRoot : sourceRoot) + '/' + entry.relativePath();
        if (entry.isDirectory()) {
            QDir().mkpath(to);
        } else {
            // QFile::copy() makes no parent folders, so the entry of a folder has to come before
            // those of its files.
            QFile::copy(from, to);
            // A copy gets a new modification date, which a comparison by time and size would take
            // for a change. The source's date is put back through an open file, as setFileTime()
            // needs one.
            QFile copy(to);
            copy.open(QIODevice::ReadWrite);
            copy.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
        }
        applied.insert(entry.relativePath());
    }
    return applied;
}

} // namespace

// Each test starts from a pair that init() has already synced once, changes files on one or both
// sides and compares again. The actions are only read, not carried out.
class TestTwoWayRoundTrip : public QObject {
    Q_OBJECT

    test::TestHome home_;
    QString source_, target_;
    FolderPair pair_;

    /// A comparison as the two-way run makes it: build, then the stored memory.
    ComparisonTree compare(const FolderPair& pair) {
        // The roots come from the pair passed in, not from source_ and target_, so that a test can
        // hand over swapped sides.
        const QString sourceRoot = pair.source.path, targetRoot = pair.target.path;
        const FileListing source = scan(sourceRoot), target = scan(targetRoot);
        ComparisonTree tree = CompareEngine::buildComparison(source, target, ComparisonMethod::timeAndSize,
                                                             SyncMode::twoWay, pair);
        // Before the first sync there is no memory and the tree stays as built: a file on one side
        // only is a copy to the other. The two flags tell applyBaseline() that a whole side was
        // listed as empty.
        if (const auto memory = BaselineStore::loadBaseline(pair))
            CompareEngine::applyBaseline(tree, *memory, source.empty(), target.empty());
        return tree;
    }

    // A path without an entry answers skip, so a test that expects another action also proves that
    // the entry is there.
    FileAction actionOf(const ComparisonTree& tree, const QString& path) {
        for (const ComparisonEntry& entry : tree.entries)
            if (entry.relativePath() == path)
                return entry.action;
        return FileAction::skip;
    }

    /// The first two-way run: everything is copied and the memory written.
    void firstSync() {
        const ComparisonTree tree = compare(pair_);
        for (const ComparisonEntry& entry : tree.entries)
            QCOMPARE(entry.action, FileAction::copyToTarget);
        const ComparisonTree prepared = tree.preparedForSync(SyncMode::twoWay);
        const PathSet applied = runCopies(prepared, source_, target_);
        BaselineStore::saveBaseline(BaselineStore::makeBaselineRecords({}, prepared, applied), pair_);
        // Reading the folders and the stored memory afresh shows that the copies kept size and
        // date.
        for (const ComparisonEntry& entry : compare(pair_).entries)
            QCOMPARE(entry.action, FileAction::identical);
    }

private slots:
    void init() {
        // New folder names for each test leave the target empty, which firstSync() needs to find
        // nothing but copies to it.
        source_ = home_.file(QUuid::createUuid().toString(QUuid::WithoutBraces) + "/source");
        target_ = home_.file(QUuid::createUuid().toString(QUuid::WithoutBraces) + "/target");
        QDir().mkpath(source_);
        QDir().mkpath(target_);
        pair_ = test::pairOf(test::localEndpoint(source_), test::localEndpoint(target_));
        // "docs" holds two files and "keep" one, so removing a single file can empty "keep" but
        // not "docs".
        for (const char* path : {"a.txt", "docs/b.txt", "docs/c.txt", "keep/x.txt"})
            test::writeFile(source_ + '/' + path, QByteArray(path));
        firstSync();
    }

    void deletionIsProposedForTheOtherSide() {
        // The root still holds "docs" and "keep" on the source, so the loss of a.txt counts as a
        // deletion. keep/x.txt was the only file in its folder, so its loss does not.
        QVERIFY(QFile::remove(source_ + "/a.txt"));
        QVERIFY(QFile::remove(target_ + "/keep/x.txt"));
        const ComparisonTree tree = compare(pair_);
        QCOMPARE(actionOf(tree, "a.txt"), FileAction::deleteFromTarget);
        QCOMPARE(actionOf(tree, "keep/x.txt"), FileAction::copyToTarget); // "keep" emptied on the target
        QCOMPARE(actionOf(tree, "docs/b.txt"), FileAction::identical);
    }

    void memoryFollowsSwappedSides() {
        QVERIFY(QFile::remove(target_ + "/a.txt"));
        FolderPair swapped = pair_;
        // The file is missing from target_, which is now the source. The deletion must therefore
        // fall on the new target, source_, although the memory was saved with the sides the other
        // way round.
        std::swap(swapped.source, swapped.target);
        QCOMPARE(actionOf(compare(swapped), "a.txt"), FileAction::deleteFromTarget);
    }

    void emptiedFolderProposesNothing() {
        QVERIFY(QFile::remove(source_ + "/docs/b.txt"));
        QVERIFY(QFile::remove(source_ + "/docs/c.txt"));
        const ComparisonTree tree = compare(pair_);
        QCOMPARE(actionOf(tree, "docs/b.txt"), FileAction::copyToSource);
        QCOMPARE(actionOf(tree, "docs/c.txt"), FileAction::copyToSource);
    }

    void emptyListingProposesNothing() {
        // removeRecursively() takes the root as well, so it is made again: the folder exists but
        // lists nothing.
        QVERIFY(QDir(source_).removeRecursively());
        QVERIFY(QDir().mkpath(source_));
        for (const ComparisonEntry& entry : compare(pair_).entries)
            QCOMPARE(entry.action, FileAction::copyToSource);
    }

    void changedFileIsCopiedBackInsteadOfDeleted() {
        QVERIFY(QFile::remove(source_ + "/a.txt"));
        // The new text has 27 bytes against 5 in the synced file, so the change shows by size even
        // if both dates were equal.
        test::writeFile(target_ + "/a.txt", "changed since the last sync");
        QCOMPARE(actionOf(compare(pair_), "a.txt"), FileAction::copyToSource);
    }
};

QTEST_GUILESS_MAIN(TestTwoWayRoundTrip)
#include "TestTwoWayRoundTrip.moc"

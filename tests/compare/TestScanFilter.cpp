/*
 * Checks how exclude and include patterns decide which files and folders a scan keeps. A directory
 * gets one of three decisions: pruned, keep (walk it, because something below it may be included)
 * or insideInclude (its content is included already). The caller owns the cache in which these
 * decisions are stored and passes it to the calls that need it. pruneDirectories works later, on a
 * finished listing, where it can drop folders that were walked without turning up an included
 * file.
 */
#include "compare/FilterEngine.h"

#include <QTest>

using namespace ordel;
using namespace ordel::FilterEngine;

// Lets a test data column carry the enum. The macro specialises a Qt template, so it must stand
// outside the namespaces and name the type in full.
Q_DECLARE_METATYPE(ordel::FilterEngine::DirectoryDecision)

namespace {

FileEntry file(const QString& path) { return FileEntry{.relativePath = path}; }
FileEntry folder(const QString& path) { return FileEntry{.relativePath = path, .isDirectory = true}; }

// Keeps the order of the listing, so comparing two results also shows whether pruning reordered
// anything.
QStringList paths(const FileListing& entries) {
    QStringList result;
    for (const FileEntry& entry : entries)
        result << entry.relativePath;
    return result;
}

} // namespace

class TestScanFilter : public QObject {
    Q_OBJECT

private slots:
    void emptyFilterKeepsEverything() {
        const ScanFilter filter({"", ""}, {""});
        QVERIFY(!filter.hasExcludes());
        QVERIFY(!filter.hasIncludes());
        DirectoryDecisionCache cache;
        QCOMPARE(filter.directoryDecision("a", cache), DirectoryDecision::insideInclude);
        QCOMPARE(filter.directoryDecision("a/b", cache), DirectoryDecision::insideInclude);
        QVERIFY(!filter.isFileExcluded("a/b"));
        QVERIFY(!filter.isOutsideIncludes("a/b", false));
        // Without includes a directory counts as inside an include, so it needs no matching file
        // to survive: even the childless b stays.
        const FileListing listing{folder("a"), file("a/x"), folder("b")};
        QCOMPARE(paths(filter.pruneDirectories(listing)), paths(listing));
    }

    void emptyStringsDropped() {
        const ScanFilter filter({"", "*.tmp", ""}, {});
        QCOMPARE(filter.excludes(), QStringList{"*.tmp"});
    }

    void directoryOnlyExcludeSparesFiles() {
        // The trailing slash limits a pattern to directories. Without it, as in byName below, the
        // same name matches files and directories alike.
        const ScanFilter directoryOnly({"cache/"}, {});
        QVERIFY(!directoryOnly.isFileExcluded("cache"));
        QVERIFY(directoryOnly.isDirectoryExcluded("cache"));
        const ScanFilter byName({"cache"}, {});
        QVERIFY(byName.isFileExcluded("cache"));
        QVERIFY(byName.isDirectoryExcluded("cache"));
    }

    void decisions_data() {
        QTest::addColumn<QStringList>("excludes");
        QTest::addColumn<QStringList>("includes");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<DirectoryDecision>("expected");
        const QStringList none;
        // The folder a is just a step on the way to /a/b/: it must be walked, or a/b would never
        // be reached, but its other content is not included.
        QTest::newRow("include /a/b/: a keep") << none << QStringList{"/a/b/"} << "a" << DirectoryDecision::keep;
        QTest::newRow("include /a/b/: a/b inside") << none << QStringList{"/a/b/"} << "a/b" << DirectoryDecision::insideInclude;
        QTest::newRow("include /a/b/: below inside") << none << QStringList{"/a/b/"} << "a/b/c/d" << DirectoryDecision::insideInclude;
        QTest::newRow("include /a/b/: c pruned") << none << QStringList{"/a/b/"} << "c" << DirectoryDecision::pruned;
        // The pattern can match direct children of a/b and nothing deeper. So a/b is walked, while
        // its sibling a/c and its subfolder a/b/x can be pruned unread.
        QTest::newRow("include /a/b/*.pdf: a/b keep") << none << QStringList{"/a/b/*.pdf"} << "a/b" << DirectoryDecision::keep;
        QTest::newRow("include /a/b/*.pdf: a/c pruned") << none << QStringList{"/a/b/*.pdf"} << "a/c" << DirectoryDecision::pruned;
        QTest::newRow("include /a/b/*.pdf: a/b/x pruned") << none << QStringList{"/a/b/*.pdf"} << "a/b/x" << DirectoryDecision::pruned;
        QTest::newRow("include /a/**: deep keep") << none << QStringList{"/a/**"} << "a/x/y" << DirectoryDecision::insideInclude;
        // An unanchored pattern may match at any depth, so no folder can be ruled out before it
        // has been walked.
        QTest::newRow("unanchored include keeps dirs") << none << QStringList{"*.pdf"} << "z/y" << DirectoryDecision::keep;
        QTest::newRow("exclude / prunes") << QStringList{"/"} << none << "a" << DirectoryDecision::pruned;
        QTest::newRow("exclude ** prunes") << QStringList{"**"} << none << "a" << DirectoryDecision::pruned;
        // The pattern names the children of docs, yet docs itself is pruned, as nothing in it
        // could be kept.
        QTest::newRow("exclude /docs/* prunes docs") << QStringList{"/docs/*"} << none << "docs" << DirectoryDecision::pruned;
        // The folder x matches no pattern itself; it takes the decision of its pruned parent
        // a/node_modules.
        QTest::newRow("below pruned parent") << QStringList{"node_modules/"} << none << "a/node_modules/x" << DirectoryDecision::pruned;
        QTest::newRow("exclude wins over include") << QStringList{"b/"} << QStringList{"/a/"} << "a/b" << DirectoryDecision::pruned;
    }
    void decisions() {
        QFETCH(QStringList, excludes);
        QFETCH(QStringList, includes);
        QFETCH(QString, directory);
        QFETCH(DirectoryDecision, expected);
        const ScanFilter filter(excludes, includes);
        DirectoryDecisionCache cache;
        QCOMPARE(filter.directoryDecision(directory, cache), expected);
        // The decision must also be left in the cache under the directory's own path, where later
        // lookups find it.
        QCOMPARE(cache.value(directory), expected);
    }

    void anchoredIncludeWalk() {
        const ScanFilter filter({}, {"/a/b/"});
        DirectoryDecisionCache cache;
        // Walking a folder doesn't keep its files: a is on the way to the include, but a/x lies
        // outside it and is dropped.
        QVERIFY(!filter.keepsEntry("a/x", false, cache));
        QVERIFY(filter.keepsEntry("a/b/x", false, cache));
        QVERIFY(filter.isOutsideIncludes("a/x", false));
        const FileListing listing{folder("a"), folder("a/b"), file("a/b/x")};
        QCOMPARE(paths(filter.pruneDirectories(listing)), paths(listing));
        // The empty a/b matches the include itself, so it stays without any content, and a stays
        // as its parent.
        const FileListing emptyInclude{folder("a"), folder("a/b")};
        QCOMPARE(paths(filter.pruneDirectories(emptyInclude)), paths(emptyInclude));
    }

    void unanchoredIncludePrunesEmptyDirectories() {
        const ScanFilter filter({}, {"*.pdf"});
        const FileListing listing{folder("a"), folder("a/b"), file("a/b/x.pdf"), folder("c"),
                                  folder("c/d"), folder("e")};
        // One matching file holds its whole chain of parents. The folder c contains just c/d,
        // which is empty, so both go, as does e.
        QCOMPARE(paths(filter.pruneDirectories(listing)), (QStringList{"a", "a/b", "a/b/x.pdf"}));
    }

    void linkMeetsOnlyFileExcludes() {
        const ScanFilter filter({"*.tmp"}, {"*.pdf"});
        DirectoryDecisionCache cache;
        // The second argument marks a link. A link needs no matching include, so this one stays
        // where a file of the same name is dropped, but a file exclude such as *.tmp still removes
        // it.
        QVERIFY(filter.keepsEntry("link", true, cache));
        QVERIFY(!filter.keepsEntry("link", false, cache));
        QVERIFY(!filter.keepsEntry("link.tmp", true, cache));
    }

    void includeDirectoryMakesFilesIncluded() {
        const ScanFilter filter({}, {"docs/"});
        // The file name matches nothing; the file counts as included because docs/ matches one of
        // its parent folders, at any depth.
        QVERIFY(!filter.isOutsideIncludes("x/docs/a.txt", false));
        QVERIFY(filter.isOutsideIncludes("x/a.txt", false));
        QVERIFY(!filter.isOutsideIncludes("x/a.txt", true));
    }

    void slashIncludeAddsNothing() {
        const ScanFilter filter({}, {"/"});
        // The include / opens up no folder below the root, so a can't hold anything included.
        QVERIFY(!filter.mayContainIncludes("a", false));
        QVERIFY(filter.mayContainIncludes("", false));
    }
};

QTEST_GUILESS_MAIN(TestScanFilter)
#include "TestScanFilter.moc"

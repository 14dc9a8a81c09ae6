// Folder tree data of the compare window's sidebar.
#include "TestMain.h"
#include "TestCompareFixtures.h"

#include "app/CompareFolderTree.h"

#include <QTest>

#include <functional>

using namespace ordel;
using namespace ordel::test;

namespace {

// Checks the sidebar's data in two stages. FolderTreeData::build turns one pair's entries and a
// filter into counts and child lists per folder, and FolderRows::build then combines the pairs,
// the ids that have a tree and the finished counts into a flat array of nodes. Both describe
// overloads turn rows into indented text, so an expected tree reads as a list of lines. The
// entries come from treeOf and are thus sorted by path, which tests that address them by index
// rely on.
ComparisonEntries entries(std::vector<EntrySpec> specs) { return treeOf(QUuid(), std::move(specs)).entries; }

// Two spaces per level, the name, the count and a plus sign when there are folders below. The row
// q at depth 1 with one file and a subfolder becomes "  q 1+".
QStringList describe(const std::vector<FolderRow>& rows) {
    QStringList out;
    for (const FolderRow& row : rows)
        out << QStringLiteral("%1%2 %3%4").arg(QString(row.depth * 2, u' '), row.name).arg(row.fileCount)
                   .arg(row.hasChildren ? QStringLiteral("+") : QString());
    return out;
}

/// The rows of the sidebar, depth first, one line each: the kind, the pair, the folder and the
/// count. Fails the test when a node's parent or position disagrees with where it was reached.
QStringList describe(const FolderRows& rows) {
    // Indexed by the numeric value of the node kind, so the names must stay in the order of that
    // enum.
    static const char* const kinds[] = {"all pairs", "header", "root", "folder", "placeholder"};
    QStringList out;
    // Siblings lie next to each other in the node array, so a group is given by its first index
    // and its count. It is a std::function because the lambda has to call itself.
    const std::function<void(qint32, qint32, int)> walk = [&](qint32 first, qint32 count, int depth) {
        for (qint32 node = first; node < first + count; ++node) {
            const FolderRows::Node& n = rows.nodes[size_t(node)];
            // Three links must agree with the walk: the row equals the offset within the group,
            // only top-level nodes lack a parent, and the parent's firstChild is where this group
            // begins. A mismatch adds a line that no expected list contains, so the comparison
            // fails.
            if (rows.rowOf(node) != node - first || (depth == 0) != (n.parent < 0)
                || (n.parent >= 0 && rows.nodes[size_t(n.parent)].firstChild != first))
                out << QStringLiteral("misplaced node %1").arg(node);
            QString line = QString(depth * 2, u' ') + QLatin1String(kinds[int(n.kind)]);
            // Negative numbers mean "does not apply": the "all pairs" row has no pair, and headers
            // and placeholders have no count. The root has an empty path, so a name is printed
            // just for folders.
            if (n.pair >= 0)
                line += QStringLiteral(" %1").arg(n.pair);
            if (!n.path.isEmpty())
                line += u' ' + n.name + u'=' + n.path;
            if (n.count >= 0)
                line += QStringLiteral(" (%1)").arg(n.count);
            if (n.counting)
                line += QStringLiteral(" counting");
            out << line;
            walk(n.firstChild, n.childCount, depth + 1);
        }
    };
    walk(0, rows.topCount, 0);
    return out;
}

// The same number gives the same id, so tests can rebuild a pair instead of passing it around. The
// number must be a single digit, since a second one would make the last group of the id too long.
FolderPair pairWith(int n) {
    FolderPair pair;
    pair.id = QUuid(QStringLiteral("{00000000-0000-0000-0000-00000000000%1}").arg(n));
    return pair;
}

} // namespace

class TestCompareFolderTree : public QObject {
    Q_OBJECT
private slots:
    void counts() {
        const auto data = FolderTreeData::build(
            entries({folder("a"), folder("a/b"), file("a/x"), file("a/b/y"), file("c.txt")}), CompareFilter::all());
        // A folder's total covers everything below it, subfolder entries included, but not the
        // folder itself: a/b, a/x and a/b/y make 3 for "a".
        QCOMPARE(data.totals.value("a"), 3);
        QCOMPARE(data.totals.value("a/b"), 1);
        QCOMPARE(data.rootPaths, QStringList{"a"});
        QCOMPARE(data.childrenOf.value("a"), QStringList{"a/b"});
        // Entries in the pair's root count in its root row.
        QCOMPARE(data.rootFiles, 2);
        QCOMPARE(data.rootTotal(), 5);
    }

    void rootFilesKeepThePairVisible() {
        const auto data = FolderTreeData::build(
            entries({file("a/x", FileAction::identical), file("c.txt", FileAction::copyToTarget)}),
            CompareFilter::differences());
        // The only file in "a" is identical and filtered out, so the folder vanishes, but c.txt
        // still keeps the pair from counting as empty.
        QVERIFY(data.rootPaths.isEmpty());
        QCOMPARE(data.rootTotal(), 1);
        QVERIFY(!data.isEmptyUnder(CompareFilter::differences()));
        const auto nothing = FolderTreeData::build(entries({file("a/x", FileAction::identical)}), CompareFilter::differences());
        QVERIFY(nothing.isEmptyUnder(CompareFilter::differences()));
        // The same data with no counted files is not empty under the filter that shows everything,
        // so a pair is hidden only when a narrower filter leaves nothing.
        QVERIFY(!nothing.isEmptyUnder(CompareFilter::all()));
    }

    void excludedAndFilteredCountNowhere() {
        auto list = entries({file("a/x"), file("a/y", FileAction::identical), file("b/z")});
        list[2].isTemporarilyExcluded = true; // b/z
        const auto data = FolderTreeData::build(list, CompareFilter::differences());
        // Folder b disappears because its only file is excluded. Folder a stays with a count of 1,
        // as a/y is identical and fails the filter.
        QCOMPARE(data.rootPaths, QStringList{"a"});
        QCOMPARE(data.totals.value("a"), 1);
    }

    void plainOrderAndFlattening() {
        const auto data = FolderTreeData::build(
            entries({file("alpha/x"), file("Zeta/q/r/s"), file("Zeta/p"), file("alpha/b/y")}), CompareFilter::all());
        // Plain character order puts capitals first, so "Zeta" comes before "alpha".
        QCOMPARE(data.rootPaths, (QStringList{"Zeta", "alpha"}));
        // The empty string is the root's path. With just that expanded, the top folders appear
        // closed.
        QSet<QString> expanded{QString()};
        QCOMPARE(describe(flattenFolders(data, data.rootPaths, 0, expanded)), (QStringList{"Zeta 2+", "alpha 2+"}));
        expanded << "Zeta" << "Zeta/q";
        QCOMPARE(describe(flattenFolders(data, data.rootPaths, 0, expanded)),
                 (QStringList{"Zeta 2+", "  q 1+", "    r 1", "alpha 2+"}));
        // Collapsing a folder keeps what was expanded below it.
        expanded.remove("Zeta");
        // Zeta/q was never removed from the set, so opening Zeta again brings back all four rows
        // at once.
        expanded.insert("Zeta");
        QCOMPARE(flattenFolders(data, data.rootPaths, 0, expanded).size(), size_t(4));
    }

    // Which rows each pair gets, by how far its comparison and its counting have come.
    void sidebarRows_data() {
        QTest::addColumn<int>("pairs");
        QTest::addColumn<QList<int>>("withTree");
        QTest::addColumn<QList<int>>("counted");
        QTest::addColumn<QStringList>("expected");
        // Every counted pair holds a/x, a/b/y and c/z: 3 files in the root, 2 in a, 1 in a/b and 1
        // in c. A single pair needs neither the "all pairs" row nor a header.
        QTest::newRow("one pair: its root on top") << 1 << QList<int>{0} << QList<int>{0}
            << QStringList{"root 0 (3)", "  folder 0 a=a (2)", "    folder 0 b=a/b (1)", "  folder 0 c=c (1)"};
        QTest::newRow("two pairs: all pairs and a header each") << 2 << QList<int>{0, 1} << QList<int>{0, 1}
            << QStringList{"all pairs", "header 0", "  root 0 (3)", "    folder 0 a=a (2)", "      folder 0 b=a/b (1)",
                           "    folder 0 c=c (1)", "header 1", "  root 1 (3)", "    folder 1 a=a (2)",
                           "      folder 1 b=a/b (1)", "    folder 1 c=c (1)"};
        // A tree without counts gives a placeholder marked as counting.
        QTest::newRow("one pair still counted") << 1 << QList<int>{0} << QList<int>{} << QStringList{"placeholder 0 counting"};
        QTest::newRow("a pair still counted under its header") << 2 << QList<int>{0, 1} << QList<int>{1}
            << QStringList{"all pairs", "header 0", "  placeholder 0 counting", "header 1", "  root 1 (3)",
                           "    folder 1 a=a (2)", "      folder 1 b=a/b (1)", "    folder 1 c=c (1)"};
        // A pair without a tree gets a bare placeholder at the top level, with no header and no
        // counting mark.
        QTest::newRow("a pair without a tree") << 2 << QList<int>{1} << QList<int>{1}
            << QStringList{"all pairs", "placeholder 0", "header 1", "  root 1 (3)", "    folder 1 a=a (2)",
                           "      folder 1 b=a/b (1)", "    folder 1 c=c (1)"};
    }
    void sidebarRows() {
        QFETCH(int, pairs);
        QFETCH(QList<int>, withTree);
        QFETCH(QList<int>, counted);
        QFETCH(QStringList, expected);
        QList<FolderPair> folderPairs;
        for (int n = 0; n < pairs; ++n)
            folderPairs << pairWith(n);
        QSet<QUuid> trees;
        for (int n : withTree)
            trees << pairWith(n).id;
        QHash<QUuid, FolderTreeData> data;
        // Only pairs listed as counted get data, while the set of trees is filled separately. This
        // is how a row can describe a pair that is compared but not yet counted.
        for (int n : counted)
            data.insert(pairWith(n).id,
                        FolderTreeData::build(entries({file("a/x"), file("a/b/y"), file("c/z")}), CompareFilter::all()));
        const FolderRows rows = FolderRows::build(folderPairs, trees, data, CompareFilter::all());
        QCOMPARE(describe(rows), expected);
        for (int n : counted) {
            // The empty path finds the pair's root row. The pair number works as an index because
            // the pairs were added in that order.
            for (const QString& path : {QString(), QStringLiteral("a"), QStringLiteral("a/b")}) {
                const qint32 node = rows.folderNode(n, path);
                QVERIFY(node >= 0);
                QCOMPARE(rows.nodes[size_t(node)].path, path);
            }
            // Lookup takes the full path. The folder named b exists only as a/b, so "b" alone
            // finds nothing and gives -1.
            QCOMPARE(rows.folderNode(n, QStringLiteral("b")), -1);
        }
    }

    // A pair whose files the filter leaves out shows no rows at all.
    void pairEmptyUnderTheFilter() {
        const FolderPair pair = pairWith(0);
        const QHash<QUuid, FolderTreeData> data{
            {pair.id, FolderTreeData::build(entries({file("a/x", FileAction::identical)}), CompareFilter::differences())}};
        const FolderRows rows = FolderRows::build({pair}, {pair.id}, data, CompareFilter::differences());
        // The pair has both a tree and counts, yet not even its root row remains, so looking up
        // the root gives -1 as well.
        QCOMPARE(describe(rows), QStringList());
        QCOMPARE(rows.folderNode(0, QString()), -1);
    }

    // Building from no entries must give zero totals and no names.
    void empty() {
        const auto data = FolderTreeData::build({}, CompareFilter::all());
        QCOMPARE(data.rootTotal(), 0);
        QVERIFY(data.names.isEmpty());
    }
};

ORDEL_GUILESS_TEST_MAIN(TestCompareFolderTree)
#include "TestCompareFolderTree.moc"

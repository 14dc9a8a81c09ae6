// The compare table's row list: pair headers, directory rows, scope, folder, filter and sorting.
#include "TestMain.h"
#include "TestCompareFixtures.h"

#include "app/CompareRows.h"

#include <QTest>

using namespace ordel;
using namespace ordel::test;

namespace {

// Fixed ids give the two pairs the same identity in every run.
const QUuid pairA = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
const QUuid pairB = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000b}"));

/// Rows as short texts: "H a" for a header, "D x/y" for a directory, "F x/y/z" for a file.
QStringList describe(const CompareRowList& list) {
    QStringList rows;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const CompareRow& row = list.row(i);
        // Any id that isn't pairA prints as "b", so a stray third pair would show up as an extra
        // "b" header instead of being told apart from pairB.
        const QString pair = list.pairId(row) == pairA ? QStringLiteral("a") : QStringLiteral("b");
        switch (row.kind) {
        case CompareRow::Kind::pairHeader: rows << QStringLiteral("H ") + pair; break;
        // For a directory row, index points into list.folders. For a file row the entry is looked
        // up by the row's position i, not by row.index.
        case CompareRow::Kind::directory: rows << QStringLiteral("D ") + list.folders[size_t(row.index)]; break;
        case CompareRow::Kind::file: rows << QStringLiteral("F ") + list.fileEntry(i)->relativePath(); break;
        }
    }
    return rows;
}

// Copies the span into a vector because std::span has no operator== and QCOMPARE needs one. The
// numbers are row positions in the same list.
std::vector<qint32> childrenOf(const CompareRowList& list, qsizetype directoryRow) {
    const std::span<const qint32> children = list.childrenOf(directoryRow);
    return {children.begin(), children.end()};
}

// Sets the filter to all(), so a test that expects identical or skipped files to vanish must set
// its own filter. Scope, folder and sort stay at their defaults.
CompareRowRequest request(ComparisonTrees trees, QList<QUuid> order) {
    CompareRowRequest r;
    r.trees = std::move(trees);
    r.pairOrder = std::move(order);
    r.filter = CompareFilter::all();
    return r;
}

// The entries cover edge cases: "ab" starts like "a" without lying inside it, "a/b" has a file but
// no folder entry of its own, and pairB holds one skipped file, so the differences filter empties
// it.
ComparisonTrees twoPairs() {
    ComparisonTrees trees;
    trees.insert(pairA, treeOf(pairA, {file("a/x"), folder("a"), file("a/b/y"), file("ab/z"), file("top.txt"),
                                       file("a/same", FileAction::identical)}));
    trees.insert(pairB, treeOf(pairB, {file("k/one", FileAction::skip)}));
    return trees;
}

} // namespace

class TestCompareRows : public QObject {
    Q_OBJECT
private slots:
    void listing_data() {
        QTest::addColumn<QList<QUuid>>("order");
        QTest::addColumn<std::optional<QUuid>>("scope");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<CompareFilter>("filter");
        QTest::addColumn<QStringList>("expected");
        const QList<QUuid> both{pairA, pairB};
        // Root files lead, and a subfolder's files come before the folder's own: a/b/y precedes
        // a/same and a/x. A directory row opens each run of files with the same parent, so a/b
        // gets one even without a folder entry.
        QTest::newRow("two pairs, all") << both << std::optional<QUuid>() << QString() << CompareFilter::all()
            << QStringList{"H a", "F top.txt", "D a/b", "F a/b/y", "D a", "F a/same", "F a/x", "D ab", "F ab/z", "H b", "D k", "F k/one"};
        QTest::newRow("differences drop identical and skipped, and the empty pair's header")
            << both << std::optional<QUuid>() << QString() << CompareFilter::differences()
            << QStringList{"H a", "F top.txt", "D a/b", "F a/b/y", "D a", "F a/x", "D ab", "F ab/z"};
        // pairA has no skipped file, so its header goes too: a header needs at least one listed
        // file below it.
        QTest::newRow("one action") << both << std::optional<QUuid>() << QString()
            << CompareFilter::only(FileAction::skip) << QStringList{"H b", "D k", "F k/one"};
        // The header depends on the length of the order, not on how many pairs are listed: two
        // pairs in the order keep it even when the scope leaves one.
        QTest::newRow("scoped to a pair keeps its header") << both << std::optional<QUuid>(pairB) << QString()
            << CompareFilter::all() << QStringList{"H b", "D k", "F k/one"};
        QTest::newRow("scope outside the order lists nothing") << QList<QUuid>{pairA} << std::optional<QUuid>(pairB)
            << QString() << CompareFilter::all() << QStringList{};
        QTest::newRow("one pair has no header") << QList<QUuid>{pairA} << std::optional<QUuid>(pairA) << QString()
            << CompareFilter::differences() << QStringList{"F top.txt", "D a/b", "F a/b/y", "D a", "F a/x", "D ab", "F ab/z"};
        // A bare prefix test on "a" would also let ab/z in. top.txt lies outside the folder, and
        // a/same falls to the differences filter.
        QTest::newRow("a folder lists below it, not its sibling") << both << std::optional<QUuid>(pairA)
            << QStringLiteral("a") << CompareFilter::differences() << QStringList{"H a", "D a/b", "F a/b/y", "D a", "F a/x"};
        // The random id has no tree, yet it still counts towards the length of the order, which is
        // why pairB keeps its header.
        QTest::newRow("a pair without a tree is skipped") << QList<QUuid>{QUuid::createUuid(), pairB}
            << std::optional<QUuid>() << QString() << CompareFilter::all() << QStringList{"H b", "D k", "F k/one"};
    }
    void listing() {
        QFETCH(QList<QUuid>, order);
        QFETCH(std::optional<QUuid>, scope);
        QFETCH(QString, folder);
        QFETCH(CompareFilter, filter);
        QFETCH(QStringList, expected);
        CompareRowRequest r = request(twoPairs(), order);
        r.scopePairId = scope;
        r.selectedFolder = folder;
        r.filter = filter;
        QCOMPARE(describe(*buildRowList(r)), expected);
    }

    void directoryRowsOnlyByName() {
        CompareRowRequest r = request(twoPairs(), {pairA});
        // With a single pair in the order there is no pair header either, so only file rows may
        // remain when sorting by size.
        r.sort = {SortOrder::size, true};
        const QStringList rows = describe(*buildRowList(r));
        // Without this check an empty list would pass the loop below unnoticed.
        QVERIFY(!rows.isEmpty());
        for (const QString& row : rows)
            QVERIFY2(row.startsWith(QLatin1String("F ")), qPrintable(row));
    }

    // The request's filter accepts every action, so the exclusion flag alone has to remove the
    // file.
    void excludedEntriesNeverListed() {
        ComparisonTrees trees;
        ComparisonTree tree = treeOf(pairA, {file("keep"), file("gone")});
        tree.entries[0].isTemporarilyExcluded = true; // "gone" sorts first
        trees.insert(pairA, tree);
        QCOMPARE(describe(*buildRowList(request(trees, {pairA}))), QStringList{"F keep"});
    }

    void directoryRunsRepeat() {
        // Name descending interleaves folders: each run of one folder gets its own row.
        ComparisonTrees trees;
        trees.insert(pairA, treeOf(pairA, {file("p/b"), file("q/c"), file("p/d")}));
        CompareRowRequest r = request(trees, {pairA});
        r.sort = {SortOrder::name, false};
        const auto list = buildRowList(r);
        // Descending order goes by file name, d, c, b, and not by path, which would put q/c first.
        // That gives rows 0 D p, 1 F p/d, 2 D q, 3 F q/c, 4 D p, 5 F p/b.
        QCOMPARE(describe(*list), (QStringList{"D p", "F p/d", "D q", "F q/c", "D p", "F p/b"}));
        // Both rows of p share one list of every file of p.
        QCOMPARE(childrenOf(*list, 0), (std::vector<qint32>{1, 5}));
        QCOMPARE(childrenOf(*list, 4), (std::vector<qint32>{1, 5}));
    }

    void directoryChildrenIncludeSubfolders() {
        const auto list = buildRowList(request(twoPairs(), {pairA}));
        // 0 F top.txt, 1 D a/b, 2 F a/b/y, 3 D a, 4 F a/same, 5 F a/x, 6 D ab, 7 F ab/z
        QCOMPARE(childrenOf(*list, 1), (std::vector<qint32>{2}));
        // Row 2 belongs to a/b and stands above the row of a, so a folder's children are not
        // simply the rows that follow it.
        QCOMPARE(childrenOf(*list, 3), (std::vector<qint32>{2, 4, 5}));
        QCOMPARE(childrenOf(*list, 6), (std::vector<qint32>{7}));
        // Row 2 is a file row, which has no children.
        QVERIFY(list->childrenOf(2).empty());
        QCOMPARE(list->rowOf({pairA, QStringLiteral("ab/z")}), std::optional<qsizetype>(7));
        // rowOf() finds files only: "a" has a directory row but yields nothing. The next check
        // asks for a pair that this list doesn't contain.
        QCOMPARE(list->rowOf({pairA, QStringLiteral("a")}), std::optional<qsizetype>());
        QCOMPARE(list->rowOf({pairB, QStringLiteral("k/one")}), std::optional<qsizetype>());
    }

    // The list must keep its own hold on the entries it shows. The caller's tree is emptied first
    // and then dropped from the map, and row 2 must still give its path.
    void rowsOutliveTheirTrees() {
        ComparisonTrees trees = twoPairs();
        const auto list = buildRowList(request(trees, {pairA}));
        trees[pairA].entries.clear();
        trees.clear();
        QCOMPARE(list->fileEntry(2)->relativePath(), QStringLiteral("a/b/y"));
    }

    void sorting_data() {
        QTest::addColumn<std::vector<EntrySpec>>("specs");
        QTest::addColumn<SortState>("sort");
        QTest::addColumn<QStringList>("expected");
        // The third value is the size and the fourth the date. a and c tie at 5 to show how ties
        // are ordered, and d has size 0, below b's 1.
        const std::vector<EntrySpec> sized{{"a", FileAction::copyToTarget, 5}, {"b", FileAction::copyToTarget, 1},
                                           {"c", FileAction::copyToTarget, 5}, {"d", FileAction::copyToTarget, 0, 0, Sides::target},
                                           {"e", FileAction::copyToTarget, 3}};
        QTest::newRow("size ascending, ties by position") << sized << SortState{SortOrder::size, true}
                                                          << QStringList{"F d", "F b", "F e", "F a", "F c"};
        // Not the reverse of the ascending list: a stays before c in both directions, so flipping
        // an ascending result would break this.
        QTest::newRow("size descending keeps ties in position order") << sized << SortState{SortOrder::size, false}
                                                                      << QStringList{"F a", "F c", "F e", "F b", "F d"};
        const std::vector<EntrySpec> dated{{"a", FileAction::copyToTarget, 0, 30}, {"b", FileAction::copyToTarget, 0, 10},
                                           {"c", FileAction::copyToTarget, 0, 30}};
        QTest::newRow("date ascending") << dated << SortState{SortOrder::date, true} << QStringList{"F b", "F a", "F c"};
        QTest::newRow("date descending") << dated << SortState{SortOrder::date, false} << QStringList{"F a", "F c", "F b"};
        const std::vector<EntrySpec> actions{file("a", FileAction::identical), file("b", FileAction::deleteFromSource),
                                             file("c", FileAction::copyToTarget), file("d", FileAction::deleteFromSource),
                                             file("e", FileAction::skip)};
        // The rank runs deleteFromSource, copyToTarget, skip, identical. b and d share an action
        // and keep their position order, here and in the descending case.
        QTest::newRow("action ascending by rank") << actions << SortState{SortOrder::action, true}
                                                  << QStringList{"F b", "F d", "F c", "F e", "F a"};
        QTest::newRow("action descending") << actions << SortState{SortOrder::action, false}
                                           << QStringList{"F a", "F e", "F c", "F b", "F d"};
        const std::vector<EntrySpec> named{file("file10"), file("File2"), file("file1"), file("b")};
        // Tree order compares case, so File2 comes before b. The descending order below ignores
        // case, so the two are not mirror images.
        QTest::newRow("name ascending keeps tree order") << named << SortState{SortOrder::name, true}
                                                         << QStringList{"F File2", "F b", "F file1", "F file10"};
        // Digits compare as numbers, 10 > 2 > 1; compared character by character, file10 would
        // fall below File2.
        QTest::newRow("name descending: numbers by value, case ignored") << named << SortState{SortOrder::name, false}
            << QStringList{"F file10", "F File2", "F file1", "F b"};
        const std::vector<EntrySpec> accented{file(QStringLiteral("a2")), file(QStringLiteral("\u00C12")), file("a10"),
                                              file(QStringLiteral("\u00E9")), file("e"), file("sub/E")};
        // Files at the root have no directory row: they lead, or they would read as the folder's above.
        QTest::newRow("name descending: accents count, case does not, root files lead")
            << accented << SortState{SortOrder::name, false}
            << QStringList{"F \u00E9", "F e", "F a10", "F \u00C12", "F a2", "D sub", "F sub/E"};
    }
    void sorting() {
        QFETCH(std::vector<EntrySpec>, specs);
        QFETCH(SortState, sort);
        QFETCH(QStringList, expected);
        ComparisonTrees trees;
        trees.insert(pairA, treeOf(pairA, specs));
        CompareRowRequest r = request(trees, {pairA});
        r.sort = sort;
        QCOMPARE(describe(*buildRowList(r)), expected);
    }

    // Clicking the current column flips its direction, and clicking another column starts
    // ascending, whatever the direction was before. The default state is by name, ascending.
    void sortClicks() {
        const SortState start;
        QCOMPARE(start.clicked(SortOrder::name), (SortState{SortOrder::name, false}));
        QCOMPARE(start.clicked(SortOrder::name).clicked(SortOrder::name), start);
        QCOMPARE(start.clicked(SortOrder::name).clicked(SortOrder::size), (SortState{SortOrder::size, true}));
    }

    // A build whose token is already stopped returns null, not a partial list, so a caller that
    // passes a token must check the result before using it.
    void stopped() {
        std::stop_source source;
        source.request_stop();
        QVERIFY(!buildRowList(request(twoPairs(), {pairA}), source.get_token()));
    }
};


// The class has Q_OBJECT inside a .cpp file, so the moc output is included below, after the class
// definition.
ORDEL_GUILESS_TEST_MAIN(TestCompareRows)
#include "TestCompareRows.moc"

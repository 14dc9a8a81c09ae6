// Folder tree data of the compare window's sidebar.
#include "TestMain.h"
#include "TestCompareFixtures.h"

#include "app/CompareFolderTree.h"

#include <QTest>

using namespace ordel;
using namespace ordel::test;

namespace {

std::vector<ComparisonEntry> entries(std::vector<EntrySpec> specs) { return treeOf(QUuid(), std::move(specs)).entries; }

QStringList describe(const std::vector<FolderRow>& rows) {
    QStringList out;
    for (const FolderRow& row : rows)
        out << QStringLiteral("%1%2 %3%4").arg(QString(row.depth * 2, u' '), row.name).arg(row.fileCount)
                   .arg(row.hasChildren ? QStringLiteral("+") : QString());
    return out;
}

} // namespace

class TestCompareFolderTree : public QObject {
    Q_OBJECT
private slots:
    void counts() {
        const auto data = FolderTreeData::build(
            entries({folder("a"), folder("a/b"), file("a/x"), file("a/b/y"), file("c.txt")}), CompareFilter::all());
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
        QVERIFY(data.rootPaths.isEmpty());
        QCOMPARE(data.rootTotal(), 1);
        QVERIFY(!data.isEmptyUnder(CompareFilter::differences()));
        const auto nothing = FolderTreeData::build(entries({file("a/x", FileAction::identical)}), CompareFilter::differences());
        QVERIFY(nothing.isEmptyUnder(CompareFilter::differences()));
        QVERIFY(!nothing.isEmptyUnder(CompareFilter::all()));
    }

    void excludedAndFilteredCountNowhere() {
        auto list = entries({file("a/x"), file("a/y", FileAction::identical), file("b/z")});
        list[2].isTemporarilyExcluded = true; // b/z
        const auto data = FolderTreeData::build(list, CompareFilter::differences());
        QCOMPARE(data.rootPaths, QStringList{"a"});
        QCOMPARE(data.totals.value("a"), 1);
    }

    void plainOrderAndFlattening() {
        const auto data = FolderTreeData::build(
            entries({file("alpha/x"), file("Zeta/q/r/s"), file("Zeta/p"), file("alpha/b/y")}), CompareFilter::all());
        QCOMPARE(data.rootPaths, (QStringList{"Zeta", "alpha"}));
        QSet<QString> expanded{QString()};
        QCOMPARE(describe(flattenFolders(data, data.rootPaths, 0, expanded)), (QStringList{"Zeta 2+", "alpha 2+"}));
        expanded << "Zeta" << "Zeta/q";
        QCOMPARE(describe(flattenFolders(data, data.rootPaths, 0, expanded)),
                 (QStringList{"Zeta 2+", "  q 1+", "    r 1", "alpha 2+"}));
        // Collapsing a folder keeps what was expanded below it.
        expanded.remove("Zeta");
        expanded.insert("Zeta");
        QCOMPARE(flattenFolders(data, data.rootPaths, 0, expanded).size(), size_t(4));
    }

    void empty() {
        const auto data = FolderTreeData::build({}, CompareFilter::all());
        QCOMPARE(data.rootTotal(), 0);
        QVERIFY(data.names.isEmpty());
    }
};

ORDEL_GUILESS_TEST_MAIN(TestCompareFolderTree)
#include "TestCompareFolderTree.moc"

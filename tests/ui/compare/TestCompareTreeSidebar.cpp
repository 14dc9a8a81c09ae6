// The folder sidebar: while a pair's folders are still being counted, and as the user moves
// through it in a real compare window.
#include "TestMain.h"
#include "CompareWindowFixture.h"
#include "ui/compare/CompareTableView.h"
#include "ui/compare/CompareTreeSidebar.h"

#include "compare/CompareEngine.h"
#include "model/Texts.h"
#include "ModelFixtures.h"

#include <QAbstractItemModelTester>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

using namespace ordel;
using namespace ordel::test;

namespace {

FileEntry fileAt(const QString& path) {
    FileEntry entry;
    entry.relativePath = path;
    entry.size = 1;
    entry.modificationDate = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return entry;
}

FileEntry folderAt(const QString& path) {
    FileEntry entry = fileAt(path);
    entry.size = 0;
    entry.isDirectory = true;
    return entry;
}

using Kind = CompareTreeSidebar::Kind;

/// Pair 0 ("photos"): new files in docs/, music/ and its root; pair 1 ("more"): one in k/.
std::unique_ptr<CompareWindowFixture> foldersOfTwoPairs() {
    auto fixture = std::make_unique<CompareWindowFixture>(QStringList{"photos", "more"});
    fixture->write("photos/source/docs/a.txt");
    fixture->write("photos/source/music/b.txt");
    fixture->write("photos/source/top.txt");
    fixture->write("more/source/k/c.txt");
    return fixture;
}

/// The row of a pair's folder, of its root (the empty path) or, with `header`, of its header.
QModelIndex rowOf(CompareTreeSidebar* sidebar, const QUuid& pairId, const QString& path, bool header = false) {
    if (!header)
        return sidebar->indexOf(pairId, path);
    const QAbstractItemModel* model = sidebar->treeView()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(CompareTreeSidebar::kindRole).toInt() == int(Kind::pairHeader)
            && index.data(CompareTreeSidebar::pairRole).toUuid() == pairId)
            return index;
    }
    return {};
}

/// The one highlighted row; invalid when none or several are.
QModelIndex highlighted(const QTreeView* tree) {
    const QModelIndexList rows = tree->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first() : QModelIndex();
}

/// Turns the mouse wheel over the tree by `notches` towards its end.
void wheelDown(QTreeView* tree, int notches) {
    const QPointF at = QRectF(tree->viewport()->rect()).center();
    QWheelEvent wheel(at, tree->viewport()->mapToGlobal(at), {}, {0, -120 * notches}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(tree->viewport(), &wheel);
}

/// Every file row of the table lies in the scope.
bool tableShowsOnly(const CompareWindowFixture& f, const std::optional<QUuid>& pairId, const QString& folder) {
    int files = 0;
    for (qsizetype i = 0; i < f.rows().size(); ++i) {
        const auto id = f.rows().rowID(i);
        if (!id || f.rows().row(i).kind != CompareRow::Kind::file)
            continue;
        ++files;
        if ((pairId && id->pairId != *pairId) || (!folder.isEmpty() && !id->path.startsWith(folder + u'/')))
            return false;
    }
    return files > 0;
}

} // namespace

class TestCompareTreeSidebar : public QObject {
    Q_OBJECT

private slots:
    void firstDataShowsProgressThenFolders() {
        CompareTreeSidebar sidebar;
        sidebar.resize(260, 300);
        sidebar.show();
        FolderPair first = pairOf(localEndpoint("/a/source"), localEndpoint("/a/target"));
        FolderPair second = pairOf(localEndpoint("/b/source"), localEndpoint("/b/target"));
        ComparisonTrees trees;
        for (const FolderPair& pair : {first, second})
            trees.insert(pair.id, CompareEngine::buildComparison({folderAt("docs"), fileAt("docs/a.txt")}, {},
                                                                  ComparisonMethod::timeAndSize, SyncMode::mirror, pair));
        QSignalSpy rebuilt(&sidebar, &CompareTreeSidebar::rebuilt);
        // Every reset of the rows keeps the model's indexes, parents and counts consistent.
        QAbstractItemModelTester consistency(sidebar.treeView()->model(),
                                             QAbstractItemModelTester::FailureReportingMode::QtTest);

        sidebar.rebuild({first, second}, trees, CompareFilter{});
        // Nothing has been counted yet: each pair shows its header and a busy bar.
        QCOMPARE(sidebar.findChildren<QProgressBar*>(QStringLiteral("compare.sidebar.progress")).size(), 2);
        QVERIFY(!sidebar.indexOf(first.id, QString()).isValid());

        QVERIFY(rebuilt.wait());
        QTRY_VERIFY(sidebar.findChildren<QProgressBar*>(QStringLiteral("compare.sidebar.progress")).isEmpty());
        QVERIFY(sidebar.indexOf(first.id, QString()).isValid());
        QVERIFY(sidebar.indexOf(second.id, QStringLiteral("docs")).isValid());

        // A later rebuild keeps the counted folders on screen until the new ones arrive.
        sidebar.rebuild({first, second}, trees, CompareFilter{});
        QVERIFY(sidebar.findChildren<QProgressBar*>(QStringLiteral("compare.sidebar.progress")).isEmpty());
        QVERIFY(sidebar.indexOf(first.id, QStringLiteral("docs")).isValid());
        QVERIFY(rebuilt.wait());
        QCOMPARE(rebuilt.count(), 2);
    }

    // The rows stand as tall as the compare table's rows beside them, and a folder whose name
    // holds a line break shows it escaped instead of as another name.
    void rowsMatchTheTableBesideThem() {
        CompareTreeSidebar sidebar;
        sidebar.resize(260, 300);
        sidebar.show();
        const FolderPair pair = pairOf(localEndpoint("/a/source"), localEndpoint("/a/target"));
        ComparisonTrees trees;
        trees.insert(pair.id, CompareEngine::buildComparison({folderAt("two\nlines"), fileAt("two\nlines/a.txt")}, {},
                                                             ComparisonMethod::timeAndSize, SyncMode::mirror, pair));
        QSignalSpy rebuilt(&sidebar, &CompareTreeSidebar::rebuilt);
        sidebar.rebuild({pair}, trees, CompareFilter{});
        QVERIFY(rebuilt.wait());
        const QModelIndex root = sidebar.indexOf(pair.id, QString());
        QTRY_COMPARE(sidebar.treeView()->visualRect(root).height(), CompareTableView::rowHeight());
        QCOMPARE(sidebar.indexOf(pair.id, QStringLiteral("two\nlines")).data().toString(), QStringLiteral("two\\nlines"));
    }

    // The highlighted row is the window's scope, whether a click or a key moved it.
    void keysMoveTheScope_data() {
        QTest::addColumn<int>("clickedPair");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("scopePair"); // -1: all pairs
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("onHeader");
        QTest::newRow("down after a click") << 0 << "docs" << QList<int>{Qt::Key_Down} << 0 << "music" << false;
        QTest::newRow("up after a click") << 0 << "docs" << QList<int>{Qt::Key_Up} << 0 << "" << false;
        QTest::newRow("up onto the pair header") << 0 << "" << QList<int>{Qt::Key_Up} << 0 << "" << true;
        QTest::newRow("up to all pairs") << 0 << "" << QList<int>{Qt::Key_Up, Qt::Key_Up} << -1 << "" << false;
        QTest::newRow("down into the next pair") << 0 << "music" << QList<int>{Qt::Key_Down} << 1 << "" << true;
        QTest::newRow("down past its header") << 0 << "music" << QList<int>{Qt::Key_Down, Qt::Key_Down} << 1 << ""
                                              << false;
        QTest::newRow("end") << 0 << "docs" << QList<int>{Qt::Key_End} << 1 << "k" << false;
    }
    void keysMoveTheScope() {
        QFETCH(int, clickedPair);
        QFETCH(QString, clicked);
        QFETCH(QList<int>, keys);
        QFETCH(int, scopePair);
        QFETCH(QString, folder);
        QFETCH(bool, onHeader);
        auto f = foldersOfTwoPairs();
        QVERIFY(f->open());
        CompareTreeSidebar* sidebar = f->view()->sidebar();
        QTreeView* tree = sidebar->treeView();
        ORDEL_CLICK_AT(tree->viewport(), centreOf(tree, rowOf(sidebar, f->pairId(clickedPair), clicked)), {});
        QCOMPARE(f->view()->selectedFolder(), clicked);
        for (const int key : keys)
            QTest::keyClick(tree, Qt::Key(key));

        const std::optional<QUuid> pairId = scopePair < 0 ? std::nullopt : std::optional(f->pairId(scopePair));
        QCOMPARE(f->view()->scopePairId(), pairId);
        QCOMPARE(f->view()->selectedFolder(), folder);
        const QModelIndex expected = pairId ? rowOf(sidebar, *pairId, folder, onHeader) : sidebar->allPairsIndex();
        QVERIFY(expected.isValid());
        QCOMPARE(highlighted(tree), expected);
        QCOMPARE(tree->currentIndex().siblingAtColumn(0), expected);
        QVERIFY(f->settled());
        QVERIFY(tableShowsOnly(*f, pairId, folder));
    }

    // A right-click opens the row's menu and leaves the highlight and the scope where they were,
    // so the keys go on from there.
    void rightClickLeavesTheScope() {
        auto f = foldersOfTwoPairs();
        QVERIFY(f->open());
        CompareTreeSidebar* sidebar = f->view()->sidebar();
        QTreeView* tree = sidebar->treeView();
        const QModelIndex docs = rowOf(sidebar, f->pairId(), "docs");
        ORDEL_CLICK_AT(tree->viewport(), centreOf(tree, docs), {});
        const QModelIndex music = rowOf(sidebar, f->pairId(), "music");
        QMenu* menu = rightClick(tree->viewport(), centreOf(tree, music));
        QVERIFY(menu);
        QVERIFY(menuAction(menu, localized("compare.exclude.temp")));
        QCOMPARE(highlighted(tree), docs);
        QCOMPARE(f->view()->selectedFolder(), QStringLiteral("docs"));
        QVERIFY(closeWithEscape(menu));
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(f->view()->selectedFolder(), QStringLiteral("music"));
        QCOMPARE(highlighted(tree), music);
    }

    // A closed root stays closed when the trees change, with one pair (where it is the top row)
    // and with two.
    void closedRootStaysClosed_data() {
        QTest::addColumn<QStringList>("pairs");
        QTest::newRow("one pair") << QStringList{"photos"};
        QTest::newRow("two pairs") << QStringList{"photos", "more"};
    }
    void closedRootStaysClosed() {
        QFETCH(QStringList, pairs);
        CompareWindowFixture f(pairs);
        for (const QString& pair : pairs) {
            f.write(pair + "/source/docs/a.txt");
            f.write(pair + "/source/top.txt");
        }
        QVERIFY(f.open());
        CompareTreeSidebar* sidebar = f.view()->sidebar();
        QTreeView* tree = sidebar->treeView();
        QVERIFY(tree->isExpanded(rowOf(sidebar, f.pairId(), "")));
        ORDEL_CLICK_AT(tree->viewport(), arrowOf(tree, rowOf(sidebar, f.pairId(), "")), {});
        QVERIFY(!tree->isExpanded(rowOf(sidebar, f.pairId(), "")));

        QVERIFY(chooseFromMenu(f.rowMenu("top.txt"), {localized("compare.exclude.temp")}));
        QTRY_VERIFY(f.entry("top.txt")->isTemporarilyExcluded);
        QVERIFY(f.settled());
        QVERIFY(rowOf(sidebar, f.pairId(), "").isValid());
        QVERIFY(!tree->isExpanded(rowOf(sidebar, f.pairId(), "")));
    }

    // A change of the trees keeps where the folder list was scrolled to and which folders are open.
    void rebuildKeepsScrollAndOpenFolders() {
        CompareWindowFixture f({"photos"});
        for (int i = 0; i < 60; ++i)
            f.write(QStringLiteral("photos/source/f%1/a.txt").arg(i, 2, 10, QLatin1Char('0')));
        f.write("photos/source/f01/sub/b.txt");
        QVERIFY(f.open());
        CompareTreeSidebar* sidebar = f.view()->sidebar();
        QTreeView* tree = sidebar->treeView();
        ORDEL_CLICK_AT(tree->viewport(), arrowOf(tree, rowOf(sidebar, f.pairId(), "f01")), {});
        QVERIFY(tree->isExpanded(rowOf(sidebar, f.pairId(), "f01")));
        wheelDown(tree, 3);
        const int scrolled = tree->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        const QModelIndex shown = tree->indexAt(tree->viewport()->rect().center()).siblingAtColumn(0);
        QCOMPARE(shown.data(CompareTreeSidebar::kindRole).toInt(), int(Kind::folder));
        const QString excluded = shown.data(CompareTreeSidebar::pathRole).toString();
        QVERIFY(chooseFromMenu(rightClick(tree->viewport(), centreOf(tree, shown)),
                               {localized("compare.exclude.temp")}));
        QTRY_VERIFY(f.entry(excluded)->isTemporarilyExcluded);
        QVERIFY(f.settled());
        QVERIFY(!rowOf(sidebar, f.pairId(), excluded).isValid());
        QCOMPARE(tree->verticalScrollBar()->value(), scrolled);
        QVERIFY(tree->isExpanded(rowOf(sidebar, f.pairId(), "f01")));
    }
};

ORDEL_TEST_MAIN(TestCompareTreeSidebar)
#include "TestCompareTreeSidebar.moc"

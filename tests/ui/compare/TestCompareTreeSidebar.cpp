// The folder sidebar while a pair's folders are still being counted.
#include "TestMain.h"
#include "ui/compare/CompareTreeSidebar.h"

#include "compare/CompareEngine.h"
#include "ModelFixtures.h"

#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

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
};

ORDEL_TEST_MAIN(TestCompareTreeSidebar)
#include "TestCompareTreeSidebar.moc"

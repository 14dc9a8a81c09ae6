// The compare table's flat model and its display helpers.
#include "TestMain.h"
#include "../../app/TestCompareFixtures.h"

#include "ui/compare/ActionDisplay.h"
#include "ui/compare/CompareTableModel.h"

#include <QAbstractItemModelTester>
#include <QPalette>
#include <QTest>

using namespace ordel;
using namespace ordel::test;

class TestCompareTableModel : public QObject {
    Q_OBJECT
private slots:
    void rowsAndRoles() {
        CompareTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QUuid pairA = QUuid::createUuid(), pairB = QUuid::createUuid();
        CompareRowRequest request;
        request.trees.insert(pairA, treeOf(pairA, {{"d/big.bin", FileAction::copyToTarget, 4096, 0, Sides::source}}));
        request.trees.insert(pairB, treeOf(pairB, {{"gone.txt", FileAction::deleteFromTarget, 7, 0, Sides::target}}));
        request.pairOrder = {pairA, pairB};
        request.filter = CompareFilter::all();
        model.setPairLabels({{pairA, PairLabel{QStringLiteral("a"), QStringLiteral("b")}}});
        model.setRows(buildRowList(request));
        // H a, D d, F d/big.bin, H b, F gone.txt
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.columnCount(), 7);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("a \u2192 b"));
        QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("\u2014")); // no label
        QCOMPARE(model.index(1, 0).data(CompareTableModel::pathRole).toString(), QStringLiteral("d"));
        QCOMPARE(model.index(2, CompareTableModel::sourceName).data().toString(), QStringLiteral("big.bin"));
        QCOMPARE(model.index(2, CompareTableModel::sourceSize).data(CompareTableModel::rawValueRole).toLongLong(), 4096);
        QVERIFY(!model.index(2, CompareTableModel::targetName).data().isValid()); // no target side
        QCOMPARE(model.index(4, CompareTableModel::action).data(CompareTableModel::rawValueRole).toInt(),
                 int(FileAction::deleteFromTarget));
        QCOMPARE(model.index(4, CompareTableModel::action).data(Qt::ToolTipRole).toString(),
                 actionDisplayName(FileAction::deleteFromTarget));
        QCOMPARE(model.index(4, CompareTableModel::sourceName).data(Qt::ToolTipRole).toString(), QStringLiteral("gone.txt"));
        model.setShowFullPath(true);
        QCOMPARE(model.index(2, CompareTableModel::sourceName).data().toString(), QStringLiteral("d/big.bin"));
        model.setRows(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }

    void tints() {
        const QPalette palette;
        QCOMPARE(actionTint(FileAction::identical, palette).alpha(), 0);
        QCOMPARE(actionTint(FileAction::skip, palette).alpha(), 0);
        QVERIFY(actionTint(FileAction::conflict, palette).alpha() > 0);
        QCOMPARE(actionTint(FileAction::deleteFromTarget, palette), actionTint(FileAction::deleteFromSource, palette));
    }

    // A case conflict's purple must never read as a deletion's red, in either scheme.
    void caseConflictsStandApart_data() {
        QTest::addColumn<QColor>("window");
        QTest::newRow("light") << QColor(Qt::white);
        QTest::newRow("dark") << QColor(43, 43, 46);
    }
    void caseConflictsStandApart() {
        QFETCH(QColor, window);
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        const auto colourOf = [&](FileAction action) { return actionColor(actionSymbolColor(action), palette); };
        const int purple = colourOf(FileAction::caseConflict).hslHue();
        for (FileAction other : {FileAction::copyToTarget, FileAction::copyToSource, FileAction::deleteFromTarget,
                                 FileAction::deleteFromSource, FileAction::conflict}) {
            const int apart = qAbs(purple - colourOf(other).hslHue());
            QVERIFY2(std::min(apart, 360 - apart) >= 30, qPrintable(actionDisplayName(other)));
        }
    }

    void iconsAreCachedByExtension() {
        QCOMPARE(fileIcon("Report.PDF").cacheKey(), fileIcon("notes/old.pdf").cacheKey());
        QCOMPARE(fileIcon("Makefile").cacheKey(), fileIcon("README").cacheKey());
        QCOMPARE(fileIcon("archive.tar.gz").cacheKey(), fileIcon("x.gz").cacheKey());
        QCOMPARE(folderIcon().cacheKey(), folderIcon().cacheKey());
    }
};

ORDEL_TEST_MAIN(TestCompareTableModel)
#include "TestCompareTableModel.moc"

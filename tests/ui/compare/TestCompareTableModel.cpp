// The compare table's flat model and its display helpers.
#include "TestMain.h"
#include "../../app/TestCompareFixtures.h"

#include "ui/compare/ActionDisplay.h"
#include "ui/compare/CompareTableModel.h"
#include "ui/compare/CompareTableView.h"
#include "kit/testing/PointerInput.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPalette>
#include <QTest>

using namespace ordel;
using namespace ordel::test;

namespace {

/// Whether the ink of a small mark (pixels far from the background in its corner) is narrow at
/// its top and wide at its foot, as an upward chevron or arrow is; none without ink.
std::optional<bool> inkPointsUp(const QImage& image) {
    // The top left pixel stands for the background, so the caller must crop the image such that no
    // ink reaches that corner.
    const QColor background = image.pixelColor(0, 0);
    QList<int> widths;
    for (int y = 0; y < image.height(); ++y) {
        // These start values mark an empty row: without ink, right stays below left and the row
        // adds no width.
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Lightness runs from 0 to 255. The wide margin of 80 leaves out the faint, smoothed
            // pixels at the edges of a stroke, which would blur the measured widths.
            if (qAbs(pixel.lightness() - background.lightness()) > 80) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        // The width runs from the outermost ink on the left to that on the right, gap included, so
        // the two open legs of a chevron measure like a filled triangle.
        if (right >= left)
            widths << right - left + 1;
    }
    // Fewer than three inked rows are too little to tell a direction from.
    if (widths.size() < 3)
        return std::nullopt;
    // Only the first and last inked rows are compared. Widths of 2 at the top and 8 at the foot
    // give true; equal widths give false.
    return widths.first() < widths.last();
}

} // namespace

class TestCompareTableModel : public QObject {
    Q_OBJECT
private slots:
    void rowsAndRoles() {
        CompareTableModel model;
        // The tester watches the model's signals and checks its consistency on each change, so it
        // has to exist before the first setRows().
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QUuid pairA = QUuid::createUuid(), pairB = QUuid::createUuid();
        CompareRowRequest request;
        request.trees.insert(pairA, treeOf(pairA, {{"d/big.bin", FileAction::copyToTarget, 4096, 0, Sides::source}}));
        request.trees.insert(pairB, treeOf(pairB, {{"gone.txt", FileAction::deleteFromTarget, 7, 0, Sides::target}}));
        // Puts the rows of pairA first; the fixed row numbers below rely on it.
        request.pairOrder = {pairA, pairB};
        request.filter = CompareFilter::all();
        // pairB gets no label on purpose, so its header has to fall back to a dash.
        model.setPairLabels({{pairA, PairLabel{QStringLiteral("a"), QStringLiteral("b")}}});
        model.setRows(buildRowList(request));
        // H a, D d, F d/big.bin, H b, F gone.txt
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.columnCount(), 7);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("a \u2192 b"));
        QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("\u2014")); // no label
        QCOMPARE(model.index(1, 0).data(CompareTableModel::pathRole).toString(), QStringLiteral("d"));
        QCOMPARE(model.index(2, CompareTableModel::sourceName).data().toString(), QStringLiteral("big.bin"));
        // The raw value is the plain number of bytes, 4096, whatever text the cell displays for
        // it.
        QCOMPARE(model.index(2, CompareTableModel::sourceSize).data(CompareTableModel::rawValueRole).toLongLong(), 4096);
        // A missing side gives an invalid value, not an empty string.
        QVERIFY(!model.index(2, CompareTableModel::targetName).data().isValid()); // no target side
        QCOMPARE(model.index(4, CompareTableModel::action).data(CompareTableModel::rawValueRole).toInt(),
                 int(FileAction::deleteFromTarget));
        QCOMPARE(model.index(4, CompareTableModel::action).data(Qt::ToolTipRole).toString(),
                 actionDisplayName(FileAction::deleteFromTarget));
        // The file exists only in the target, but the tooltip of its source cell still names it.
        QCOMPARE(model.index(4, CompareTableModel::sourceName).data(Qt::ToolTipRole).toString(), QStringLiteral("gone.txt"));
        // Switching the option changes the names of rows already set; the rows need not be built
        // again.
        model.setShowFullPath(true);
        QCOMPARE(model.index(2, CompareTableModel::sourceName).data().toString(), QStringLiteral("d/big.bin"));
        // A null row list is allowed and empties the table.
        model.setRows(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }

    // A name holding a line break or an invisible paragraph mark must not read as another name.
    void namesShowWhatTheyHold_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shownFolder");
        QTest::addColumn<QString>("shownName");
        // Both the folder and the file name hold a carriage return. Each is shown as a visible
        // backslash and "r", so "a\rb.txt" takes one character more on screen than in the path.
        QTest::newRow("carriage return") << "d\r1/a\rb.txt" << "d\\r1" << "a\\rb.txt";
        QTest::newRow("paragraph separator") << QString("d/para\u2029graph.txt") << "d" << "para\\u2029graph.txt";
        QTest::newRow("line feed") << "two\nlines/x\ny" << "two\\nlines" << "x\\ny";
    }
    void namesShowWhatTheyHold() {
        QFETCH(QString, path);
        QFETCH(QString, shownFolder);
        QFETCH(QString, shownName);
        CompareTableModel model;
        const QUuid pair = QUuid::createUuid();
        CompareRowRequest request;
        request.trees.insert(pair, treeOf(pair, {{path, FileAction::copyToTarget, 1, 0, Sides::source}}));
        request.pairOrder = {pair};
        request.filter = CompareFilter::all();
        model.setRows(buildRowList(request));
        // The path's folder gets a row of its own above the file, so the folder name and the file
        // name can be checked separately.
        QCOMPARE(model.rowCount(), 2); // the folder, the file
        QCOMPARE(model.index(0, 0).data().toString(), shownFolder);
        const QModelIndex name = model.index(1, CompareTableModel::sourceName);
        QCOMPARE(name.data().toString(), shownName);
        // The tooltip escapes the whole path, folder part included, since a raw line break would
        // split it there as well.
        QCOMPARE(name.data(Qt::ToolTipRole).toString(), shownFolder + "/" + shownName);
        // Copying and acting on the path take the name itself.
        QCOMPARE(name.data(CompareTableModel::pathRole).toString(), path);
    }

    // The name column's sort mark is a chevron pointing up while ascending, down once a click
    // has turned the order.
    void sortMarkPointsTheWayOfTheOrder_data() {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("pointsUp");
        // Without a click the table is already sorted ascending by the source name; each click on
        // that header turns the order round.
        QTest::newRow("ascending") << 0 << true;
        QTest::newRow("descending") << 1 << false;
        QTest::newRow("ascending again") << 2 << true;
    }
    void sortMarkPointsTheWayOfTheOrder() {
        QFETCH(int, clicks);
        QFETCH(bool, pointsUp);
        CompareTableView table;
        table.resize(900, 200);
        table.show();
        // The mark is judged from painted pixels and the clicks go to real positions, so the table
        // must be on screen and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QHeaderView* header = table.horizontalHeader();
        const int column = CompareTableModel::sourceName;
        // The section's rectangle in viewport coordinates, used both to aim the clicks at its
        // middle and to cut out the mark.
        const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
        for (int click = 0; click < clicks; ++click)
            ORDEL_CLICK_AT(header->viewport(), section.center(), Qt::NoModifier);
        // Holds for zero clicks too, which shows that this column is the default sort column.
        QCOMPARE(header->sortIndicatorSection(), column);
        // The mark stands at the section's trailing end, away from its title.
        const QImage mark = header->viewport()->grab(section.adjusted(section.width() - 24, 0, 0, 0)).toImage();
        // If no mark was painted, inkPointsUp() returns no value, which equals neither true nor
        // false, so both directions fail.
        QCOMPARE(inkPointsUp(mark), std::optional<bool>(pointsUp));
    }

    void tints() {
        const QPalette palette;
        // A fully transparent tint leaves the row's normal background as it is.
        QCOMPARE(actionTint(FileAction::identical, palette).alpha(), 0);
        QCOMPARE(actionTint(FileAction::skip, palette).alpha(), 0);
        QVERIFY(actionTint(FileAction::conflict, palette).alpha() > 0);
        // Deletions look alike whichever side loses the file.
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
        // Only the window colour differs between the two data rows, so that role alone stands for
        // the light or dark scheme.
        palette.setColor(QPalette::Window, window);
        const auto colourOf = [&](FileAction action) { return actionColor(actionSymbolColor(action), palette); };
        const int purple = colourOf(FileAction::caseConflict).hslHue();
        // Identical and skipped files are left out; the comparison covers both copies, both
        // deletions and the plain conflict.
        for (FileAction other : {FileAction::copyToTarget, FileAction::copyToSource, FileAction::deleteFromTarget,
                                 FileAction::deleteFromSource, FileAction::conflict}) {
            // Hues lie on a circle of 360 degrees, so the shorter way round counts. Hues of 350
            // and 10 are 340 apart by subtraction but really 20, which is below the required 30.
            const int apart = qAbs(purple - colourOf(other).hslHue());
            QVERIFY2(std::min(apart, 360 - apart) >= 30, qPrintable(actionDisplayName(other)));
        }
    }

    void iconsAreCachedByExtension() {
        // Equal cache keys mean both calls returned the same shared icon. Neither the case of the
        // extension nor the folder in front of the name matters.
        QCOMPARE(fileIcon("Report.PDF").cacheKey(), fileIcon("notes/old.pdf").cacheKey());
        // Names without an extension share one icon.
        QCOMPARE(fileIcon("Makefile").cacheKey(), fileIcon("README").cacheKey());
        // Only the part after the last dot counts, so "archive.tar.gz" is looked up as "gz".
        QCOMPARE(fileIcon("archive.tar.gz").cacheKey(), fileIcon("x.gz").cacheKey());
        QCOMPARE(folderIcon().cacheKey(), folderIcon().cacheKey());
    }
};

ORDEL_TEST_MAIN(TestCompareTableModel)
#include "TestCompareTableModel.moc"

// Selection rules of the compare table: clicks, Ctrl toggles, Shift ranges, directory rows.
#include "TestMain.h"
#include "TestCompareFixtures.h"

#include "app/CompareSelection.h"

#include <QTest>

using namespace ordel;
using namespace ordel::test;

namespace {

// Random ids are enough here because rows() fixes the order of the pairs through pairOrder.
const QUuid pairA = QUuid::createUuid();
const QUuid pairB = QUuid::createUuid();

/// Rows: 0 H a, 1 F top, 2 D d, 3 F d/1, 4 F d/2, 5 D d/e, 6 F d/e/3, 7 H b, 8 F b1, 9 F b2
std::shared_ptr<const CompareRowList> rows() {
    // The tests click by the row numbers listed above, so adding or renaming a file here shifts
    // them. "top" is given last but listed first, as root files lead.
    ComparisonTrees trees;
    trees.insert(pairA, treeOf(pairA, {file("d/1"), file("d/2"), file("d/e/3"), file("top")}));
    trees.insert(pairB, treeOf(pairB, {file("b1"), file("b2")}));
    CompareRowRequest request;
    request.trees = trees;
    request.pairOrder = {pairA, pairB};
    return buildRowList(request);
}

// An id is a pair and a relative path, not a row number, so a selection can be carried over to a
// rebuilt list.
CompareRowID a(const char* path) { return {pairA, QString::fromUtf8(path)}; }
CompareRowID b(const char* path) { return {pairB, QString::fromUtf8(path)}; }

// The first flag is Ctrl and the second is Shift.
constexpr CompareSelection::Modifiers plain{};
constexpr CompareSelection::Modifiers ctrl{true, false};
constexpr CompareSelection::Modifiers shift{false, true};
constexpr CompareSelection::Modifiers ctrlShift{true, true};

} // namespace

class TestCompareSelection : public QObject {
    Q_OBJECT
private slots:
    // One selection runs through all the steps, so each expectation builds on the clicks before
    // it.
    void fileClicks() {
        const auto list = rows();
        CompareSelection selection;
        selection.clickFile(*list, 3, plain);
        QCOMPARE(selection.ids(), CompareRowSet{a("d/1")});
        // A second plain click keeps the file selected; only Ctrl toggles a file.
        selection.clickFile(*list, 3, plain);
        QCOMPARE(selection.ids(), CompareRowSet{a("d/1")});
        selection.clickFile(*list, 4, ctrl);
        QCOMPARE(selection.ids(), (CompareRowSet{a("d/1"), a("d/2")}));
        // Ctrl removes d/2 but still moves the anchor there, which the Shift-click below starts
        // from.
        selection.clickFile(*list, 4, ctrl);
        QCOMPARE(selection.ids(), CompareRowSet{a("d/1")});
        QCOMPARE(*selection.anchor(), a("d/2"));
        // Shift extends from the deselected anchor, only ever adding.
        selection.clickFile(*list, 6, shift);
        // The range covers rows 4 to 6. Row 5 is a directory and adds no id of its own, and d/1
        // stays selected although it lies outside the range.
        QCOMPARE(selection.ids(), (CompareRowSet{a("d/1"), a("d/2"), a("d/e/3")}));
        QCOMPARE(*selection.anchor(), a("d/2"));
        // Shift-clicking the anchor itself gives a range of one row. The selection doesn't shrink
        // to it, so three files remain.
        selection.clickFile(*list, 4, shift);
        QCOMPARE(selection.size(), 3);
        // Ctrl with Shift is Ctrl.
        selection.clickFile(*list, 8, ctrlShift);
        QCOMPARE(selection.size(), 4);
        // The size can't tell the two modifiers apart, since a range from row 4 to row 8 would
        // also end at four files. The moved anchor does: Shift would have left it at d/2.
        QCOMPARE(*selection.anchor(), b("b1"));
    }

    void shiftRangeCrossesPairsAndDirectories() {
        const auto list = rows();
        CompareSelection selection;
        selection.clickFile(*list, 1, plain);
        // Of rows 1 to 9, the directories 2 and 5 and the header 7 contribute nothing, which
        // leaves six files.
        selection.clickFile(*list, 9, shift);
        QCOMPARE(selection.ids(), (CompareRowSet{a("top"), a("d/1"), a("d/2"), a("d/e/3"), b("b1"), b("b2")}));
    }

    void shiftWithoutUsableAnchorIsPlain() {
        const auto list = rows();
        CompareSelection selection;
        selection.clickFile(*list, 4, shift);
        QCOMPARE(selection.ids(), CompareRowSet{a("d/2")});
        QCOMPARE(*selection.anchor(), a("d/2"));

        // The anchor's file leaves the list: the next Shift-click acts as a plain click.
        ComparisonTrees trees;
        trees.insert(pairA, treeOf(pairA, {file("d/1"), file("top")}));
        CompareRowRequest request;
        request.trees = trees;
        request.pairOrder = {pairA};
        const auto shorter = buildRowList(request); // 0 F top, 1 D d, 2 F d/1
        selection.reduceTo(*shorter);
        QVERIFY(selection.isEmpty());
        // reduceTo() drops selected ids that are no longer listed but leaves the anchor alone, so
        // clickFile() has to cope with an anchor that has no row.
        QCOMPARE(*selection.anchor(), a("d/2"));
        selection.clickFile(*shorter, 0, shift);
        QCOMPARE(selection.ids(), CompareRowSet{a("top")});
    }

    // A plain click selects exactly the folder's files, or clears them if they already are the
    // whole selection. Ctrl adds the missing ones, or removes them once all are selected, and
    // leaves other files alone.
    void directoryClicks() {
        const auto list = rows();
        CompareSelection selection;
        const CompareRowSet folder{a("d/1"), a("d/2"), a("d/e/3")};
        selection.clickDirectory(*list, 2, false);
        QCOMPARE(selection.ids(), folder);
        QVERIFY(selection.isDirectorySelected(*list, 2));
        // d/e counts as selected too, because its only file, d/e/3, is among the files of d.
        QVERIFY(selection.isDirectorySelected(*list, 5));
        // A directory click sets no anchor in a fresh selection.
        QVERIFY(!selection.anchor());
        selection.clickDirectory(*list, 2, false);
        QVERIFY(selection.isEmpty());

        // Ctrl adds the rest of a partly selected folder, then removes all of it only.
        selection.clickFile(*list, 8, plain);
        selection.clickFile(*list, 3, ctrl);
        selection.clickDirectory(*list, 2, true);
        QCOMPARE(selection.ids(), folder + CompareRowSet{b("b1")});
        selection.clickDirectory(*list, 2, true);
        QCOMPARE(selection.ids(), CompareRowSet{b("b1")});

        // A plain click on a folder whose files are selected among others selects just them.
        selection.clickDirectory(*list, 2, true);
        selection.clickDirectory(*list, 2, false);
        QCOMPARE(selection.ids(), folder);
    }

    // A directory's selected state follows from its files: with d/e/3 alone, d/e is complete but d
    // has one of three.
    void directorySelectedOneByOne() {
        const auto list = rows();
        CompareSelection selection;
        selection.clickFile(*list, 6, plain);
        QVERIFY(selection.isDirectorySelected(*list, 5));
        QVERIFY(!selection.isDirectorySelected(*list, 2));
        selection.clickFile(*list, 3, ctrl);
        selection.clickFile(*list, 4, ctrl);
        QVERIFY(selection.isDirectorySelected(*list, 2));
    }

    void reduceKeepsListedFiles() {
        const auto list = rows();
        CompareSelection selection;
        selection.clickFile(*list, 3, plain);
        selection.clickFile(*list, 9, ctrl);
        CompareRowRequest request;
        request.trees = list->trees;
        request.pairOrder = {pairA, pairB};
        request.scopePairId = pairB;
        // The scope leaves 0 H b, 1 F b1, 2 F b2. b2 moves from row 9 to row 2 and stays selected
        // by its id, while d/1 is dropped although its tree is still in the request.
        selection.reduceTo(*buildRowList(request));
        QCOMPARE(selection.ids(), CompareRowSet{b("b2")});
    }
};

ORDEL_GUILESS_TEST_MAIN(TestCompareSelection)
#include "TestCompareSelection.moc"

// A pair's two locations on one painted row, too long for it: the compare table's pair header and
// the folder sidebar's pair rows cut each side in the middle on its own, so the arrow, the end of
// the source and the whole end of the target stay in sight.
#include "TestMain.h"
#include "CompareWindowFixture.h"
#include "ui/compare/CompareTreeSidebar.h"

#include "kit/testing/PaintedTexts.h"

#include <QTest>
#include <QTreeView>

using namespace ordel;
using namespace ordel::test;

namespace {

const QString kArrow = QStringLiteral(" → ");
const QString kEllipsis = QStringLiteral("…");
const QString kLongFolder = QStringLiteral("Holidays and Trips of the Whole Family in the Mountains 2024");

/// The painted line of `texts` that holds the arrow.
QString lineWithArrow(const QStringList& texts) {
    for (const QString& text : texts)
        if (text.contains(kArrow))
            return text;
    // A line may come as several runs where the arrow needs another font.
    for (qsizetype i = 1; i + 1 < texts.size(); ++i)
        if (texts[i].trimmed() == kArrow.trimmed())
            return texts[i - 1] + kArrow + texts[i + 1].trimmed();
    return {};
}

/// `shown` is `whole` cut once in the middle: a start and an end of it around "…".
bool isCutInTheMiddle(const QString& shown, const QString& whole) {
    const QStringList halves = shown.split(kEllipsis);
    return halves.size() == 2 && !halves[0].isEmpty() && !halves[1].isEmpty() && whole.startsWith(halves[0])
        && whole.endsWith(halves[1]);
}

} // namespace

class TestPairLabels : public QObject {
    Q_OBJECT
private slots:
    void eachSideCutOnItsOwn_data() {
        QTest::addColumn<bool>("sidebar");
        QTest::newRow("table, pair header row") << false;
        QTest::newRow("folder sidebar, pair row") << true;
    }
    void eachSideCutOnItsOwn() {
        QFETCH(bool, sidebar);
        CompareWindowFixture f({kLongFolder + " A", kLongFolder + " B"});
        f.write(kLongFolder + " A/source/a.txt");
        f.write(kLongFolder + " B/source/b.txt");
        QVERIFY(f.open());
        f.window()->resize(720, 480);
        QWidget* viewport = sidebar ? f.view()->sidebar()->treeView()->viewport() : f.table()->viewport();
        QTRY_VERIFY(!lineWithArrow(paintedTexts(viewport)).isEmpty());

        const QString line = lineWithArrow(paintedTexts(viewport));
        const QStringList sides = line.split(kArrow);
        QCOMPARE(sides.size(), 2);
        QVERIFY2(isCutInTheMiddle(sides[0], kLongFolder + " A/source"), qPrintable(line));
        QVERIFY2(isCutInTheMiddle(sides[1], kLongFolder + " A/target"), qPrintable(line));
    }
};

ORDEL_TEST_MAIN(TestPairLabels)
#include "TestPairLabels.moc"

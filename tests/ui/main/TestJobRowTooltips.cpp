// What the job list's rows say when the pointer rests on them: the job's mode, and on the error
// mark of a job whose last run had errors, that it had errors; and that mark on the selection.

#include "TestMain.h"
#include "MainWindowFixture.h"

#include "kit/Theme.h"
#include "kit/testing/ActionTesting.h"
#include "model/Texts.h"
#include "ui/main/JobListModel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeView>

using namespace ordel;
using namespace ordel::test;

namespace {

SyncJob jobWithErrors(const QString& name) {
    SyncJob job = jobNamed(name);
    job.syncMode = SyncMode::twoWay;
    const QDateTime ran = QDateTime::currentDateTimeUtc().addDays(-1);
    SyncResult result;
    result.startDate = ran;
    result.endDate = ran;
    result.errors.push_back(SyncError{QUuid::createUuid(), QStringLiteral("a"), QStringLiteral("broken"), ran});
    job.lastRun = ran;
    job.lastResult = result;
    return job;
}

QModelIndex rowOf(const QTreeView& list, const QString& name) {
    const QModelIndexList found =
        list.model()->match(list.model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

/// The tooltip shown after the pointer rested at `point` of the list's viewport.
QString tooltipAt(QTreeView& list, QPoint point) {
    QHelpEvent event(QEvent::ToolTip, point, list.viewport()->mapToGlobal(point));
    QApplication::sendEvent(list.viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

class TestJobRowTooltips : public QObject {
    Q_OBJECT
private slots:
    void tooltips_data() {
        QTest::addColumn<bool>("onTheMark");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the row names the mode") << false << displayName(SyncMode::twoWay);
        QTest::newRow("the error mark says errors") << true << localized("report.errors");
    }
    void tooltips() {
        QFETCH(bool, onTheMark);
        QFETCH(QString, expected);
        MainWindowFixture fixture({jobWithErrors(QStringLiteral("Photos"))});
        ORDEL_FIND(QTreeView, list, fixture.window.get(), "sidebar.list");
        QModelIndex row;
        QTRY_VERIFY((row = rowOf(*list, QStringLiteral("Photos"))).isValid());
        QVERIFY(row.data(JobListModel::HasErrorsRole).toBool());
        const QRect rect = list->visualRect(row);
        // The mark sits at the row's right end; the name starts after the mode symbol.
        const QPoint point = onTheMark ? QPoint(rect.right() - Theme::spacing(6) - Theme::spacing(7), rect.center().y())
                                       : QPoint(rect.left() + Theme::spacing(40), rect.center().y());
        QTRY_COMPARE(tooltipAt(*list, point), expected);
        QToolTip::hideText();
    }

    // On the selection highlight the orange mark would vanish (an accent on the accent): it takes
    // the highlighted text's colour, as the row's other symbols do.
    void errorMarkOnTheSelectionTakesTheHighlightedText_data() {
        QTest::addColumn<bool>("selected");
        QTest::newRow("unselected row: orange") << false;
        QTest::newRow("selected row: highlighted text") << true;
    }
    void errorMarkOnTheSelectionTakesTheHighlightedText() {
        QFETCH(bool, selected);
        MainWindowFixture fixture({jobWithErrors(QStringLiteral("Photos")), jobNamed(QStringLiteral("Music"))});
        ORDEL_FIND(QTreeView, list, fixture.window.get(), "sidebar.list");
        QModelIndex row;
        QTRY_VERIFY((row = rowOf(*list, QStringLiteral("Photos"))).isValid());
        const QModelIndex clicked = selected ? row : rowOf(*list, QStringLiteral("Music"));
        ORDEL_CLICK_AT(list->viewport(), centreOf(list, clicked), Qt::NoModifier);
        QTRY_VERIFY(list->selectionModel()->isSelected(clicked));
        const QRect rect = list->visualRect(row);
        const QRect mark(rect.right() - Theme::spacing(6) - Theme::spacing(14), rect.top(), Theme::spacing(14), rect.height());
        const QImage image = list->viewport()->grab(mark).toImage();
        const QColor expected = selected ? list->palette().color(QPalette::HighlightedText)
                                         : Theme::color(SystemColor::orange, list->palette());
        qsizetype drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixelColor(x, y).rgb() == expected.rgb();
        QVERIFY2(drawn >= 10, qPrintable(QString::number(drawn)));
    }
};

ORDEL_TEST_MAIN(TestJobRowTooltips)
#include "TestJobRowTooltips.moc"

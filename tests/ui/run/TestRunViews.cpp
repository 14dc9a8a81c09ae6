// The run views on their own: the confirmation sheet's columns and rows by mode, the progress
// view before the first report, and the scan counts by pair count.

#include "TestMain.h"
#include "../compare/CompareWindowFixture.h"

#include "app/RunFormatting.h"
#include "kit/Divider.h"
#include "kit/SheetContainer.h"
#include "model/Texts.h"
#include "ui/run/ScanCountsView.h"
#include "ui/run/SyncConfirmSheet.h"
#include "ui/run/SyncProgressView.h"
#include "ui/run/SyncReportView.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace ordel;
using namespace ordel::test;

namespace {

/// A run that ended now after a minute, with nothing done.
SyncResult minuteLongResult() {
    // The clock is read twice, so the span is a minute plus the moment between the two reads.
    // Every other field keeps its default, and a test sets just the one it is about.
    SyncResult result;
    result.startDate = QDateTime::currentDateTimeUtc().addSecs(-60);
    result.endDate = QDateTime::currentDateTimeUtc();
    return result;
}

// Both endpoints are built from one name: "a" pairs /data/a with /backup/a. The folders need not
// exist, because a plan only describes them.
SyncPlan::Row planRow(const QString& name, ComparisonSummary summary) {
    return {pairOf(localEndpoint("/data/" + name), localEndpoint("/backup/" + name)), summary};
}

// The sums are derived here so they cannot drift from the four directional counters: counts(1, 1,
// 1, 1) gives toCopy 2 and toDelete 2.
ComparisonSummary counts(qint64 toTarget, qint64 toSource, qint64 deleteOnTarget, qint64 deleteOnSource, qint64 bytes = 0) {
    ComparisonSummary summary;
    summary.toTarget = toTarget;
    summary.toSource = toSource;
    summary.deleteOnTarget = deleteOnTarget;
    summary.deleteOnSource = deleteOnSource;
    summary.toCopy = toTarget + toSource;
    summary.toDelete = deleteOnTarget + deleteOnSource;
    summary.bytesToTransfer = bytes;
    return summary;
}

// Each plan gets a fresh id and the same job name, so the mode and the rows are all that differ
// between tests.
SyncPlan planOf(SyncMode mode, QList<SyncPlan::Row> rows) {
    SyncPlan plan;
    plan.id = QUuid::createUuid();
    plan.jobName = "Photos";
    plan.syncMode = mode;
    plan.rows = std::move(rows);
    return plan;
}

} // namespace

// The tests build the views directly and feed them made-up plans, results and scan figures, so no
// sync has to run. The fixture is there for the views that read an application state.
class TestRunViews : public QObject {
    Q_OBJECT
private slots:
    void columns_data() {
        QTest::addColumn<SyncMode>("mode");
        QTest::addColumn<ComparisonSummary>("summary");
        QTest::addColumn<QStringList>("expected");
        // Both counters towards the source are zero, so their columns must drop out even in a
        // two-way plan.
        QTest::newRow("two-way towards the target only") << SyncMode::twoWay << counts(3, 0, 2, 0)
                                                         << QStringList{"toTarget", "deleteTarget"};
        QTest::newRow("two-way both ways") << SyncMode::twoWay << counts(1, 1, 1, 1)
                                           << QStringList{"toTarget", "toSource", "deleteTarget", "deleteSource"};
        // The counters towards the source are nonzero here too. In a two-way plan these figures
        // would bring four columns; a mirror must still show just one for copies and one for
        // deletions.
        QTest::newRow("mirror reads the target counters") << SyncMode::mirror << counts(4, 9, 1, 9)
                                                          << QStringList{"copy", "delete"};
        // With nothing to copy, the copy column must go and leave the deletions alone.
        QTest::newRow("update deleting only") << SyncMode::update << counts(0, 0, 2, 0) << QStringList{"delete"};
    }
    void columns() {
        QFETCH(SyncMode, mode);
        QFETCH(ComparisonSummary, summary);
        QStringList ids;
        // The ids are gathered in display order and compared as a list, so a wrong order fails
        // just as a missing column does.
        for (const SyncConfirmColumn& column : shownColumns(planOf(mode, {planRow("a", summary)})))
            ids << column.id;
        QTEST(ids, "expected");
    }

    void sheetRowsAndKeys() {
        QWidget host;
        host.resize(800, 600);
        host.show();
        bool cancelled = false, synced = false;
        SyncPlan one = planOf(SyncMode::mirror, {planRow("a", counts(2, 0, 1, 0, 0))});
        // The callbacks only set flags, which lets the key presses below be told apart by which of
        // the two ran. The plan holds one deletion, the case in which Return must not start the
        // sync.
        SheetContainer* sheet = makeSyncConfirmSheet(&host, one, [&cancelled] { cancelled = true; }, [&synced] { synced = true; });
        sheet->present();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        auto* grid = static_cast<QGridLayout*>(sheet->findChild<QWidget*>("sync.confirm.table")->layout());
        // Header, divider, one row: no totals and no second divider.
        QCOMPARE(grid->rowCount(), 3);
        QVERIFY(!sheet->findChild<QLabel*>("sync.confirm.total"));
        // Nothing to transfer shows a dash.
        QCOMPARE(static_cast<QLabel*>(grid->itemAtPosition(2, 3)->widget())->text(), QStringLiteral("—"));
        // In a dialog, Return presses a push button that has autoDefault, so neither button may
        // have it.
        QVERIFY(!sheet->actionButton()->autoDefault() && !sheet->cancelButton()->autoDefault());
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(!synced && !cancelled);
        // Both flags were still false after Return, so a set cancelled flag can only come from
        // Escape.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(cancelled && !synced);
        sheet->dismiss();
    }

    void progressBeforeTheFirstReport() {
        CompareWindowFixture f({"photos"});
        const QDateTime fixed = QDateTime::currentDateTime();
        f.job.name.clear();
        // The last argument is the view's clock. It returns the same instant each time, so the
        // elapsed text stays at zero however slowly the test runs.
        SyncProgressView view(*f.state, f.job.id, nullptr, [fixed] { return fixed; });
        QCOMPARE(view.findChild<QLabel*>("progress.percent")->text(), percentText(0));
        QCOMPARE(view.findChild<QLabel*>("progress.bytes")->text(),
                 "(" + formatByteCount(0) + " / " + formatByteCount(0) + ")");
        QCOMPARE(view.findChild<QLabel*>("progress.elapsed")->text(), localized("progress.elapsed %@", {formatDuration(0)}));
        // isHidden tells whether the widget itself is hidden, so it works before the view is
        // shown. isVisible would be false for every child at this point and prove nothing.
        QVERIFY(view.findChild<QLabel*>("progress.remaining")->isHidden());
        QVERIFY(view.findChild<QWidget*>("progress.file")->parentWidget()->isHidden());
        // Figures are set in the interface font, whose digits share one width, not in a code font.
        for (const char* figure : {"progress.percent", "progress.bytes", "progress.elapsed"})
            QCOMPARE(view.findChild<QLabel*>(figure)->font().family(), QApplication::font().family());
        // No sync runs: cancelling changes nothing.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ORDEL_CLICK(view.findChild<QPushButton*>("progress.cancel"));
        QVERIFY(!f.state->syncCancelRequested().contains(f.job.id));
    }

    void viewsNameAJobWithoutAName() {
        CompareWindowFixture f({"photos"});
        f.job.name.clear();
        OrdelConfig config;
        config.jobs = {f.job};
        // The nameless job has to be stored before the window opens, so that the state the views
        // read holds it without a name.
        f.configService->save(config);
        f.write("photos/source/a.txt");
        f.write("photos/target/a.txt");
        QVERIFY(f.open());
        // These three texts are written out instead of looked up by key, so the test also pins the
        // wording: rewording a title means changing it here too.
        QCOMPARE(f.view()->findChild<QLabel*>("compare.jobName")->text(), QStringLiteral("New Job"));
        SyncProgressView progress(*f.state, f.job.id);
        QCOMPARE(progress.findChild<QLabel*>("progress.title")->text(), QStringLiteral("Syncing New Job"));
        // No sync has run for this job, so the title takes its form for a missing result, with the
        // same fallback name.
        SyncReportView report(*f.state, f.job.id);
        QCOMPARE(report.findChild<QLabel*>("report.title")->text(), QStringLiteral("No sync result for New Job"));
    }

    // The cancelled note's symbol stands in the counter rows' symbol column, so its text starts
    // where theirs do.
    void reportNoteLinesUpWithTheCounters() {
        CompareWindowFixture f({"photos"});
        SyncReportView report(*f.state, f.job.id);
        SyncResult result = minuteLongResult();
        result.cancelled = true;
        report.showResult(result);
        report.resize(600, 500);
        report.show();
        // Positions mean something only after the layout has run, so the report must be on screen
        // before anything is measured.
        QVERIFY(QTest::qWaitForWindowExposed(&report));
        // The labels sit in different parents, so each left edge is mapped into the report's
        // coordinates before two of them are compared.
        const auto textStart = [&report](const QLabel* label) { return label->mapTo(&report, QPoint()).x(); };
        QLabel* note = report.findChild<QLabel*>("report.cancelledNote");
        QVERIFY(note && note->isVisible());
        const auto copied = report.findChild<QWidget*>("report.copied")->findChildren<QLabel*>();
        // The counter row holds more than one label, so the one with the name is found by its
        // text. The check that follows must stay ahead of the dereference.
        const auto name = std::find_if(copied.begin(), copied.end(),
                                       [](const QLabel* label) { return label->text() == localized("report.files.copied"); });
        QVERIFY(name != copied.end());
        QCOMPARE(textStart(note), textStart(*name));
    }

    // Every line between the parts of a run view is one hairline in the separator colour; a
    // frame line takes the text colour, or two tones where the style etches it.
    void linesAreHairlines_data() {
        QTest::addColumn<QString>("view");
        QTest::newRow("confirmation sheet") << "confirmation";
        QTest::newRow("progress") << "progress";
        QTest::newRow("report") << "report";
    }
    void linesAreHairlines() {
        QFETCH(QString, view);
        CompareWindowFixture f({"photos"});
        QWidget host;
        // Declared after the host and the state so that it is destroyed first. The sheet is a
        // child of the host, and deleting a child takes it off its parent's list, so it is not
        // deleted twice.
        std::unique_ptr<QWidget> shown;
        if (view == "confirmation") {
            // Two rows, because a single one brings neither the totals nor the second divider.
            const SyncPlan plan = planOf(SyncMode::mirror, {planRow("a", counts(2, 0, 1, 0)), planRow("b", counts(1, 0, 0, 0))});
            shown.reset(makeSyncConfirmSheet(&host, plan, [] {}, [] {}));
        } else if (view == "progress") {
            shown = std::make_unique<SyncProgressView>(*f.state, f.job.id);
        } else {
            auto report = std::make_unique<SyncReportView>(*f.state, f.job.id);
            SyncResult result = minuteLongResult();
            // One blank error is enough to make this the report of a run with errors, so the lines
            // of that form are checked too.
            result.errors.push_back(SyncError{});
            report->showResult(result);
            shown = std::move(report);
        }
        // Without this the loop below would also pass for a view that draws no lines at all.
        QVERIFY(shown->findChildren<SeparatorLine*>().size() >= 1);
        // QLabel and other widgets derive from QFrame, so the search returns far more than lines.
        // Only the shape decides, and the object name tells which frame failed.
        for (const QFrame* frame : shown->findChildren<QFrame*>())
            QVERIFY2(frame->frameShape() != QFrame::HLine && frame->frameShape() != QFrame::VLine,
                     qPrintable(frame->objectName()));
    }

    // The counters are plain figures, without grouping, whatever their size.
    void reportCountersArePlainDigits_data() {
        QTest::addColumn<qint64>("copied");
        QTest::addColumn<QString>("shown");
        QTest::newRow("small") << qint64(7) << "7";
        // A grouped figure would read 20,200 or 20.200 depending on the locale; the expected text
        // has neither.
        QTest::newRow("thousands") << qint64(20'200) << "20200";
        QTest::newRow("millions") << qint64(1'234'567) << "1234567";
    }
    void reportCountersArePlainDigits() {
        QFETCH(qint64, copied);
        CompareWindowFixture f({"photos"});
        SyncReportView report(*f.state, f.job.id);
        SyncResult result = minuteLongResult();
        result.filesCopied = copied;
        report.showResult(result);
        QTEST(report.findChild<QLabel*>("report.copied.value")->text(), "shown");
    }

    void scanCounts() {
        ScanCountsView view;
        ScanInfo info;
        // With a single pair there is no position to tell and no sum beyond the pair's own counts,
        // so all three parts stay hidden.
        info.pairCount = 1;
        view.setInfo(info);
        QVERIFY(view.findChild<QLabel*>("scan.position")->isHidden());
        QVERIFY(view.findChild<QWidget*>("scan.labels")->isHidden());
        QVERIFY(view.findChild<QLabel*>("scan.total")->isHidden());
        // The index counts from zero, so 1 of 3 is shown as pair 2 of 3. The last two groups are
        // the running totals: 1'234'600 + 10 gives the 1'234'610 items in sources, and 5 + 4 the 9
        // in targets.
        info = {1, 3, "data/b", "backup/b", {1'234'567, 8}, {2, 1}, {1'234'600, 10}, {5, 4}};
        view.setInfo(info);
        QVERIFY(!view.findChild<QLabel*>("scan.position")->isHidden());
        QCOMPARE(view.findChild<QLabel*>("scan.position")->text(), localized("scan.pair.position %lld %lld", {2, 3}));
        QCOMPARE(view.findChild<QLabel*>("scan.total")->text(), QStringLiteral("So far: %1 items in sources, 9 in targets").arg(countText(1'234'610)));
        QStringList shown;
        // The texts of all labels are gathered, so the check does not depend on which label
        // carries the pair's own count.
        for (QLabel* label : view.findChildren<QLabel*>())
            shown << label->text();
        QVERIFY(shown.contains(countText(1'234'567)));
        QCOMPARE(view.findChild<QLabel*>("scan.total")->font().family(), QApplication::font().family());
    }
};

// The test class has Q_OBJECT and is defined in a .cpp file, so its moc output has to be included
// here, after the class.
ORDEL_TEST_MAIN(TestRunViews)
#include "TestRunViews.moc"

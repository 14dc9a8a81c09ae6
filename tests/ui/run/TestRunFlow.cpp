// A real job over local folders through the compare window: compare, Sync, the confirmation
// sheet with each pair's copies and deletions and the totals, confirm, the progress while it
// runs, and the report with the counts and the error of a file that could not be read.

#include "TestMain.h"
#include "../compare/CompareWindowFixture.h"
#include "QueuedEvents.h"

#include "kit/ElidedLabel.h"
#include "kit/SheetContainer.h"
#include "model/Texts.h"
#include "ui/run/SyncConfirmSheet.h"
#include "ui/run/SyncProgressView.h"
#include "ui/run/LogListView.h"
#include "kit/Labels.h"
#include "ui/run/SyncReportView.h"
#include "app/RunFormatting.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace ordel;
using namespace ordel::test;

namespace {

std::unique_ptr<CompareWindowFixture> twoPairs() {
    auto fixture = std::make_unique<CompareWindowFixture>(QStringList{"photos", "music"});
    fixture->write("photos/source/new.txt", QByteArray(2000, 'n'));
    fixture->write("photos/source/bad.txt");
    fixture->write("photos/target/old.txt");
    fixture->write("photos/target/older.txt");
    fixture->write("music/source/k.txt", QByteArray(500, 'k'));
    return fixture;
}

/// The texts of one row of the confirmation table, left to right.
QStringList tableRow(const QWidget* table, int row) {
    auto* grid = static_cast<QGridLayout*>(table->layout());
    QStringList texts;
    for (int column = 0; column < grid->columnCount(); ++column) {
        QLayoutItem* item = grid->itemAtPosition(row, column);
        if (!item || !item->widget())
            continue;
        if (auto* label = qobject_cast<QLabel*>(item->widget()))
            texts << label->text();
        else if (auto* inner = item->widget()->findChild<QLabel*>())
            texts << inner->text();
    }
    return texts;
}

} // namespace

class TestRunFlow : public QObject {
    Q_OBJECT
private slots:
    void compareSyncAndReport() {
        auto f = twoPairs();
        QVERIFY(f->open());
        auto sheet = [&f] { return f->window()->findChild<SheetContainer*>("sync.confirm"); };
        ORDEL_CLICK(f->syncButton());
        QTRY_VERIFY(sheet() && sheet()->isVisible());
        QCOMPARE(sheet()->windowTitle().isEmpty() ? sheet()->findChild<QLabel*>()->text() : sheet()->windowTitle(),
                 localized("sync.confirm.sheet.title %@", {QStringLiteral("Photos")}));

        // Mirror: the copy and delete columns, one row per pair and the totals.
        auto* table = sheet()->findChild<QWidget*>("sync.confirm.table");
        QVERIFY(table);
        QCOMPARE(tableRow(table, 0), (QStringList{localized("sync.confirm.col.pair"), localized("sync.confirm.col.copy"),
                                                  localized("sync.confirm.col.delete"), localized("sync.confirm.col.size")}));
        const QList<ElidedLabel*> pairs = table->findChildren<ElidedLabel*>("sync.confirm.pair");
        QCOMPARE(pairs.size(), 2);
        QVERIFY(pairs[0]->fullText().contains("photos/source") && pairs[0]->fullText().contains(" → "));
        QCOMPARE(tableRow(table, 2).mid(1), (QStringList{"2", "2", formatByteCount(2004)}));
        QCOMPARE(tableRow(table, 3).mid(1), (QStringList{"1", "—", formatByteCount(500)}));
        QCOMPARE(tableRow(table, 5), (QStringList{localized("sync.confirm.total"), "3", "2", formatByteCount(2504)}));

        // Return never starts a deleting sync.
        QTest::keyClick(sheet(), Qt::Key_Return);
        QVERIFY(queuedEventsHandled());
        QVERIFY(sheet() && sheet()->isVisible());
        QCOMPARE(f->state->orchestratorState(f->job.id).value, OrchestratorState::Case::readyToSync);

        // The file turns unreadable between the comparison and the sync.
        QFile::remove(f->home.file("photos/source/bad.txt"));
        QVERIFY(QDir().mkpath(f->home.file("photos/source/bad.txt")));

        bool progressShown = false;
        connect(f->state.get(), &AppState::orchestratorStatesChanged, this, [&] {
            if (f->state->orchestratorState(f->job.id).value == OrchestratorState::Case::syncing)
                progressShown = f->window()->findChild<SyncProgressView*>() != nullptr;
        });
        ORDEL_CLICK(sheet()->actionButton());
        QTRY_VERIFY(!sheet());
        QTRY_COMPARE_WITH_TIMEOUT(f->state->orchestratorState(f->job.id).value, OrchestratorState::Case::completed, 10000);
        QVERIFY(progressShown);
        QVERIFY(!QFile::exists(f->home.file("photos/target/old.txt")));

        SyncReportView* report = nullptr;
        QTRY_VERIFY((report = f->window()->findChild<SyncReportView*>()) && report->isVisible());
        // The run's end can reach the window a turn before its result does.
        QTRY_COMPARE(report->findChild<QLabel*>("report.title")->text(), localized("report.title.errors %@", {QStringLiteral("Photos")}));
        QTRY_VERIFY(report->findChild<QLabel*>("report.copied.value"));
        QCOMPARE(report->findChild<QLabel*>("report.copied.value")->text(), QStringLiteral("2"));
        QCOMPARE(report->findChild<QLabel*>("report.deleted.value")->text(), QStringLiteral("2"));
        QCOMPARE(report->findChild<QLabel*>("report.errorCount.value")->text(), QStringLiteral("1"));
        const SyncResult result = f->state->syncResults().value(f->job.id);
        QCOMPARE(result.errors.size(), size_t(1));
        QCOMPARE(result.errors[0].path, QStringLiteral("bad.txt"));

        ORDEL_CLICK(report->findChild<QToolButton*>("report.copyErrors"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("bad.txt\n") + result.errors[0].message);

        // What failed is still pending: the way back to the comparison shows its count.
        auto* back = report->findChild<QPushButton*>("report.back");
        QTRY_COMPARE(report->pendingCount(), std::optional<qint64>(1));
        QVERIFY(back->isVisibleTo(report));
        QCOMPARE(back->text(), localized("report.remaining %lld", {1}));

        // Back to the comparison, which holds only what failed, once the result is written.
        QTRY_VERIFY(back->isEnabled());
        QVERIFY(!f->state->hasSyncTask(f->job.id));
        ORDEL_CLICK(back);
        QVERIFY(f->settled()); // the new comparison, and the rows it brings
        QTRY_VERIFY(f->view()->isVisible());
        QVERIFY(f->row("bad.txt") >= 0);
        QCOMPARE(f->row("new.txt"), -1);
    }

    void reportShowsTheFullLogAndLeadsBack() {
        auto f = twoPairs();
        QVERIFY(f->open());
        auto sheet = [&f] { return f->window()->findChild<SheetContainer*>("sync.confirm"); };
        ORDEL_CLICK(f->syncButton());
        QTRY_VERIFY(sheet());
        ORDEL_CLICK(sheet()->actionButton());
        SyncReportView* report = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((report = f->window()->findChild<SyncReportView*>()), 10000);
        QTRY_COMPARE(report->findChild<QLabel*>("report.title")->text(), localized("report.title.done %@", {QStringLiteral("Photos")}));
        QTRY_COMPARE(report->pendingCount(), std::optional<qint64>(0));
        QVERIFY(!report->findChild<QPushButton*>("report.back")->isVisibleTo(report));

        ORDEL_CLICK(report->findChild<QPushButton*>("report.fullLog"));
        SheetContainer* logSheet = nullptr;
        QTRY_VERIFY((logSheet = report->findChild<SheetContainer*>("report.logSheet")));
        auto* log = logSheet->findChild<LogListView*>();
        QVERIFY(log->lines().size() >= 2);
        // Return with the log focused presses the sheet's Close.
        ORDEL_CLICK(log->viewport());
        QTest::keyClick(log, Qt::Key_Return);
        QTRY_VERIFY(!report->findChild<SheetContainer*>("report.logSheet"));
        QVERIFY(f->window());

        // Return in the report closes the window.
        f->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->window()));
        QTest::keyClick(report, Qt::Key_Return);
        QTRY_VERIFY(!f->window());
    }

    void closeButtonClosesTheWindow() {
        auto f = twoPairs();
        QFile::remove(f->home.file("photos/target/old.txt"));
        QFile::remove(f->home.file("photos/target/older.txt"));
        QVERIFY(f->open());
        // Nothing is deleted: the sync starts without asking.
        ORDEL_CLICK(f->syncButton());
        SyncReportView* report = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((report = f->window()->findChild<SyncReportView*>()), 10000);
        QVERIFY(!f->window()->findChild<SheetContainer*>("sync.confirm"));
        ORDEL_CLICK(report->findChild<QPushButton*>("report.close"));
        QTRY_VERIFY(!f->window());
    }
};

ORDEL_TEST_MAIN(TestRunFlow)
#include "TestRunFlow.moc"

// Flows on the real compare window over a comparison made by the real orchestrator.
#include "TestMain.h"
#include "CompareWindowFixture.h"
#include "QueuedEvents.h"

#include "app/CompareFilter.h"
#include "compare/FilterEngine.h"
#include "kit/ActionRegistry.h"
#include "kit/FilterEditor.h"
#include "kit/MessageBox.h"
#include "kit/SheetContainer.h"
#include "kit/WindowState.h"
#include "kit/testing/ActionTesting.h"
#include "model/Texts.h"
#include "ui/compare/CompareFiltersPanel.h"
#include "ui/compare/CompareTreeSidebar.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

using namespace ordel;
using namespace ordel::test;

namespace {

/// Pair 0 ("photos"): two new files below a/, one identical file, one file on the target only.
/// Pair 1 ("music"): one new file.
std::unique_ptr<CompareWindowFixture> twoPairs(SyncMode mode = SyncMode::mirror) {
    auto fixture = std::make_unique<CompareWindowFixture>(QStringList{"photos", "music"}, mode);
    fixture->write("photos/source/a/x.txt");
    fixture->write("photos/source/a/b/y.txt");
    fixture->write("photos/source/same.txt");
    fixture->write("photos/target/same.txt");
    fixture->write("photos/target/old.txt");
    fixture->write("music/source/k.txt");
    return fixture;
}

/// One pair with four deletions: the folder gone/ with two files and stale.txt, all on the
/// target only; new.txt is copied.
std::unique_ptr<CompareWindowFixture> deletions() {
    auto fixture = std::make_unique<CompareWindowFixture>(QStringList{"photos"});
    fixture->write("photos/source/new.txt");
    fixture->write("photos/target/gone/1.txt");
    fixture->write("photos/target/gone/2.txt");
    fixture->write("photos/target/stale.txt");
    return fixture;
}

/// Where the user opens the menu of a hand edit.
enum class MenuOf { sidebarFolder, tableRow };
/// What the user changes in the filters panel before Apply.
enum class PanelEdit { addUnrelatedJobExclude, erasePairExcludes };

/// Clicks a column's section in the table header, which sorts by it; says why when the user could not.
QString clickHeader(CompareTableView* table, int column) {
    QHeaderView* header = table->horizontalHeader();
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    return clickThroughWindow(header->viewport(), Qt::LeftButton, {}, middle);
}

/// The centre of a folder's row in the sidebar.
QPoint sidebarRow(const CompareWindowFixture& f, const QString& path) {
    return centreOf(f.view()->sidebar()->treeView(), f.view()->sidebar()->indexOf(f.pairId(), path));
}

QMenu* openMenu(CompareWindowFixture& f, MenuOf menuOf, const QString& path) {
    if (menuOf == MenuOf::sidebarFolder)
        return rightClick(f.view()->sidebar()->treeView()->viewport(), sidebarRow(f, path));
    return f.rowMenu(path);
}

/// Clicks into a pattern box and changes it as `edit` says; says why when the user could not.
QString editPanel(CompareFiltersPanel* panel, PanelEdit edit) {
    QPlainTextEdit* editor = panel->editor(edit == PanelEdit::erasePairExcludes, true)->textEdit();
    if (const QString why = clickThroughWindow(editor->viewport()); !why.isEmpty())
        return why;
    if (edit == PanelEdit::addUnrelatedJobExclude) {
        QTest::keyClicks(editor, "*.bak");
        return {};
    }
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    return {};
}

} // namespace

Q_DECLARE_METATYPE(MenuOf)
Q_DECLARE_METATYPE(PanelEdit)

class TestCompareWindow : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheComparison() {
        auto f = twoPairs();
        QVERIFY(f->open());
        QCOMPARE(f->view()->currentPage(), QStringLiteral("comparison"));
        QCOMPARE(f->window()->windowTitle(), QStringLiteral("Photos"));
        QVERIFY(f->row("a/x.txt") >= 0);
        QVERIFY(f->row("k.txt") >= 0);
        QCOMPARE(f->row("same.txt"), -1); // identical: not a difference
        QCOMPARE(f->view()->summary().toCopy, 5); // the folders a and a/b are created too
        QCOMPARE(f->view()->summary().toDelete, 1);
        QVERIFY(f->view()->actions().action("compare.sync")->isEnabled());
        // Opening again raises the same window and starts nothing.
        CompareWindow* first = f->window();
        CompareWindowManager::shared().showCompareWindow(*f->state, f->job.id);
        QCOMPARE(f->window(), first);
        QCOMPARE(f->state->orchestratorState(f->job.id).value, OrchestratorState::Case::readyToSync);
    }

    void changeOneActionFromTheRowMenu() {
        auto f = twoPairs();
        QVERIFY(f->open());
        QVERIFY(chooseFromMenu(f->rowMenu("a/x.txt"), {actionDisplayName(FileAction::skip)}));
        QTRY_COMPARE(f->entry("a/x.txt")->action, FileAction::skip);
        QVERIFY(f->settled());
        QCOMPARE(f->row("a/x.txt"), -1);
        QCOMPARE(f->view()->summary().toCopy, 4);
    }

    void actionCellCyclesWithoutSelecting() {
        auto f = twoPairs();
        QVERIFY(f->open());
        ORDEL_CLICK_AT(f->table()->viewport(), f->cell("k.txt", CompareTableModel::action), {});
        QTRY_COMPARE(f->entry("k.txt", 1)->action, FileAction::identical);
        QVERIFY(f->table()->selection().isEmpty());
    }

    void mouseClicksSelect() {
        auto f = twoPairs();
        QVERIFY(f->open());
        CompareTableView* table = f->table();
        ORDEL_CLICK_AT(table->viewport(), f->cell("a/b/y.txt", CompareTableModel::sourceName), {});
        ORDEL_CLICK_AT(table->viewport(), f->cell("k.txt", CompareTableModel::targetName), Qt::ShiftModifier);
        // a/b/y.txt, a/x.txt and k.txt lie between, across a directory row and the second pair's header.
        QCOMPARE(table->selection().size(), 3);
        ORDEL_CLICK_AT(table->viewport(), f->cell("a/x.txt", CompareTableModel::sourceSize), Qt::ControlModifier);
        QCOMPARE(table->selection().size(), 2);
        // A right-click leaves the selection alone.
        QVERIFY(closeWithEscape(rightClick(table->viewport(), f->cell("a/x.txt", 0))));
        QCOMPARE(table->selection().size(), 2);
        // The action cell cycles without selecting.
        ORDEL_CLICK_AT(table->viewport(), f->cell("old.txt", CompareTableModel::action), {});
        QCOMPARE(table->selection().size(), 2);
        QTRY_COMPARE(f->entry("old.txt")->action, FileAction::identical);
    }

    void bulkChangeASelection() {
        auto f = twoPairs();
        QVERIFY(f->open());
        ORDEL_CLICK_AT(f->table()->viewport(), f->cell("a/x.txt", CompareTableModel::sourceName), {});
        ORDEL_CLICK_AT(f->table()->viewport(), f->cell("k.txt", CompareTableModel::sourceName), Qt::ControlModifier);
        QCOMPARE(f->table()->selection().size(), 2);
        // A selected row among several opens the selection's menu.
        QMenu* menu = f->rowMenu("k.txt");
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1 + 3 + 1 + 1); // section, three actions, divider, exclude
        QVERIFY(chooseFromMenu(menu, {actionDisplayName(FileAction::identical)}));
        QTRY_COMPARE(f->entry("a/x.txt")->action, FileAction::identical);
        QCOMPARE(f->entry("k.txt", 1)->action, FileAction::identical);
        QVERIFY(f->settled());
        // The rebuild drops the files the filter no longer lists.
        QVERIFY(f->table()->selection().isEmpty());
        QCOMPARE(f->row("k.txt"), -1);
    }

    void directoryRowSelectsItsFiles() {
        auto f = twoPairs();
        QVERIFY(f->open());
        const int folder = f->row("a");
        QVERIFY(folder >= 0);
        ORDEL_CLICK_AT(f->table()->viewport(), f->cell("a", CompareTableModel::sourceName), {});
        QCOMPARE(f->table()->selection().size(), 2);
        QVERIFY(f->table()->isDirectoryRowSelected(folder));
        QVERIFY(chooseFromMenu(f->rowMenu("a"), {localized("compare.exclude.temp.selection %lld", {2})}));
        QVERIFY(f->table()->selection().isEmpty());
        QTRY_VERIFY(f->entry("a/b/y.txt")->isTemporarilyExcluded);
        QVERIFY(f->entry("a/x.txt")->isTemporarilyExcluded);
    }

    void excludeAFolderFromTheSidebar() {
        auto f = twoPairs();
        QVERIFY(f->open());
        CompareTreeSidebar* sidebar = f->view()->sidebar();
        const QModelIndex folder = sidebar->indexOf(f->pairId(), "a");
        QVERIFY(folder.isValid());
        QCOMPARE(folder.siblingAtColumn(1).data().toString(), QStringLiteral("3")); // a/x.txt, a/b, a/b/y.txt
        QVERIFY(chooseFromMenu(openMenu(*f, MenuOf::sidebarFolder, "a"), {localized("compare.exclude.temp")}));
        QTRY_VERIFY(f->entry("a")->isTemporarilyExcluded);
        QVERIFY(f->entry("a/x.txt")->isTemporarilyExcluded);
        QVERIFY(f->entry("a/b/y.txt")->isTemporarilyExcluded);
        QVERIFY(f->settled());
        QCOMPARE(f->row("a/x.txt"), -1);
        QVERIFY(!sidebar->indexOf(f->pairId(), "a").isValid());
        QCOMPARE(f->view()->summary().toCopy, 1);
    }

    void sidebarNarrowsTheTable() {
        auto f = twoPairs();
        QVERIFY(f->open());
        CompareTreeSidebar* sidebar = f->view()->sidebar();
        QTreeView* tree = sidebar->treeView();
        ORDEL_CLICK_AT(tree->viewport(), sidebarRow(*f, "a"), {});
        QCOMPARE(f->view()->scopePairId(), std::optional<QUuid>(f->pairId()));
        QCOMPARE(f->view()->selectedFolder(), QStringLiteral("a"));
        QVERIFY(f->settled());
        QCOMPARE(f->row("k.txt"), -1);
        QCOMPARE(f->row("old.txt"), -1);
        QVERIFY(f->row("a/x.txt") >= 0);
        ORDEL_CLICK_AT(tree->viewport(), centreOf(tree, sidebar->allPairsIndex()), {});
        QVERIFY(f->settled());
        QVERIFY(f->row("k.txt") >= 0);
    }

    // A long folder in the scope badge is cut in the middle, so the window stays as narrow as
    // the user makes it and the badge still shows the pair and the folder's own name.
    void aLongScopeIsCutInTheMiddle() {
        auto f = twoPairs();
        const QString folder = QStringLiteral("Family photographs scanned from the old albums of the whole family/"
                                              "1998 to 2004 Holidays in Brittany and Normandy");
        f->write("photos/source/" + folder + "/beach.jpg");
        QVERIFY(f->open());
        f->window()->resize(700, 500);
        CompareTreeSidebar* sidebar = f->view()->sidebar();
        QTreeView* tree = sidebar->treeView();
        const QModelIndex top = sidebar->indexOf(f->pairId(), folder.section('/', 0, 0));
        QVERIFY(top.isValid());
        ORDEL_CLICK_AT(tree->viewport(), centreOf(tree, top), {});
        QTest::keyClick(tree, Qt::Key_Right); // opens the folder
        QTest::keyClick(tree, Qt::Key_Down);  // and moves the scope into it
        QCOMPARE(f->view()->selectedFolder(), folder);
        ORDEL_FIND(QLabel, scope, f->view(), "compare.scope.text");
        QTRY_VERIFY(scope->isVisible() && !scope->text().isEmpty());
        QVERIFY(f->window()->minimumSizeHint().width() <= 700);
        QTRY_VERIFY(scope->text().contains(QStringLiteral("…")));
        QVERIFY(scope->toolTip().endsWith(folder));
        // The pair and the folder are cut each on its own, so the folder stays in sight.
        const QStringList parts = scope->text().split(QStringLiteral(" \u00B7 "));
        QCOMPARE(parts.size(), 2);
        QVERIFY2(parts[1].startsWith(localized("compare.scope.folder %@", {QString()}).trimmed())
                     && parts[1].endsWith(QStringLiteral("Normandy")),
                 qPrintable(scope->text()));
        for (const QString& part : parts)
            QVERIFY2(part.count(QStringLiteral("…")) <= 1, qPrintable(scope->text()));
    }

    void addAnExcludePatternFromARow() {
        auto f = twoPairs();
        QVERIFY(f->open());
        // The panel loads the pair's (empty) filters first, so the added pattern must reach it.
        ORDEL_CLICK(f->filtersToggle());
        const QString pattern = FilterEngine::suggestedPatterns("old.txt").value(0);
        QVERIFY(chooseFromMenu(f->rowMenu("old.txt"), {localized("compare.add.exclusion"), pattern}));
        QVERIFY(f->saved());
        const SyncJob stored = f->storedJob();
        QVERIFY(stored.pairs[0].pairFilters);
        QCOMPARE(stored.pairs[0].pairFilters->excludes, QStringList{pattern});
        QTRY_VERIFY(f->entry("old.txt")->isTemporarilyExcluded);
        QCOMPARE(f->entry("old.txt")->action, FileAction::deleteFromTarget);
        QVERIFY(!f->view()->needsRecompare());
        QCOMPARE(f->view()->filtersPanel()->editor(true, true)->textEdit()->toPlainText(), pattern);
    }

    void includePatternAsksForANewComparison() {
        auto f = twoPairs();
        QVERIFY(f->open());
        const QString pattern = FilterEngine::suggestedPatterns("k.txt").value(0);
        QVERIFY(chooseFromMenu(f->rowMenu("k.txt"), {localized("compare.add.inclusion"), pattern}));
        QVERIFY(f->view()->needsRecompare());
        QVERIFY(!f->view()->actions().action("compare.sync")->isEnabled());
        // The notice shows its warning triangle beside its text.
        auto* notice = f->view()->findChild<QWidget*>(QStringLiteral("compare.needsRecompare"));
        QTRY_VERIFY(notice->isVisible());
        QVERIFY(notice->findChild<QLabel*>(QStringLiteral("compare.needsRecompare.symbol"))->isVisible());
        const QList<QLabel*> parts = notice->findChildren<QLabel*>();
        QVERIFY(std::any_of(parts.begin(), parts.end(),
                            [](const QLabel* part) { return part->text() == localized("compare.needs.recompare"); }));
        QVERIFY(f->saved());
        QCOMPARE(f->storedJob().pairs[1].pairFilters->includes, QStringList{pattern});
        ORDEL_CLICK(f->view()->findChild<QPushButton*>("compare.compare"));
        QVERIFY(!f->view()->needsRecompare());
        QVERIFY(f->settled());
    }

    void filtersPanelApplies() {
        auto f = twoPairs();
        QVERIFY(f->open());
        ORDEL_CLICK(f->filtersToggle());
        CompareFiltersPanel* panel = f->view()->filtersPanel();
        QPlainTextEdit* excludes = panel->editor(false, true)->textEdit();
        ORDEL_CLICK(excludes->viewport());
        QTest::keyClicks(excludes, "*.txt");
        ORDEL_CLICK(panel->applyButton());
        QVERIFY(f->saved());
        QCOMPARE(f->storedJob().globalFilters.excludes, QStringList{"*.txt"});
        // Only an added exclude: the shown trees are re-filtered, no new comparison is needed.
        QVERIFY(!f->view()->needsRecompare());
        QTRY_VERIFY(f->entry("k.txt", 1)->isTemporarilyExcluded);
        QVERIFY(f->settled());
        QCOMPARE(f->rows().size(), 0);
        // Removing it needs a new comparison.
        QTest::keyClick(excludes, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(excludes, Qt::Key_Backspace);
        ORDEL_CLICK(panel->applyButton());
        QVERIFY(f->view()->needsRecompare());
    }

    // The panel's boxes are the job editor's: monospaced, with a sort button once a list holds
    // two entries; the sorted list is what Apply stores.
    void filtersPanelSortsLikeTheJobEditor() {
        CompareWindowFixture f({"photos"});
        f.write("photos/source/new.txt");
        QVERIFY(f.open());
        ORDEL_CLICK(f.filtersToggle());
        FilterEditor* excludes = f.view()->filtersPanel()->editor(true, true);
        QPlainTextEdit* box = excludes->textEdit();
        const QFontMetricsF metrics(box->font()); // every character as wide as the next
        QCOMPARE(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'W'));
        QVERIFY(!excludes->sortButton()->isVisible());
        ORDEL_CLICK(box->viewport());
        QTest::keyClicks(box, "/build/");
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, "*.log");
        QVERIFY(excludes->sortButton()->isVisible());
        ORDEL_CLICK(excludes->sortButton());
        QCOMPARE(box->toPlainText(), QStringLiteral("*.log\n/build/"));
        ORDEL_CLICK(f.view()->filtersPanel()->applyButton());
        QVERIFY(f.saved());
        QCOMPARE(f.storedJob().pairs[0].pairFilters->excludes, (QStringList{"*.log", "/build/"}));
    }

    // What the user left out or changed by hand survives an Apply of the filters panel; what a
    // filter left out comes back once the filter is gone.
    void applyKeepsHandEdits_data() {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<MenuOf>("menuOf");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<qint64>("deletesAfterEdit");
        QTest::addColumn<PanelEdit>("panelEdit");
        QTest::addColumn<qint64>("deletesAfterApply");
        const QString excludeOne = localized("compare.exclude.temp");
        QTest::newRow("folder excluded from the sidebar")
            << QStringList{} << MenuOf::sidebarFolder << "gone" << QStringList{excludeOne} << qint64(1)
            << PanelEdit::addUnrelatedJobExclude << qint64(1);
        QTest::newRow("row excluded from the table")
            << QStringList{} << MenuOf::tableRow << "stale.txt" << QStringList{excludeOne} << qint64(3)
            << PanelEdit::addUnrelatedJobExclude << qint64(3);
        QTest::newRow("selection excluded from the table")
            << QStringList{"gone/1.txt", "stale.txt"} << MenuOf::tableRow << "stale.txt"
            << QStringList{localized("compare.exclude.temp.selection %lld", {2})} << qint64(2)
            << PanelEdit::addUnrelatedJobExclude << qint64(2);
        QTest::newRow("action changed in the table")
            << QStringList{} << MenuOf::tableRow << "stale.txt" << QStringList{actionDisplayName(FileAction::skip)}
            << qint64(3) << PanelEdit::addUnrelatedJobExclude << qint64(3);
        QTest::newRow("exclude pattern added from a row, then erased")
            << QStringList{} << MenuOf::tableRow << "stale.txt" << QStringList{localized("compare.add.exclusion"), "/stale.txt"}
            << qint64(3) << PanelEdit::erasePairExcludes << qint64(4);
    }
    void applyKeepsHandEdits() {
        QFETCH(QStringList, selected);
        QFETCH(MenuOf, menuOf);
        QFETCH(QString, path);
        QFETCH(QStringList, items);
        QFETCH(qint64, deletesAfterEdit);
        QFETCH(PanelEdit, panelEdit);
        QFETCH(qint64, deletesAfterApply);
        auto f = deletions();
        QVERIFY(f->open());
        QCOMPARE(f->view()->summary().toDelete, 4);
        ORDEL_CLICK(f->filtersToggle());
        CompareFiltersPanel* panel = f->view()->filtersPanel();
        QVERIFY(panel->isVisible());

        for (const QString& row : selected)
            ORDEL_CLICK_AT(f->table()->viewport(), f->cell(row), Qt::ControlModifier);
        QVERIFY(chooseFromMenu(openMenu(*f, menuOf, path), items));
        QVERIFY(f->settled());
        QTRY_COMPARE(f->view()->summary().toDelete, deletesAfterEdit);

        QCOMPARE(editPanel(panel, panelEdit), QString());
        ORDEL_CLICK(panel->applyButton());
        QVERIFY(f->settled());
        QCOMPARE(f->view()->summary().toDelete, deletesAfterApply);
        const bool filterRemoved = panelEdit == PanelEdit::erasePairExcludes;
        QCOMPARE(f->view()->needsRecompare(), filterRemoved);
        QCOMPARE(f->view()->actions().action("compare.sync")->isEnabled(), !filterRemoved);
    }

    void copyPath() {
        auto f = twoPairs();
        QVERIFY(f->open());
        QVERIFY(chooseFromMenu(f->rowMenu("a/b/y.txt"), {localized("compare.copy.path")}));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a/b/y.txt"));
    }

    void sortingByColumns() {
        auto f = twoPairs();
        QVERIFY(f->open());
        QCOMPARE(clickHeader(f->table(), CompareTableModel::sourceSize), QString());
        QCOMPARE(f->table()->sortState(), (SortState{SortOrder::size, true}));
        QVERIFY(f->settled());
        QVERIFY(f->table()->tableModel()->showFullPath());
        for (qsizetype i = 0; i < f->rows().size(); ++i)
            QVERIFY(f->rows().row(i).kind != CompareRow::Kind::directory);
    }

    // A filter that leaves nothing shows its notice under the column header, which stays and sorts.
    void anEmptyListKeepsItsHeader() {
        auto f = twoPairs();
        QVERIFY(f->open());
        ORDEL_FIND(QLabel, notice, f->view(), "compare.noFiles");
        QVERIFY(!notice->isVisible());
        QComboBox* filterMenu = f->view()->filterMenu();
        ORDEL_CHOOSE(filterMenu, filterMenu->findText(localized("compare.filter.copyback")));
        QVERIFY(f->settled());
        // The Return that chose the entry is the list's: it asks for no sync.
        QVERIFY(!f->window()->findChild<SheetContainer*>("sync.confirm"));
        QCOMPARE(f->rows().size(), 0);
        QVERIFY(notice->isVisible());
        QVERIFY(f->table()->horizontalHeader()->isVisible());
        QCOMPARE(clickHeader(f->table(), CompareTableModel::targetDate), QString());
        QCOMPARE(f->table()->sortState(), (SortState{SortOrder::date, true}));
        ORDEL_CHOOSE(filterMenu, filterMenu->findText(localized("compare.filter.all")));
        QVERIFY(f->settled());
        QVERIFY(!notice->isVisible());
    }

    // The lines between the bars, the filters panel and the table are hairlines in the separator
    // colour: a frame drawn as a line takes the full text colour, black in light and near-white
    // in dark.
    void linesBetweenPartsAreNoFrameLines() {
        auto f = twoPairs();
        QVERIFY(f->open());
        ORDEL_CLICK(f->filtersToggle());
        QVERIFY(f->view()->filtersPanel()->isVisible());
        for (const QFrame* frame : f->window()->findChildren<QFrame*>())
            QVERIFY2(frame->frameShape() != QFrame::HLine && frame->frameShape() != QFrame::VLine,
                     qPrintable(QStringLiteral("%1 in %2").arg(frame->objectName(), frame->parentWidget()->objectName())));
    }

    void syncAsksBeforeDeleting() {
        auto f = twoPairs();
        QVERIFY(f->open());
        auto confirmation = [&f] { return f->window()->findChild<SheetContainer*>("sync.confirm"); };
        ORDEL_CLICK(f->syncButton());
        QTRY_VERIFY(confirmation() && confirmation()->isVisible());
        ORDEL_CLICK(confirmation()->cancelButton());
        QTRY_VERIFY(!confirmation());
        QVERIFY(f->settled());
        QVERIFY(QFile::exists(f->home.file("photos/target/old.txt")));

        ORDEL_CLICK(f->syncButton());
        QTRY_VERIFY(confirmation() && confirmation()->isVisible());
        ORDEL_CLICK(confirmation()->actionButton());
        QTRY_COMPARE_WITH_TIMEOUT(f->state->orchestratorState(f->job.id).value, OrchestratorState::Case::completed, 10000);
        QVERIFY(!QFile::exists(f->home.file("photos/target/old.txt")));
        QVERIFY(QFile::exists(f->home.file("photos/target/a/b/y.txt")));
        QVERIFY(QFile::exists(f->home.file("music/target/k.txt")));
        // The report takes the comparison's place.
        QTRY_VERIFY(f->window()->findChild<QWidget*>("run.report"));
    }

    void closingKeepsTheFrameAndTheComparison() {
        auto f = twoPairs();
        QVERIFY(f->open());
        f->window()->resize(900, 600);
        QVERIFY(f->window()->close());
        QTRY_VERIFY(!f->window());
        QVERIFY(!readWindowState(WindowStateKey::compareFrame(f->job.id)).isEmpty());
        QCOMPARE(f->state->orchestratorState(f->job.id).value, OrchestratorState::Case::readyToSync);
        QVERIFY(!f->state->comparisonTrees().value(f->job.id).isEmpty());
    }

    void closingDuringASyncAsks() {
        CompareWindowFixture f({"photos"});
        for (int i = 0; i < 20; ++i)
            f.write(QStringLiteral("photos/source/f%1.bin").arg(i), QByteArray(256 * 1024, 'x'));
        QVERIFY(f.open());
        const int alerts = MessageBox::alertCount();
        MessageBox::answerNext(1); // continue syncing
        // Closed in the same turn as the sync starts, so the sync is surely still running.
        QVERIFY(f.state->startSync(f.job.id));
        QVERIFY(!f.window()->close());
        QCOMPARE(MessageBox::alertCount(), alerts + 1);
        QCOMPARE(MessageBox::lastAlert()->title, localized("sync.close.title"));
        // A second close while the question is open asks nothing more.
        QVERIFY(!f.window()->close());
        QCOMPARE(MessageBox::alertCount(), alerts + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.state->hasSyncTask(f.job.id), 10000);
        // Once the sync has ended the window closes without a question.
        if (f.window())
            QVERIFY(f.window()->close());
        QCOMPARE(MessageBox::alertCount(), alerts + 1);
        QVERIFY(QFile::exists(f.home.file("photos/target/f19.bin")));
    }

    void returnSyncsUnlessAFieldTakesIt() {
        CompareWindowFixture f({"photos"});
        f.write("photos/source/new.txt");
        QVERIFY(f.open());
        // In a pattern editor Return is a line break.
        ORDEL_CLICK(f.filtersToggle());
        QPlainTextEdit* editor = f.view()->filtersPanel()->editor(false, true)->textEdit();
        ORDEL_CLICK(editor->viewport());
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!f.state->hasSyncTask(f.job.id));
        QCOMPARE(editor->toPlainText(), QStringLiteral("\n"));
        // Elsewhere in the window it starts the sync.
        QTreeView* folders = f.view()->sidebar()->treeView();
        ORDEL_CLICK_AT(folders->viewport(), centreOf(folders, f.view()->sidebar()->allPairsIndex()), {});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.home.file("photos/target/new.txt")), 10000);
    }

    void closingWhileComparingCancelsIt() {
        auto f = twoPairs();
        f->state->loadConfig();
        QTRY_VERIFY(f->state->isConfigReady() && !f->state->isConfigLoading());
        CompareWindowManager::shared().showCompareWindow(*f->state, f->job.id);
        QVERIFY(f->state->isBusy(f->job.id));
        const std::weak_ptr<SyncOrchestrator> cancelled = f->state->activeOrchestrators().value(f->job.id);
        QVERIFY(f->window()->close());
        QCOMPARE(f->state->orchestratorState(f->job.id).value, OrchestratorState::Case::idle);
        // The cancelled run's thread lets its orchestrator go once it has queued all it reports.
        QTRY_VERIFY_WITH_TIMEOUT(cancelled.expired(), 10000);
        QVERIFY(queuedEventsHandled());
        QVERIFY(f->state->comparisonTrees().value(f->job.id).isEmpty());
    }

    // The frame is stored while the window stays open, so a quit with the window open keeps it.
    void movingOrResizingStoresTheFrame_data() {
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QSize>("size");
        QTest::newRow("moved") << QPoint(40, 30) << QSize();
        QTest::newRow("resized") << QPoint() << QSize(760, 480);
        QTest::newRow("moved and resized") << QPoint(60, 20) << QSize(720, 500);
    }
    void movingOrResizingStoresTheFrame() {
        QFETCH(QPoint, position);
        QFETCH(QSize, size);
        auto f = twoPairs();
        QVERIFY(f->open());
        CompareWindow* window = f->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const auto key = WindowStateKey::compareFrame(f->job.id);
        writeWindowState(key, QByteArray());
        if (!position.isNull())
            window->move(position);
        if (size.isValid())
            window->resize(size);
        QTRY_COMPARE(readWindowState(key), window->saveGeometry());
        if (!position.isNull())
            QCOMPARE(window->pos(), position);
        if (size.isValid())
            QCOMPARE(window->size(), size);
        QVERIFY(window->isVisible());
    }

    // Every step of a drag changes the value, and each write is a write of the file: it is
    // stored once the button goes up, or when the window hides before.
    void aDragStoresItsValueAtItsEnd_data() {
        QTest::addColumn<bool>("onHeader");
        QTest::addColumn<bool>("windowHides");
        QTest::newRow("edge of a header section, released") << true << false;
        QTest::newRow("splitter handle, released") << false << false;
        QTest::newRow("edge of a header section, window hidden") << true << true;
        QTest::newRow("splitter handle, window hidden") << false << true;
    }
    void aDragStoresItsValueAtItsEnd() {
        QFETCH(bool, onHeader);
        QFETCH(bool, windowHides);
        auto f = twoPairs();
        QVERIFY(f->open());
        QVERIFY(QTest::qWaitForWindowExposed(f->window()));
        QHeaderView* header = f->table()->horizontalHeader();
        auto* splitter = f->view()->findChild<QSplitter*>("compare.splitter");
        // What is stored, the header's state or the folder tree's width; the fallback to begin with.
        auto stored = [onHeader] {
            return onHeader ? QVariant(readWindowState(WindowStateKey::compareTableHeader()))
                            : QVariant(readWindowState(WindowStateKey::compareSidebarWidth()));
        };
        if (onHeader)
            writeWindowState(WindowStateKey::compareTableHeader(), QByteArray());
        else
            writeWindowState(WindowStateKey::compareSidebarWidth(), WindowStateKey::compareSidebarWidth().fallback());
        const QVariant unset = stored();
        const int column = CompareTableModel::sourceSize;
        auto draggedSize = [&] { return onHeader ? header->sectionSize(column) : splitter->sizes().value(0); };
        const int before = draggedSize();
        // Points in the coordinates of a parent that stays put: the splitter handle moves along.
        QWidget* handle = onHeader ? header->viewport() : splitter->handle(1);
        QWidget* frame = onHeader ? handle : splitter;
        const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
        const QPoint start = onHeader ? QPoint(edge, handle->height() / 2) : handle->geometry().center();
        auto at = [&](int offset) { return handle->mapFrom(frame, start + QPoint(offset, 0)); };
        QTest::mousePress(handle, Qt::LeftButton, {}, at(0));
        for (int offset = 10; offset <= 40; offset += 10)
            QTest::mouseMove(handle, at(offset));
        QCOMPARE(draggedSize(), before + 40);
        QVERIFY(queuedEventsHandled());
        QCOMPARE(stored(), unset);
        if (windowHides)
            f->window()->hide();
        else
            QTest::mouseRelease(handle, Qt::LeftButton, {}, at(40));
        QTRY_COMPARE(stored(), onHeader ? QVariant(header->saveState()) : QVariant(before + 40));
        if (windowHides)
            QTest::mouseRelease(handle, Qt::LeftButton, {}, at(40));
    }

    void reopeningRestoresTheFrame() {
        auto f = twoPairs();
        QVERIFY(f->open());
        QVERIFY(f->window()->minimumWidth() >= 700 && f->window()->minimumHeight() >= 450);
        f->window()->setGeometry(120, 80, 820, 560);
        const QSize size = f->window()->size();
        f->window()->close();
        QTRY_VERIFY(!f->window());
        CompareWindowManager::shared().showCompareWindow(*f->state, f->job.id);
        QVERIFY(f->window());
        QCOMPARE(f->window()->size(), size);
        // Reopening compares again.
        QVERIFY(f->settled());
    }

    void aDeletedJobShowsAPlaceholder() {
        auto f = twoPairs();
        QVERIFY(f->open());
        f->state->deleteJob(f->job.id);
        QTRY_VERIFY(f->window()->findChild<QWidget*>("compare.missingJob")->isVisible());
        QVERIFY(f->window()->close());
    }
};

ORDEL_TEST_MAIN(TestCompareWindow)
#include "TestCompareWindow.moc"

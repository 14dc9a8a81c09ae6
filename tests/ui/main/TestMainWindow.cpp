// The main window's flows on real widgets over a configuration file in a private HOME.

#include "TestMain.h"
#include "MainWindowFixture.h"

#include "kit/MessageBox.h"
#include "kit/testing/ActionTesting.h"
#include "ui/main/CompareWindows.h"
#include "ui/main/DashboardView.h"
#include "ui/main/JobListModel.h"
#include "ui/main/JobSidebar.h"
#include "ui/main/NewGroupDialog.h"

#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTreeView>

using namespace ordel;
using namespace ordel::test;

namespace {

void clickRow(QTreeView* list, const QModelIndex& index) {
    list->scrollTo(index);
    const QRect rect = list->visualRect(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void jobMenuFollowsTheSelection() {
        MainWindowFixture fixture({jobNamed("Photos"), jobNamed("Music")});
        MainWindow& window = *fixture.window;
        QAction* compare = findAction(&window, QStringLiteral("job.compare"));
        QAction* duplicate = findAction(&window, QStringLiteral("job.duplicate"));
        QVERIFY(compare && duplicate);
        QVERIFY(!compare->isEnabled());
        QVERIFY(!duplicate->isEnabled());
        QCOMPARE(window.detail(), static_cast<QWidget*>(window.dashboard()));

        JobListModel* model = window.sidebar()->model();
        clickRow(window.sidebar()->list(), model->jobIndex(fixture.state->config().jobs[1].id));
        QCOMPARE(fixture.state->selectedJobId(), fixture.state->config().jobs[1].id);
        QVERIFY(duplicate->isEnabled());
        QCOMPARE(compare->isEnabled(), compareWindowsAvailable());
        QVERIFY(window.detail() != window.dashboard());

        clickRow(window.sidebar()->list(), model->dashboardIndex());
        QVERIFY(!fixture.state->selectedJobId());
        QVERIFY(!duplicate->isEnabled());

        // A selection naming a job that is gone counts as none.
        const QUuid music = fixture.state->config().jobs[1].id;
        fixture.state->selectJob(music);
        fixture.state->deleteJob(music);
        QTRY_VERIFY(!duplicate->isEnabled());
        QCOMPARE(window.detail(), static_cast<QWidget*>(window.dashboard()));
    }

    void newJobIsAddedSelectedAndSaved() {
        MainWindowFixture fixture({jobNamed("Photos")});
        ORDEL_TRIGGER(fixture.window.get(), QStringLiteral("job.new"));
        QTRY_COMPARE(fixture.storedJobs().size(), 2);
        const SyncJob added = fixture.storedJobs().last();
        QCOMPARE(fixture.state->selectedJobId(), added.id);
        QCOMPARE(added.pairs.size(), 1);
        // The sidebar highlights the new job.
        QCOMPARE(fixture.window->sidebar()->list()->currentIndex().data(JobListModel::JobIdRole).toUuid(), added.id);
    }

    void emptyDashboardCreatesTheFirstJob() {
        MainWindowFixture fixture;
        ORDEL_FIND(QPushButton, create, fixture.window.get(), QStringLiteral("dashboard.newJob"));
        QVERIFY(create->isVisible());
        QTest::mouseClick(create, Qt::LeftButton);
        QTRY_COMPARE(fixture.storedJobs().size(), 1);
        QCOMPARE(fixture.state->selectedJobId(), fixture.storedJobs().first().id);
    }

    void duplicateAddsACopyNamedCopie() {
        MainWindowFixture fixture({jobNamed("Photos"), jobNamed("")});
        for (int i = 0; i < 2; ++i) {
            fixture.state->selectJob(fixture.state->config().jobs[i].id);
            ORDEL_TRIGGER(fixture.window.get(), QStringLiteral("job.duplicate"));
        }
        QTRY_COMPARE(fixture.storedNames(), (QStringList{"Photos", "", "Photos (copie)", " (copie)"}));
        const QList<SyncJob> stored = fixture.storedJobs();
        QVERIFY(stored[2].id != stored[0].id);
        QVERIFY(!stored[2].lastRun);
    }

    void deleteNeedsTheListFocusAndTheAlert() {
        MainWindowFixture fixture({jobNamed("Photos"), jobNamed("Music")});
        MainWindow& window = *fixture.window;
        JobSidebar* sidebar = window.sidebar();
        clickRow(sidebar->list(), sidebar->model()->jobIndex(fixture.state->config().jobs[0].id));
        const int alertsBefore = MessageBox::alertCount();

        sidebar->searchField()->setFocus();
        QTRY_VERIFY(sidebar->searchField()->hasFocus());
        QTest::keyClick(sidebar->searchField(), Qt::Key_Delete);
        QTest::qWait(50);
        QCOMPARE(MessageBox::alertCount(), alertsBefore);

        sidebar->list()->setFocus();
        QTRY_VERIFY(sidebar->list()->hasFocus());
        MessageBox::answerNext(0); // Cancel
        QTest::keyClick(sidebar->list(), Qt::Key_Delete);
        QTRY_COMPARE(MessageBox::alertCount(), alertsBefore + 1);
        QTest::qWait(50);
        QCOMPARE(fixture.state->config().jobs.size(), 2);
        QVERIFY(MessageBox::lastAlert()->message.contains(QStringLiteral("Photos")));

        // The Edit menu's item acts for the list that had the focus before the menu opened.
        QMenu* editMenu = window.findChild<QMenu*>(QStringLiteral("menu.edit"));
        QVERIFY(editMenu);
        editMenu->popup(window.mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(editMenu->isVisible());
        QAction* remove = findAction(&window, QStringLiteral("edit.delete"));
        QVERIFY(remove->isEnabled());
        MessageBox::answerNext(1); // Delete
        remove->trigger();
        editMenu->hide();
        QTRY_COMPARE(fixture.storedNames(), QStringList{"Music"});
        QVERIFY(!fixture.state->selectedJobId());
    }

    void dragReorderIsSaved() {
        MainWindowFixture fixture({jobNamed("A", "G"), jobNamed("X"), jobNamed("B", "G"), jobNamed("C", "G")});
        JobListModel* model = fixture.window->sidebar()->model();
        QCOMPARE(model->sectionCount(), 2); // the ungrouped jobs first, then G
        const QModelIndex c = model->jobIndex(fixture.state->config().jobs[3].id);
        std::unique_ptr<QMimeData> dragged(model->mimeData({c}));
        QVERIFY(dragged);
        // Rows never land in another section.
        QVERIFY(!model->canDropMimeData(dragged.get(), Qt::MoveAction, 0, 0, model->sectionIndex(0)));
        QVERIFY(model->canDropMimeData(dragged.get(), Qt::MoveAction, 0, 0, model->sectionIndex(1)));
        model->dropMimeData(dragged.get(), Qt::MoveAction, 0, 0, model->sectionIndex(1));
        QTRY_COMPARE(fixture.storedNames(), (QStringList{"C", "X", "A", "B"}));
    }

    void collapsedGroupsSurviveARestart() {
        MainWindowFixture fixture({jobNamed("A", "Two\nlines"), jobNamed("B")});
        QTreeView* list = fixture.window->sidebar()->list();
        JobListModel* model = fixture.window->sidebar()->model();
        QCOMPARE(model->section(1).key, QStringLiteral("#Two\nlines"));
        list->collapse(model->sectionIndex(1));

        fixture.open();
        list = fixture.window->sidebar()->list();
        model = fixture.window->sidebar()->model();
        QVERIFY(!list->isExpanded(model->sectionIndex(1)));
        QVERIFY(list->isExpanded(model->sectionIndex(0)));
        // Searching shows every section open; the stored choice comes back afterwards.
        fixture.window->sidebar()->searchField()->setText(QStringLiteral(" "));
        QVERIFY(list->isExpanded(fixture.window->sidebar()->model()->sectionIndex(1)));
        fixture.window->sidebar()->searchField()->clear();
        QVERIFY(!list->isExpanded(fixture.window->sidebar()->model()->sectionIndex(1)));
    }

    void newGroupFromTheJobMenu() {
        MainWindowFixture fixture({jobNamed("Photos"), jobNamed("Music", "Old")});
        JobSidebar* sidebar = fixture.window->sidebar();
        QMenu* menu = sidebar->jobMenu(fixture.state->config().jobs[0].id);
        QMenu* groups = menu->findChild<QMenu*>(QStringLiteral("sidebar.group"));
        QCOMPARE(groups->actions().first()->text(), QStringLiteral("Old"));
        QVERIFY(!groups->actions().first()->isChecked());
        ORDEL_TRIGGER(groups, QStringLiteral("sidebar.group.new"));
        QTRY_VERIFY(sidebar->findChild<NewGroupDialog*>());
        auto* dialog = sidebar->findChild<NewGroupDialog*>();
        QTest::keyClicks(dialog->nameField(), QStringLiteral(" \tHolidays "));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("group.add")), Qt::LeftButton);
        QTRY_COMPARE(fixture.storedJobs().value(0).group, std::optional<QString>(QStringLiteral("Holidays")));
        delete menu;

        // "No Group" is offered once the job has one, and clears it.
        menu = sidebar->jobMenu(fixture.state->config().jobs[0].id);
        ORDEL_TRIGGER(menu->findChild<QMenu*>(QStringLiteral("sidebar.group")), QStringLiteral("sidebar.group.none"));
        QTRY_VERIFY(!fixture.storedJobs().value(0).group);
        delete menu;
    }

    void searchFiltersAndKeepsTheSelection() {
        MainWindowFixture fixture({jobNamed("Résumés", "Docs"), jobNamed("Music")});
        JobSidebar* sidebar = fixture.window->sidebar();
        const QUuid music = fixture.state->config().jobs[1].id;
        fixture.state->selectJob(music);
        QTest::keyClicks(sidebar->searchField(), QStringLiteral("resume"));
        QCOMPARE(sidebar->model()->sectionCount(), 1);
        QCOMPARE(sidebar->model()->section(0).title, QStringLiteral("Docs"));
        QCOMPARE(fixture.state->selectedJobId(), music); // filtering never selects anything else
        sidebar->searchField()->clear();
        QCOMPARE(sidebar->list()->currentIndex().data(JobListModel::JobIdRole).toUuid(), music);
    }
};

ORDEL_TEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"

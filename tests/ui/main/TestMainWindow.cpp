// The main window's flows on real widgets over a configuration file in a private HOME.

#include "TestMain.h"
#include "MainWindowFixture.h"
#include "QueuedEvents.h"

#include "kit/MessageBox.h"
#include "kit/testing/ActionTesting.h"
#include "kit/testing/PointerInput.h"
#include "model/Texts.h"
#include "ui/editor/JobDetailView.h"
#include "ui/main/DashboardView.h"
#include "ui/main/JobCard.h"
#include "ui/main/JobListModel.h"
#include "ui/main/JobSidebar.h"
#include "ui/main/NewGroupDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

namespace {

/// Types `text` at the end of the selected job's name, in the editor's General tab, as the user does.
void appendToTheName(MainWindow& window, const QString& text) {
    // Needs a job open in the editor: the name field and the tab bar are both looked up under
    // `window.jobEditor()`.
    ORDEL_FIND(QLineEdit, name, window.jobEditor(), QStringLiteral("general.name"));
    auto* tabs = window.jobEditor()->findChild<QTabBar*>();
    // The General tab is brought to the front first, because the click and the keys that follow
    // are meant for a field the user can see.
    ORDEL_CLICK_AT(tabs, tabs->tabRect(int(JobDetailView::Tab::general)).center(), {});
    ORDEL_CLICK(name);
    // The click leaves the caret wherever it landed in the text. End moves it behind the last
    // character, so " edited" typed into "Photos" gives "Photos edited" and never splits the name.
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClicks(name, text);
}

/// Opens a menu of the menu bar with a click on its title, as the user does; null when none opened.
QMenu* openMenuBarMenu(MainWindow& window, QMenu* menu) {
    QMenuBar* bar = window.menuBar();
    // `clickThroughWindow` answers with a text that is empty when the click went through, so
    // anything else means the title was not reached and there is no menu to wait for.
    if (!clickThroughWindow(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center()).isEmpty())
        return nullptr;
    // The menu opens from the event loop, so its visibility is polled for up to two seconds.
    // Callers check for null before they choose an item.
    return QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000) ? menu : nullptr;
}

/// A reload of the configuration kept running: the file is swapped for a pipe, and the load
/// waits on it until `release` writes the same content in.
class HeldReload {
public:
    // The order matters: the content is read in the initialiser list while the plain file still
    // exists, then the file is removed so `mkfifo` can take its name, and only then does the load
    // start. Opening a pipe for reading blocks until a writer opens it, which keeps the load
    // running for as long as the caller likes.
    explicit HeldReload(MainWindowFixture& fixture)
        : fixture_(fixture), path_(QFile::encodeName(fixture.configPath())), content_(readFile(fixture.configPath())) {
        QFile::remove(fixture.configPath());
        // `mkfifo` returns 0 on success. When it fails, `held_` stays false, `release` has nothing
        // to feed, and the caller learns of it through `isHeld`.
        held_ = ::mkfifo(path_.constData(), 0600) == 0;
        fixture.state->loadConfig();
    }
    // A failing QVERIFY returns from the test function early. Releasing here as well keeps the
    // load from waiting on the pipe for ever while the fixture is torn down.
    ~HeldReload() { release(); }
    // Two copies would both try to feed and unlink the same pipe, so the object stays with the
    // scope that made it.
    HeldReload(const HeldReload&) = delete;
    HeldReload& operator=(const HeldReload&) = delete;

    bool isHeld() const { return held_; }

    /// Feeds the waiting load, puts a plain file back, and waits until the load has ended.
    bool release() {
        // The flag is cleared before anything else, so the pipe is fed at most once: after an
        // explicit call the destructor's call returns here without touching the file, which is a
        // plain one again by then.
        if (!std::exchange(held_, false))
            return true;
        // Opening with O_NONBLOCK fails at once while nobody reads, instead of stopping this
        // thread. `qWaitFor` repeats the attempt and handles events in between, which the load may
        // need to get as far as opening the pipe.
        int pipe = -1;
        // A writer opens without waiting only once the load has the pipe open for reading.
        if (!QTest::qWaitFor([&] { return (pipe = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }))
            return false;
        // A non-blocking write may take only part of the content, so the count is compared with
        // the full size and a short write is reported as a failure. The close that follows gives
        // the reader its end of file; without it the load would go on waiting for more.
        const bool written = ::write(pipe, content_.constData(), size_t(content_.size())) == content_.size();
        ::close(pipe);
        ::unlink(path_.constData());
        // The pipe's name has been unlinked by now, so this creates a plain file. Later loads and
        // saves then work on the same content as before the hold.
        writeFile(fixture_.configPath(), content_);
        // The wait is skipped when the write fell short, since the result is false in any case.
        return written && QTest::qWaitFor([this] { return fixture_.state->isConfigSettled(); });
    }

private:
    // Not owned: the fixture must outlive this object, because the destructor still uses its path
    // and its state. Declaring the reload after the fixture ensures that.
    MainWindowFixture& fixture_;
    // The path in the file system's encoding, as the POSIX calls take bytes and not a QString.
    QByteArray path_;
    QByteArray content_;
    // True from the moment the pipe exists until the first call of `release`.
    bool held_ = false;
};

/// The controls that change the job list, as the user reaches them.
enum class ListControl { sidebarNewJob, dashboardNewJob, sidebarDuplicate, sidebarGroups, sidebarDelete, cardDuplicate };

/// Whether the control can be used now; none when it cannot be found.
std::optional<bool> isEnabled(MainWindowFixture& fixture, ListControl control) {
    MainWindow& window = *fixture.window;
    // With no jobs `value(0)` gives a default job instead of failing. Its id is of no use then,
    // which is harmless for the two New Job buttons, as they never look at it.
    const QUuid jobId = fixture.state->config().jobs.value(0).id;
    // Expects a menu that is already open and closes it again, so the next query starts without a
    // popup in the way. A menu that did not open, an item that is missing and a menu that will not
    // close all give none, which equals neither true nor false in the callers' comparisons.
    auto menuItem = [](QMenu* menu, const QString& name) -> std::optional<bool> {
        if (!menu)
            return std::nullopt;
        QAction* item = nullptr;
        for (QAction* action : menu->actions()) {
            // A submenu's entry is found by the name of its menu: "sidebar.group" is the object
            // name of the QMenu, while the other names belong to the action itself.
            if (action->objectName() == name || (action->menu() && action->menu()->objectName() == name))
                item = action;
        }
        // The state is read while the menu is still open, because the item belongs to the menu and
        // need not outlast it.
        const std::optional<bool> enabled = item ? std::optional<bool>(item->isEnabled()) : std::nullopt;
        return closeWithEscape(menu) ? enabled : std::nullopt;
    };
    switch (control) {
    case ListControl::sidebarNewJob: return window.findChild<QToolButton*>(QStringLiteral("sidebar.newJob"))->isEnabled();
    case ListControl::dashboardNewJob: {
        auto* button = window.findChild<QPushButton*>(QStringLiteral("dashboard.newJob"));
        // The button can exist without being shown, so a hidden one counts as not found: the user
        // could not click it, whatever its enabled state says.
        return button->isVisible() ? std::optional<bool>(button->isEnabled()) : std::nullopt;
    }
    case ListControl::sidebarDuplicate:
        return menuItem(fixture.jobRowMenu(jobId), QStringLiteral("sidebar.duplicate"));
    case ListControl::sidebarGroups: return menuItem(fixture.jobRowMenu(jobId), QStringLiteral("sidebar.group"));
    case ListControl::sidebarDelete: return menuItem(fixture.jobRowMenu(jobId), QStringLiteral("sidebar.delete"));
    case ListControl::cardDuplicate: {
        // The card must be on screen for its menu to be opened; without one the answer is none.
        JobCard* card = fixture.shownCard(jobId);
        return card ? menuItem(fixture.cardMenu(card), QStringLiteral("card.duplicate"))
                    : std::nullopt;
    }
    }
    // Each control returns inside the switch, so this is reached only by a value outside the
    // enumeration.
    return std::nullopt;
}

/// What changes the configuration while a collapsed section holds the selected job.
enum class ConfigChange { jobSaved, otherJobRegrouped, runResultStored, selectedFromTheDashboard };

} // namespace

// QTest keeps the data rows as variants, so both enumerations are registered for `addColumn` and
// QFETCH. The macro has to stand at global scope and before the first use of the type as a column.
Q_DECLARE_METATYPE(ListControl)
Q_DECLARE_METATYPE(ConfigChange)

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
        // QCOMPARE wants the same type on both sides, hence the cast of the dashboard to a plain
        // widget pointer.
        QCOMPARE(window.detail(), static_cast<QWidget*>(window.dashboard()));

        JobListModel* model = window.sidebar()->model();
        // The fixture's click helpers return a text that is empty when the click succeeded.
        // Comparing it with an empty string makes a failure print the reason.
        QCOMPARE(fixture.clickJob(fixture.state->config().jobs[1].id), QString());
        QCOMPARE(fixture.state->selectedJobId(), fixture.state->config().jobs[1].id);
        QVERIFY(duplicate->isEnabled());
        QVERIFY(compare->isEnabled());
        QVERIFY(window.detail() != window.dashboard());

        // The dashboard has a row of its own in the list. Choosing it clears the selected job, so
        // the job actions go grey again.
        QCOMPARE(fixture.clickRow(model->dashboardIndex()), QString());
        QVERIFY(!fixture.state->selectedJobId());
        QVERIFY(!duplicate->isEnabled());

        // A selection naming a job that is gone counts as none.
        const QUuid music = fixture.state->config().jobs[1].id;
        // The job is selected and then deleted while it is still the selected one. The actions and
        // the detail side must both fall back as if nothing had been chosen.
        fixture.state->selectJob(music);
        fixture.state->deleteJob(music);
        QTRY_VERIFY(!duplicate->isEnabled());
        QCOMPARE(window.detail(), static_cast<QWidget*>(window.dashboard()));
    }

    void newJobIsAddedSelectedAndSaved() {
        MainWindowFixture fixture({jobNamed("Photos")});
        QTest::keyClick(fixture.window.get(), Qt::Key_N, Qt::ControlModifier);
        // The wait is on the file and not on the state, so it also proves that the new job was
        // saved without a further step.
        QTRY_COMPARE(fixture.storedJobs().size(), 2);
        const SyncJob added = fixture.storedJobs().last();
        QCOMPARE(fixture.state->selectedJobId(), added.id);
        // A new job starts with one pair, so the editor has something to fill in.
        QCOMPARE(added.pairs.size(), 1);
        // The sidebar highlights the new job.
        QCOMPARE(fixture.window->sidebar()->list()->currentIndex().data(JobListModel::JobIdRole).toUuid(), added.id);
    }

    void failedSaveShowsItsReasonAndLeavesTheEditUnsaved() {
        MainWindowFixture fixture({jobNamed("Photos")});
        MainWindow& window = *fixture.window;
        QCOMPARE(fixture.clickJob(fixture.state->config().jobs[0].id), QString());
        appendToTheName(window, QStringLiteral(" edited"));
        ORDEL_FIND(QLabel, banner, &window, QStringLiteral("main.configBanner"));
        QVERIFY(!banner->isVisible());

        // A file where the configuration folder belongs: no write into it can succeed.
        const QString folder = fixture.home.file(QStringLiteral(".config/ordel"));
        // The folder is moved aside and not deleted, so the stored configuration can be put back
        // for the second attempt.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".aside")));
        writeFile(folder, "in the way");
        ORDEL_TYPE_INTO(&window, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(banner->isVisible());
        // The path now leads through a plain file, which the system reports as ENOTDIR. Its own
        // wording must appear in the banner, followed by a full stop and a space, so the reason is
        // closed off from the text after it.
        QVERIFY2(banner->text().contains(QString::fromLocal8Bit(std::strerror(ENOTDIR)) + QStringLiteral(". ")),
                 qPrintable(banner->text()));
        QAction* save = findAction(window.jobEditor(), QStringLiteral("editor.save"));
        // The save action stays usable and the edit is kept: a failed save must cost the user
        // nothing and leave a way to try again.
        QTRY_VERIFY(save->isEnabled());
        QVERIFY(fixture.state->unsavedEdit());

        // The blocking file has to go first, as the folder cannot take its old name while
        // something else holds it.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + QStringLiteral(".aside"), folder));
        ORDEL_TYPE_INTO(&window, Qt::Key_S, Qt::ControlModifier);
        // Nothing is typed again before the second save, so the stored name proves that the edit
        // survived the failure.
        QTRY_COMPARE(fixture.storedNames(), QStringList{"Photos edited"});
        QTRY_VERIFY(!banner->isVisible());
        QVERIFY(!save->isEnabled());
        QVERIFY(!fixture.state->unsavedEdit());
    }

    void emptyDashboardCreatesTheFirstJob() {
        // A fixture without jobs, as the button looked up here belongs to the empty dashboard.
        MainWindowFixture fixture;
        ORDEL_FIND(QPushButton, create, fixture.window.get(), QStringLiteral("dashboard.newJob"));
        QVERIFY(create->isVisible());
        ORDEL_CLICK(create);
        QTRY_COMPARE(fixture.storedJobs().size(), 1);
        QCOMPARE(fixture.state->selectedJobId(), fixture.storedJobs().first().id);
    }

    void duplicateAddsACopyNamedCopie() {
        MainWindowFixture fixture({jobNamed("Photos"), jobNamed("")});
        for (int i = 0; i < 2; ++i) {
            // Copies go to the end of the list, so index 1 is still the unnamed job in the second
            // round, after "Photos (copie)" was added at index 2. An empty name gets the suffix
            // too, which gives " (copie)" with its leading space.
            QCOMPARE(fixture.clickJob(fixture.state->config().jobs[i].id), QString());
            QTest::keyClick(fixture.window.get(), Qt::Key_D, Qt::ControlModifier);
        }
        QTRY_COMPARE(fixture.storedNames(), (QStringList{"Photos", "", "Photos (copie)", " (copie)"}));
        const QList<SyncJob> stored = fixture.storedJobs();
        // The copy needs an id of its own, because jobs are selected, updated and deleted by id.
        QVERIFY(stored[2].id != stored[0].id);
        QVERIFY(!stored[2].lastRun);
    }

    void deleteNeedsTheListFocusAndTheAlert() {
        MainWindowFixture fixture({jobNamed("Photos"), jobNamed("Music")});
        MainWindow& window = *fixture.window;
        JobSidebar* sidebar = window.sidebar();
        QCOMPARE(fixture.clickJob(fixture.state->config().jobs[0].id), QString());
        // The count runs on across alerts, so only the difference to this starting value says
        // anything.
        const int alertsBefore = MessageBox::alertCount();

        ORDEL_CLICK(sidebar->searchField());
        QTRY_VERIFY(sidebar->searchField()->hasFocus());
        // In the search field the Delete key edits text. It must not reach the job, although one
        // is selected.
        QTest::keyClick(sidebar->searchField(), Qt::Key_Delete);
        QVERIFY(queuedEventsHandled()); // an alert opens from the event loop
        QCOMPARE(MessageBox::alertCount(), alertsBefore);

        QCOMPARE(fixture.clickJob(fixture.state->config().jobs[0].id), QString());
        QTRY_VERIFY(sidebar->list()->hasFocus());
        // The answer is set before the key is pressed, because the alert takes it when it opens.
        // The number is the button's position: 0 cancels here and 1 deletes further down.
        MessageBox::answerNext(0); // Cancel
        QTest::keyClick(sidebar->list(), Qt::Key_Delete);
        QTRY_COMPARE(MessageBox::alertCount(), alertsBefore + 1);
        QVERIFY(queuedEventsHandled()); // the answer
        // After Cancel both jobs must still be there, and the alert must have named the one it was
        // about.
        QCOMPARE(fixture.state->config().jobs.size(), 2);
        QVERIFY(MessageBox::lastAlert()->message.contains(QStringLiteral("Photos")));

        // The Edit menu's item acts for the list that had the focus before the menu opened.
        QMenu* editMenu = openMenuBarMenu(window, window.findChild<QMenu*>(QStringLiteral("menu.edit")));
        QVERIFY(editMenu);
        MessageBox::answerNext(1); // Delete
        QVERIFY(chooseFromMenu(editMenu, {localized("action.delete")}));
        QTRY_COMPARE(fixture.storedNames(), QStringList{"Music"});
        QVERIFY(!fixture.state->selectedJobId());
    }

    void dragReorderIsSaved() {
        MainWindowFixture fixture({jobNamed("A", "G"), jobNamed("X"), jobNamed("B", "G"), jobNamed("C", "G")});
        JobListModel* model = fixture.window->sidebar()->model();
        // Section 0 holds X, and section 1 holds A, B and C in their stored order.
        QCOMPARE(model->sectionCount(), 2); // the ungrouped jobs first, then G
        const QModelIndex c = model->jobIndex(fixture.state->config().jobs[3].id);
        // `mimeData` hands over a new object that the caller owns, hence the unique_ptr.
        std::unique_ptr<QMimeData> dragged(model->mimeData({c}));
        QVERIFY(dragged);
        // Rows never land in another section.
        QVERIFY(!model->canDropMimeData(dragged.get(), Qt::MoveAction, 0, 0, model->sectionIndex(0)));
        QVERIFY(model->canDropMimeData(dragged.get(), Qt::MoveAction, 0, 0, model->sectionIndex(1)));
        // C moves to the front of its group, which makes the group C, A, B. These fill the places
        // the group had in the whole list, 0, 2 and 3, while X keeps place 1: A, X, B, C becomes
        // C, X, A, B.
        model->dropMimeData(dragged.get(), Qt::MoveAction, 0, 0, model->sectionIndex(1));
        QTRY_COMPARE(fixture.storedNames(), (QStringList{"C", "X", "A", "B"}));
    }

    void collapsedGroupsSurviveARestart() {
        MainWindowFixture fixture({jobNamed("A", "Two\nlines"), jobNamed("B")});
        QTreeView* list = fixture.window->sidebar()->list();
        JobListModel* model = fixture.window->sidebar()->model();
        // A group's key is its name behind a "#". The line break in the name checks that such a
        // key comes back whole from the stored settings.
        QCOMPARE(model->section(1).key, QStringLiteral("#Two\nlines"));
        ORDEL_CLICK_AT(list->viewport(), arrowOf(list, model->sectionIndex(1)), {});
        QVERIFY(!list->isExpanded(model->sectionIndex(1)));

        fixture.open();
        // `open` builds the window anew, so the list and the model of the earlier one must not be
        // used any more.
        list = fixture.window->sidebar()->list();
        model = fixture.window->sidebar()->model();
        QVERIFY(!list->isExpanded(model->sectionIndex(1)));
        // Only the section that was closed may come back closed.
        QVERIFY(list->isExpanded(model->sectionIndex(0)));
        // Searching shows every section open; the stored choice comes back afterwards.
        QLineEdit* search = fixture.window->sidebar()->searchField();
        ORDEL_CLICK(search);
        // A single space already counts as a search here. Section 1 must still exist as well as be
        // open, since an invalid index would never be reported as expanded.
        QTest::keyClick(search, Qt::Key_Space);
        QVERIFY(list->isExpanded(fixture.window->sidebar()->model()->sectionIndex(1)));
        QTest::keyClick(search, Qt::Key_Backspace);
        QVERIFY(!list->isExpanded(fixture.window->sidebar()->model()->sectionIndex(1)));
    }

    void newGroupFromTheJobMenu() {
        MainWindowFixture fixture({jobNamed("Photos"), jobNamed("Music", "Old")});
        JobSidebar* sidebar = fixture.window->sidebar();
        const QUuid photos = fixture.state->config().jobs[0].id;
        QMenu* menu = fixture.jobRowMenu(photos);
        QVERIFY(menu);
        QMenu* groups = menu->findChild<QMenu*>(QStringLiteral("sidebar.group"));
        // The existing groups come first in the submenu. "Old" carries no tick, because Photos has
        // no group yet.
        QCOMPARE(groups->actions().first()->text(), QStringLiteral("Old"));
        QVERIFY(!groups->actions().first()->isChecked());
        QVERIFY(chooseFromMenu(menu, {localized("group.menu"), localized("group.new")}));
        // The dialog opens after the menu has closed, so it is waited for before the pointer is
        // fetched.
        QTRY_VERIFY(sidebar->findChild<NewGroupDialog*>());
        auto* dialog = sidebar->findChild<NewGroupDialog*>();
        QTest::keyClicks(dialog->nameField(), QStringLiteral(" \tHolidays "));
        ORDEL_CLICK(dialog->findChild<QPushButton*>(QStringLiteral("group.add")));
        // The blanks typed around the name must not be stored, or " Holidays " and "Holidays"
        // would be two groups.
        QTRY_COMPARE(fixture.storedJobs().value(0).group, std::optional<QString>(QStringLiteral("Holidays")));

        // "No Group" is offered once the job has one, and clears it.
        QVERIFY(chooseFromMenu(fixture.jobRowMenu(photos), {localized("group.menu"), localized("group.none")}));
        // The group must be absent, not an empty string: an optional that holds an empty text
        // would still count as set and fail here.
        QTRY_VERIFY(!fixture.storedJobs().value(0).group);
    }

    void rightClickOpensTheRowMenuAndSelectsNothing_data() {
        QTest::addColumn<bool>("unsavedEdit");
        QTest::newRow("the selected job unchanged") << false;
        QTest::newRow("an unsaved edit of the selected job") << true;
    }
    void rightClickOpensTheRowMenuAndSelectsNothing() {
        QFETCH(bool, unsavedEdit);
        MainWindowFixture fixture({jobNamed("Photos", "Pictures"), jobNamed("Music", "Sound")});
        MainWindow& window = *fixture.window;
        JobSidebar* sidebar = window.sidebar();
        const QUuid photos = fixture.state->config().jobs[0].id;
        const QUuid music = fixture.state->config().jobs[1].id;
        // Photos is selected by a click first, so there is an open editor that the right click on
        // Music could wrongly replace.
        QCOMPARE(fixture.clickJob(photos), QString());
        QVERIFY(window.jobEditor());
        if (unsavedEdit) {
            appendToTheName(window, QStringLiteral(" edited"));
            QTRY_VERIFY(fixture.state->unsavedEdit());
        }
        const int alertsBefore = MessageBox::alertCount();

        QMenu* menu = fixture.jobRowMenu(music);
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QStringLiteral("sidebar.jobMenu"));
        // The menu is Music's: its group is the one ticked.
        QStringList ticked;
        for (QAction* item : menu->findChild<QMenu*>(QStringLiteral("sidebar.group"))->actions()) {
            if (item->isChecked())
                ticked << item->text();
        }
        QCOMPARE(ticked, QStringList{"Sound"});
        QVERIFY(closeWithEscape(menu));

        // The right click may neither move the selection nor leave a change of selection waiting,
        // and an unsaved edit must be exactly as present as before. The alert count shows that the
        // user was not asked about it either.
        QCOMPARE(fixture.state->selectedJobId(), photos);
        QVERIFY(!fixture.state->pendingSelection());
        QCOMPARE(fixture.state->unsavedEdit().has_value(), unsavedEdit);
        QCOMPARE(window.jobEditor()->jobId(), photos);
        QCOMPARE(sidebar->list()->currentIndex().data(JobListModel::JobIdRole).toUuid(), photos);
        QCOMPARE(MessageBox::alertCount(), alertsBefore);
    }

    void collapsedSectionOfTheSelectedJobStaysClosed_data() {
        QTest::addColumn<ConfigChange>("change");
        QTest::newRow("the job saved") << ConfigChange::jobSaved;
        QTest::newRow("another job put in a group") << ConfigChange::otherJobRegrouped;
        QTest::newRow("a run's result stored") << ConfigChange::runResultStored;
        QTest::newRow("the job chosen on the dashboard") << ConfigChange::selectedFromTheDashboard;
    }
    void collapsedSectionOfTheSelectedJobStaysClosed() {
        QFETCH(ConfigChange, change);
        MainWindowFixture fixture({jobNamed("Music"), jobNamed("Photos", "Media")});
        JobSidebar* sidebar = fixture.window->sidebar();
        QTreeView* list = sidebar->list();
        const QUuid music = fixture.state->config().jobs[0].id;
        const QUuid photos = fixture.state->config().jobs[1].id;
        // The section is looked up by its key each time, because regrouping the other job can
        // shift the section numbers, and an index kept from before could then name the wrong one.
        auto mediaSection = [sidebar] {
            for (int s = 0; s < sidebar->model()->sectionCount(); ++s) {
                if (sidebar->model()->section(s).key == QStringLiteral("#Media"))
                    return sidebar->model()->sectionIndex(s);
            }
            return QModelIndex();
        };
        // In the dashboard case nothing is selected yet, so the dashboard with its cards stays on
        // screen and the selection arrives only once the section is closed.
        if (change != ConfigChange::selectedFromTheDashboard)
            QCOMPARE(fixture.clickJob(photos), QString());
        ORDEL_CLICK_AT(list->viewport(), arrowOf(list, mediaSection()), {});
        QVERIFY(!list->isExpanded(mediaSection()));

        // A copy, so the changes below reach the state only through the call each case makes.
        SyncJob stored = *fixture.state->job(photos);
        switch (change) {
        case ConfigChange::jobSaved:
            stored.notes = QStringLiteral("Holidays");
            fixture.state->saveEditedJob(stored);
            break;
        case ConfigChange::otherJobRegrouped: fixture.state->setJobGroup(QStringLiteral("Sound"), music); break;
        case ConfigChange::runResultStored:
            stored.lastRun = QDateTime::currentDateTimeUtc();
            stored.lastResult = SyncResult{};
            fixture.state->updateJob(stored);
            break;
        case ConfigChange::selectedFromTheDashboard: {
            JobCard* card = fixture.shownCard(photos);
            QVERIFY(card);
            QCOMPARE(fixture.clickCard(card), QString());
            break;
        }
        }
        QTRY_COMPARE(fixture.state->selectedJobId(), std::optional<QUuid>(photos));
        // Saving and reloading may rebuild the list more than once. The check waits until both
        // have ended, as a later rebuild could still open the section.
        QTRY_VERIFY(fixture.state->isConfigSettled() && !fixture.state->hasPendingSaves());
        // An invalid index also counts as not expanded, so without this line a vanished section
        // would pass the next check.
        QVERIFY(mediaSection().isValid());
        QVERIFY(!list->isExpanded(mediaSection()));
        // The row stays the current one although its closed section hides it.
        QCOMPARE(list->currentIndex().data(JobListModel::JobIdRole).toUuid(), photos);
    }

    void listControlsWaitWhileTheConfigurationLoads_data() {
        QTest::addColumn<ListControl>("control");
        QTest::addColumn<bool>("withJob");
        QTest::newRow("New Job below the list") << ListControl::sidebarNewJob << true;
        QTest::newRow("New Job of the empty dashboard") << ListControl::dashboardNewJob << false;
        QTest::newRow("Duplicate in the row menu") << ListControl::sidebarDuplicate << true;
        QTest::newRow("Group in the row menu") << ListControl::sidebarGroups << true;
        QTest::newRow("Delete in the row menu") << ListControl::sidebarDelete << true;
        QTest::newRow("Duplicate in the card menu") << ListControl::cardDuplicate << true;
    }
    void listControlsWaitWhileTheConfigurationLoads() {
        QFETCH(ListControl, control);
        QFETCH(bool, withJob);
        MainWindowFixture fixture(withJob ? QList<SyncJob>{jobNamed("Photos", "Pictures")} : QList<SyncJob>{});
        QCOMPARE(isEnabled(fixture, control), std::optional<bool>(true));
        {
            // The inner block bounds the hold: the control must be usable before it, greyed out
            // during it and usable again after it.
            HeldReload reload(fixture);
            QVERIFY(reload.isHeld());
            QVERIFY(fixture.state->isConfigLoading());
            QCOMPARE(isEnabled(fixture, control), std::optional<bool>(false));
            // Called here although the destructor would do it too, because only this call can
            // report that the load failed to end.
            QVERIFY(reload.release());
        }
        QCOMPARE(isEnabled(fixture, control), std::optional<bool>(true));
    }

    void searchFiltersAndKeepsTheSelection() {
        MainWindowFixture fixture({jobNamed("Résumés", "Docs"), jobNamed("Music")});
        JobSidebar* sidebar = fixture.window->sidebar();
        const QUuid music = fixture.state->config().jobs[1].id;
        fixture.state->selectJob(music);
        ORDEL_CLICK(sidebar->searchField());
        QTest::keyClicks(sidebar->searchField(), QStringLiteral("resume"));
        // "resume" finds "Résumés", so neither accents nor capitals count. Music does not match,
        // and its section disappears with it.
        QCOMPARE(sidebar->model()->sectionCount(), 1);
        QCOMPARE(sidebar->model()->section(0).title, QStringLiteral("Docs"));
        QCOMPARE(fixture.state->selectedJobId(), music); // filtering never selects anything else
        // Selecting all and deleting clears the search in one step. The list must then find the
        // row of the selected job again, which was filtered out in the meantime.
        QTest::keyClick(sidebar->searchField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(sidebar->searchField(), Qt::Key_Backspace);
        QCOMPARE(sidebar->list()->currentIndex().data(JobListModel::JobIdRole).toUuid(), music);
    }
};

ORDEL_TEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"

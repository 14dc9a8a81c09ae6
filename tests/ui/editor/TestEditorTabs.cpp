/*
 * Drives the job editor's General and Filters tabs inside a real main window and compares what the
 * widgets show with what the edited job holds and whether it counts as changed. A fresh
 * MainWindowFixture is made before each test; generalOf then stores two jobs, opens the window and
 * selects the first, and filtersOfTwoPairJob and filledBox build on it. The accessor edit() needs
 * that open window, so it can be used only after one of these helpers. Cases that depend on focus
 * activate the window first. The last test works on a FilterEditor of its own, without a job.
 */
#include "TestMain.h"
#include "EditorFixture.h"

#include "app/JobEditState.h"
#include "kit/FormLayout.h"
#include "kit/NumberStepperField.h"
#include "kit/Theme.h"
#include "kit/MessageBox.h"
#include "kit/testing/ActionTesting.h"
#include "kit/testing/ColourTesting.h"
#include "model/Texts.h"
#include "providers/MountOrigins.h"
#include "kit/FilterEditor.h"
#include "kit/PatternText.h"
#include "ui/compare/CompareFiltersPanel.h"
#include "ui/compare/CompareView.h"
#include "ui/compare/CompareWindow.h"
#include "ui/compare/CompareWindowManager.h"
#include "ui/editor/FiltersTab.h"
#include "ui/editor/GeneralTab.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace ordel;
using namespace ordel::test;

namespace {

/// Rows of the scope list: the job, the pairs' heading, then one per pair.
constexpr int kFirstPairRow = 2;

/// How the program fills a pattern box before the user presses Undo in it.
enum class Fill { newJob, scopeChange, revert, comparePanel };

// Clicks a row of the scope list as a user would. visualItemRect gives viewport coordinates, so
// the click goes to the viewport and not to the list itself. The row number counts the pairs'
// heading too: the second pair is kFirstPairRow + 1, that is 3.
void clickScope(FiltersTab* tab, int row) {
    QListWidget* list = tab->scopeList();
    ORDEL_AS_USER(clickThroughWindow(list->viewport(), Qt::LeftButton, {},
        list->visualItemRect(list->item(row)).center()));
}

/// The titles and buttons the Filters tab's detail holds, by object name, sorted.
QStringList detailHoldings(FiltersTab* tab) {
    // Widgets with other names are ignored. A name is added once per widget found, so a title left
    // behind by an earlier scope shows up as an extra entry and fails the comparison.
    static const QStringList kinds{"filters.jobTitle", "filters.pairHeader", "filters.presets", "filters.addPair",
                                   "filters.removePair"};
    QStringList names;
    for (const QWidget* widget : tab->findChild<QWidget*>("filters.detail")->findChildren<QWidget*>())
        if (kinds.contains(widget->objectName()))
            names << widget->objectName();
    // The search returns widgets in tree order; sorting makes the result independent of the
    // layout, so expected lists are written alphabetically.
    names.sort();
    return names;
}

} // namespace

// QTest::addColumn and QFETCH handle values by their metatype, so the enum has to be declared as
// one. The macro must stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Fill)

class TestEditorTabs : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fixture;

    /// The General tab of a job changed by `edit` before it is stored.
    GeneralTab* generalOf(const std::function<void(SyncJob&)>& edit, std::optional<QString> otherGroup = std::nullopt) {
        // Two jobs are stored so that a test can switch away from the edited one, and so that a
        // group can exist that only the other job uses.
        SyncJob job = twoPairJob(fixture->home, "Photos");
        edit(job);
        SyncJob other = twoPairJob(fixture->home, "Music");
        other.group = otherGroup;
        OrdelConfig config;
        config.jobs = {job, other};
        // Written before the window opens, so whatever `edit` changed counts as stored and not as
        // an edit. Tests such as timeoutLabels rely on isDirty() being false at this point.
        writeFile(fixture->configPath(), writeJson(config.toJson()));
        fixture->open();
        // Index 0 is the job `edit` changed. openEditor leaves the summary tab selected, so the
        // General tab is chosen after it.
        JobDetailView* editor = openEditor(*fixture, 0);
        editor->selectTab(JobDetailView::Tab::general);
        return editor->generalTab();
    }
    // Asks the window at each call instead of keeping a reference, because the current editor can
    // come to show another job, as after Ctrl+N in filledBox.
    JobEditState& edit() { return fixture->window->jobEditor()->editState(); }
    /// Focus and keys reach the window only while it is active, as under the user's hands.
    bool activateWindow() {
        fixture->window->activateWindow();
        return QTest::qWaitForWindowActive(fixture->window.get());
    }
    /// The Filters tab of a stored two-pair job in an active window; null when it is not active.
    FiltersTab* filtersOfTwoPairJob() {
        // Called for its effect, the stored jobs and the open window; the General tab it returns
        // is not needed here.
        generalOf([](SyncJob&) {});
        JobDetailView* editor = fixture->window->jobEditor();
        editor->selectTab(JobDetailView::Tab::filters);
        return activateWindow() ? editor->filtersTab() : nullptr;
    }

    /// The exclude box `fill` leaves filled, in the window that shows it, with the list it edits.
    struct FilledBox {
        QWidget* window = nullptr;
        // Null when a step of the set-up failed, so the caller checks it before using the other
        // members.
        PatternTextEdit* box = nullptr;
        // Reads the current patterns at each call, which lets a test compare the list before and
        // after a key press.
        std::function<QStringList()> list;
    };
    // Takes the program by the path `fill` names to the moment when it has just filled an exclude
    // box. Failures come back as an empty FilledBox, since the QVERIFY macros leave with a plain
    // return and do not suit a function that has a result.
    FilledBox filledBox(Fill fill) {
        GeneralTab* general = generalOf([](SyncJob& job) {
            job.globalFilters.excludes = {"*.tmp", "cache/"};
            // Job and pair get different excludes, so a change of scope really has to replace the
            // text: "*.tmp" and "cache/" give way to "/raw/".
            job.pairs[0].pairFilters = FilterSet{{}, {"/raw/"}, {}};
        });
        JobDetailView* editor = fixture->window->jobEditor();
        if (!general || !activateWindow())
            return {};
        // Goes through edit() when it is called, not when it is made, so after Ctrl+N it reads the
        // new job's list.
        auto jobExcludes = [this] { return edit().job().globalFilters.excludes; };
        switch (fill) {
        case Fill::newJob: {
            // Kept to recognise when the window has moved on: the wait below ends once an editor
            // exists whose job id differs from this one.
            const QUuid shown = editor->jobId();
            // The input helpers are taken to have succeeded when their text is empty, so a
            // non-empty one ends the set-up here and in the cases below.
            if (!typeIntoWindow(fixture->window.get(), Qt::Key_N, Qt::ControlModifier).isEmpty()
                || !QTest::qWaitFor([&] {
                       const JobDetailView* now = fixture->window->jobEditor();
                       return now && now->jobId() != shown;
                   }))
                return {};
            // Fetched again, because the pointer taken at the top was for the editor of the job
            // shown before.
            editor = fixture->window->jobEditor();
            editor->selectTab(JobDetailView::Tab::filters);
            return {fixture->window.get(), editor->filtersTab()->editor(FilterList::excludes)->textEdit(), jobExcludes};
        }
        case Fill::scopeChange:
            editor->selectTab(JobDetailView::Tab::filters);
            clickScope(editor->filtersTab(), kFirstPairRow);
            // The list is read through the optional pairFilters, which must hold a value; the
            // set-up gave the first pair its own lists for this.
            return {fixture->window.get(), editor->filtersTab()->editor(FilterList::excludes)->textEdit(),
                    [this] { return edit().job().pairs.at(0).pairFilters->excludes; }};
        case Fill::revert: {
            editor->selectTab(JobDetailView::Tab::filters);
            PatternTextEdit* box = editor->filtersTab()->editor(FilterList::excludes)->textEdit();
            // The click puts the keyboard focus into the box, and the typing that follows goes to
            // whichever widget has the focus.
            if (!clickThroughWindow(box->viewport()).isEmpty())
                return {};
            // Revert needs something to take back. The dirty check proves that the typed text
            // reached the job; without it, a lost key press would let the case go on with a Revert
            // that refilled nothing.
            QTest::keyClicks(QApplication::focusWidget(), "typed");
            if (!edit().isDirty() || !clickThroughWindow(toolbarButtonFor(findAction(editor, "editor.revert"))).isEmpty())
                return {};
            return {fixture->window.get(), box, jobExcludes};
        }
        case Fill::comparePanel: {
            const QUuid jobId = editor->jobId();
            // The compare window is looked up by job id until the manager knows it, since it need
            // not exist as soon as the click returns.
            if (!clickThroughWindow(toolbarButtonFor(findAction(editor, "editor.compare"))).isEmpty()
                || !QTest::qWaitFor([jobId] { return CompareWindowManager::shared().window(jobId) != nullptr; }))
                return {};
            CompareWindow* window = CompareWindowManager::shared().window(jobId);
            auto* toggle = window->compareView()->findChild<QToolButton*>(QStringLiteral("compare.filters.toggle"));
            // The toggle gets a longer wait than a plain click would, as the compare window has
            // only just appeared and may not take clicks yet.
            if (!waitUntilClickable(toggle, 10000).isEmpty() || !clickThroughWindow(toggle).isEmpty())
                return {};
            CompareFiltersPanel* panel = window->compareView()->filtersPanel();
            // The panel edits its own working copy, so the list is read from there and not from
            // the editor's job.
            return {window, panel->editor(false, true)->textEdit(), [panel] { return panel->workingCopy().global.excludes; }};
        }
        }
        return {};
    }

private slots:
    // QtTest calls init before and cleanup after each test function and each data row, so no
    // stored job or edit carries over from one to the next.
    void init() { fixture = std::make_unique<MainWindowFixture>(); }
    // Resetting here destroys the old window first. If it were left to the assignment in init, the
    // new fixture would be built while the old one still existed.
    void cleanup() { fixture.reset(); }

    void threadCountsAreWrittenOnlyByAStep() {
        // Both pairs are local, so this host belongs to neither of them.
        GeneralTab* tab = generalOf([](SyncJob& job) { job.options.hostThreads.insert("retired:22", 3); });
        QVERIFY(tab->concurrencySection());
        NumberStepperField* local = tab->threadStepper("local");
        QVERIFY(local);
        // The job stores no count for "local": 10 is only shown, and the checks that follow make
        // sure showing it wrote nothing.
        QCOMPARE(local->value(), 10.0);
        QVERIFY(!tab->detectButton("local"));
        QVERIFY(!edit().isDirty());
        // The first step creates the entry, counting from the shown value: 10 becomes a stored 11.
        ORDEL_WHEEL_INTO_VIEW(local->stepUp());
        ORDEL_CLICK(local->stepUp());
        QCOMPARE(edit().job().options.hostThreads.value("local"), qint64(11));
        // An entry for a host no pair uses is neither shown nor removed.
        QVERIFY(!tab->threadStepper("retired:22"));
        QCOMPARE(edit().job().options.hostThreads.value("retired:22"), qint64(3));
    }

    void leavingANumberFieldUnchangedWritesNothing_data() {
        QTest::addColumn<QString>("stepper");
        QTest::newRow("retries stored above the range") << "general.retry";
        QTest::newRow("timeout stored with a fraction") << "general.timeout";
        QTest::newRow("threads of a host without an entry") << "general.threads:local";
    }
    void leavingANumberFieldUnchangedWritesNothing() {
        QFETCH(QString, stepper);
        // Neither value fits its field as it stands: 15 lies above the highest retry count of 10,
        // and 45.7 has a fraction. A field that wrote its own value back on losing focus would
        // alter them.
        GeneralTab* tab = generalOf([](SyncJob& job) {
            job.options.retryCount = 15; // edited by hand
            job.options.operationTimeout = 45.7;
        });
        QVERIFY(activateWindow());
        ORDEL_FIND(NumberStepperField, field, tab, stepper);
        ORDEL_WHEEL_INTO_VIEW(field->field());
        ORDEL_CLICK(field->field());
        // Focus has to arrive before Tab is sent, or the test would not exercise leaving the field
        // at all.
        QTRY_VERIFY(field->field()->hasFocus());
        QTest::keyClick(field->field(), Qt::Key_Tab);
        QTRY_VERIFY(!field->field()->hasFocus());
        QVERIFY(!edit().isDirty());
        QCOMPARE(edit().job().options.retryCount, qint64(15));
        QCOMPARE(edit().job().options.operationTimeout, 45.7);
        // Covers the threads row: its field shows a count the job does not store, and leaving it
        // must not create an entry.
        QVERIFY(edit().job().options.hostThreads.isEmpty());
        QVERIFY(!fixture->state->unsavedEdit());
        // So another job is chosen without a question.
        const int alerts = MessageBox::alertCount();
        const QUuid music = fixture->state->config().jobs.at(1).id;
        fixture->state->selectJob(music);
        QTRY_COMPARE(fixture->window->jobEditor()->jobId(), music);
        // An unchanged count means no message box came up while the job was switched.
        QCOMPARE(MessageBox::alertCount(), alerts);
    }

    void steppersAreNamedAfterTheirRows_data() {
        QTest::addColumn<QString>("stepper");
        QTest::addColumn<QString>("row");
        QTest::newRow("retries") << "general.retry" << "Retries";
        QTest::newRow("timeout") << "general.timeout" << "Inactivity timeout";
        QTest::newRow("threads of a host") << "general.threads:local" << "local";
    }
    void steppersAreNamedAfterTheirRows() {
        QFETCH(QString, stepper);
        QFETCH(QString, row);
        GeneralTab* tab = generalOf([](SyncJob&) {});
        ORDEL_FIND(NumberStepperField, field, tab, stepper);
        auto spokenName = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
        QCOMPARE(spokenName(field->field()), row);
        // The buttons carry the row's name as well, such as "Increase Retries", so that they can
        // be told apart when heard without the row around them.
        QCOMPARE(spokenName(field->stepUp()), "Increase " + row);
        QCOMPARE(spokenName(field->stepDown()), "Decrease " + row);
    }

    void noEnabledPairNoConcurrency() {
        // The pairs stay in the job and are only disabled, so the section has to go by enabled
        // pairs and not by how many there are.
        GeneralTab* tab = generalOf([](SyncJob& job) {
            for (FolderPair& pair : job.pairs)
                pair.enabled = false;
        });
        QVERIFY(!tab->concurrencySection());
    }

    void timeoutLabels_data() {
        QTest::addColumn<double>("timeout");
        QTest::addColumn<QString>("label");
        QTest::newRow("off") << 0.0 << "Off";
        QTest::newRow("thirty") << 30.0 << "30 s";
        // Rounding would give 46; the label drops the fraction instead. The dirty check in the
        // test makes sure that the stored 45.7 is left alone.
        QTest::newRow("fraction cut") << 45.7 << "45 s";
    }
    void timeoutLabels() {
        QFETCH(double, timeout);
        QFETCH(QString, label);
        GeneralTab* tab = generalOf([&](SyncJob& job) { job.options.operationTimeout = timeout; });
        QCOMPARE(tab->timeoutLabel()->text(), label);
        QVERIFY(!edit().isDirty());
    }

    void retriesStayInRange() {
        // 10 is the top of the range, so a step up must leave it there.
        GeneralTab* tab = generalOf([](SyncJob& job) { job.options.retryCount = 10; });
        ORDEL_WHEEL_INTO_VIEW(tab->retryStepper()->stepUp());
        ORDEL_CLICK(tab->retryStepper()->stepUp());
        QCOMPARE(edit().job().options.retryCount, qint64(10));
        ORDEL_WHEEL_INTO_VIEW(tab->timeoutStepper()->stepUp());
        ORDEL_CLICK(tab->timeoutStepper()->stepUp());
        // The set-up leaves the timeout at the job's default, so 150 follows from that default
        // plus one step; changing either changes this number.
        QCOMPARE(edit().job().options.operationTimeout, 150.0);
    }

    void groupField() {
        GeneralTab* tab = generalOf([](SyncJob& job) { job.group = "Work"; }, QStringLiteral("Media"));
        QVERIFY(tab->groupMenu()->isVisibleTo(tab));
        QMenu* menu = tab->groupMenu()->menu();
        // The menu is not alphabetical: "Work", the edited job's group, comes before "Media", the
        // other job's.
        QCOMPARE(menu->actions().first()->text(), QString("Work"));
        ORDEL_CHOOSE_FROM_BUTTON(tab->groupMenu(), QStringList{localized("group.none")});
        // Having no group is stored as an empty optional, not as an empty string. Clearing the
        // field with Backspace further down must give the same result.
        QCOMPARE(edit().job().group, std::optional<QString>());
        ORDEL_CHOOSE_FROM_BUTTON(tab->groupMenu(), QStringList{"Media"});
        QCOMPARE(edit().job().group, std::optional<QString>("Media"));
        tab->groupField()->selectAll();
        // The text is taken over as typed, with its outer spaces, since trimming during typing
        // would get in the way of a name with several words.
        QTest::keyClicks(tab->groupField(), " Spaced ");
        QCOMPARE(edit().job().group, std::optional<QString>(" Spaced "));
        tab->groupField()->selectAll();
        QTest::keyClick(tab->groupField(), Qt::Key_Backspace);
        QCOMPARE(edit().job().group, std::optional<QString>());
    }

    void noGroupMenuWithoutGroups() {
        // Neither job is given a group here, so the menu would have nothing to offer.
        GeneralTab* tab = generalOf([](SyncJob&) {});
        QVERIFY(!tab->groupMenu()->isVisibleTo(tab));
    }

    void trashNoteForRemoteSides() {
        // The only remote side belongs to a disabled pair, and the note is still expected: it goes
        // by the endpoints' types, whether or not the pair is enabled.
        GeneralTab* tab = generalOf([](SyncJob& job) {
            job.options.deletePolicy = DeletePolicy::trash;
            job.pairs[1].enabled = false;
            job.pairs[1].target.type = EndpointType::sftp;
            job.pairs[1].target.sftpHost = "nas";
        });
        QVERIFY(tab->optionsSection()->footer()->isVisibleTo(tab));
        QVERIFY(activateWindow());
        // Entry 0 is permanent deletion, as the next check confirms. The note concerns the trash,
        // so it has to go with this choice.
        ORDEL_CHOOSE(tab->deletePolicyPicker(), 0);
        QCOMPARE(edit().job().options.deletePolicy, DeletePolicy::permanent);
        QVERIFY(!tab->optionsSection()->footer()->isVisibleTo(tab));
    }

    void pairFilterScopes() {
        generalOf([](SyncJob& job) {
            job.syncMode = SyncMode::twoWay;
            // The empty entries check that only real patterns are counted. In a FilterSet the
            // includes come first, then the excludes.
            job.globalFilters.includes = {"docs", ""};
            job.pairs[0].pairFilters = FilterSet{{""}, {""}, {}};
            job.pairs[1].pairFilters = FilterSet{{"src"}, {" "}, {}};
        });
        JobDetailView* editor = fixture->window->jobEditor();
        editor->selectTab(JobDetailView::Tab::filters);
        FiltersTab* tab = editor->filtersTab();
        // The job row, the pairs' heading and one row per pair; empty patterns count for nothing.
        QCOMPARE(tab->scopeList()->count(), 4);
        // The first pair holds only empty strings, so its row has no count label at all. The
        // second holds "src" and a single space; the space is not empty and counts, which gives 2.
        QVERIFY(!tab->scopeList()->itemWidget(tab->scopeList()->item(2))->findChild<QLabel*>("filters.scopeCount"));
        QCOMPARE(tab->scopeList()->itemWidget(tab->scopeList()->item(3))->findChild<QLabel*>("filters.scopeCount")->text(),
                 QString("2"));

        // The pair replaces the job's includes: a warning that says how many.
        tab->setScope(edit().job().pairs.at(1).id);
        FilterEditor* includes = tab->editor(FilterList::includes);
        // The job stores "docs" and an empty string as includes, and the note counts 1.
        QCOMPARE(includes->note()->text(), QStringLiteral("Replace the job's 1 include pattern for this pair."));
        // The two-way note turns into a warning once a pattern is typed.
        FilterEditor* newest = tab->editor(FilterList::newestOnly);
        QCOMPARE(newest->note()->text(), localized("filters.newestOnly.twoWay"));
        QTest::keyClicks(newest->textEdit(), "*.psd");
        QCOMPARE(edit().job().pairs.at(1).pairFilters->newestOnly, QStringList{"*.psd"});

        // Lists holding only empty patterns go without a question.
        const int alerts = MessageBox::alertCount();
        tab->setScope(edit().job().pairs.at(0).id);
        ORDEL_CLICK(tab->removePairFiltersButton());
        QCOMPARE(edit().job().pairs.at(0).pairFilters, std::optional<FilterSet>());
        QCOMPARE(MessageBox::alertCount(), alerts);
        // With its lists gone, the pair offers the button for adding them again.
        QVERIFY(tab->addPairFiltersButton());

        // A scope naming no pair shows an empty detail; the job row recovers.
        tab->setScope(QUuid::createUuid());
        QVERIFY(!tab->editor(FilterList::excludes));
        QVERIFY(tab->scopeList()->selectedItems().isEmpty());
        // Selecting the row has to bring the scope back by itself; an empty scope() stands for the
        // job.
        tab->scopeList()->item(0)->setSelected(true);
        QCOMPARE(tab->scope(), std::optional<QUuid>());
        QVERIFY(tab->editor(FilterList::excludes));
    }

    void pairNotesCountTheJobsPatterns_data() {
        QTest::addColumn<QStringList>("jobPatterns");
        QTest::addColumn<QStringList>("pairIncludes");
        QTest::addColumn<QString>("excludesNote");
        QTest::addColumn<QString>("includesNote");
        // A pair's excludes add to the job's, so their note reads the same whatever the pair
        // holds. Its includes replace the job's, except that an empty list lets the job's apply,
        // so that note has two wordings.
        QTest::newRow("one of each, pair without includes")
            << QStringList{"docs"} << QStringList{} << "Used in addition to the job's 1 exclude pattern."
            << "Empty: the job's 1 include pattern applies.";
        QTest::newRow("one of each, pair with includes")
            << QStringList{"docs"} << QStringList{"src"} << "Used in addition to the job's 1 exclude pattern."
            << "Replace the job's 1 include pattern for this pair.";
        // Two patterns also check the plural: "2 exclude patterns" against "1 exclude pattern".
        QTest::newRow("two of each") << QStringList{"docs", "music"} << QStringList{"src"}
                                     << "Used in addition to the job's 2 exclude patterns."
                                     << "Replace the job's 2 include patterns for this pair.";
    }
    void pairNotesCountTheJobsPatterns() {
        QFETCH(QStringList, jobPatterns);
        QFETCH(QStringList, pairIncludes);
        generalOf([&](SyncJob& job) {
            job.globalFilters.includes = jobPatterns;
            job.globalFilters.excludes = jobPatterns;
            // The pair gets a filter set even when its includes are empty, because a pair without
            // one shows the button for adding lists.
            job.pairs[0].pairFilters = FilterSet{pairIncludes, {}, {}};
        });
        JobDetailView* editor = fixture->window->jobEditor();
        editor->selectTab(JobDetailView::Tab::filters);
        FiltersTab* tab = editor->filtersTab();
        QVERIFY(activateWindow());
        clickScope(tab, kFirstPairRow);
        QCOMPARE(tab->scope(), std::optional<QUuid>(edit().job().pairs.at(0).id));
        // QTEST takes the expected text from the named column of the current row, so the two note
        // columns need no QFETCH.
        QTEST(tab->editor(FilterList::excludes)->note()->text(), "excludesNote");
        QTEST(tab->editor(FilterList::includes)->note()->text(), "includesNote");
    }

    // In a tall window the two editors side by side take the height: no empty band between them
    // and the newest-only editor under them.
    void sideBySideEditorsTakeTheHeight() {
        FiltersTab* tab = filtersOfTwoPairJob();
        QVERIFY(tab);
        // The window is made much taller than wide, so the layout has spare height to hand out.
        fixture->window->resize(1000, 1300);
        FilterEditor* excludes = tab->editor(FilterList::excludes);
        FilterEditor* includes = tab->editor(FilterList::includes);
        FilterEditor* newestOnly = tab->editor(FilterList::newestOnly);
        // Positions are mapped to the tab, which makes them comparable even if the editors sit in
        // different parents.
        auto bottom = [tab](QWidget* editor) { return editor->mapTo(tab, QPoint(0, editor->height())).y(); };
        // Retried because the layout settles only after the resize. The gap must equal the normal
        // spacing exactly; spare height that went between the editors would make it larger.
        QTRY_COMPARE(newestOnly->mapTo(tab, QPoint()).y() - bottom(excludes), Theme::spacing(16));
        QCOMPARE(bottom(includes), bottom(excludes));
    }

    // The scope rows are drawn by widgets; assistive technologies read each row's title, and its
    // locations and pattern count as its description.
    void scopeRowsTellAssistiveTechnologiesWhatTheyShow() {
        FiltersTab* tab = filtersOfTwoPairJob();
        QVERIFY(tab);
        // One typed pattern gives the job's row a count of 1, which its description must then
        // tell.
        QTest::keyClicks(tab->editor(FilterList::excludes)->textEdit(), "*.bak");
        QListWidget* list = tab->scopeList();
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
        QVERIFY(view && view->tableInterface());
        // The list is read as a table with a single column, the way an assistive technology
        // reaches its rows.
        auto spoken = [view](int row, QAccessible::Text what) { return view->tableInterface()->cellAt(row, 0)->text(what); };
        const FolderPair& pair = edit().job().pairs.at(0);
        QCOMPARE(spoken(0, QAccessible::Name), localized("filters.job.title"));
        QCOMPARE(spoken(0, QAccessible::Description), localizedCount("filters.scope.count %lld", 1));
        QCOMPARE(spoken(1, QAccessible::Name), localized("pairs.title"));
        QCOMPARE(spoken(kFirstPairRow, QAccessible::Name), localized("pairs.item %lld", {1}));
        // This pair has no lists of its own, so its description is the two locations without a
        // count.
        QCOMPARE(spoken(kFirstPairRow, QAccessible::Description),
                 shortDisplayString(pair.source) + QStringLiteral(" → ") + shortDisplayString(pair.target));
    }

    // The notes under the editors are set again at every keystroke; they keep their colour.
    void notesKeepTheirColourWhilePatternsAreTyped() {
        FiltersTab* tab = filtersOfTwoPairJob();
        QVERIFY(tab);
        FilterEditor* excludes = tab->editor(FilterList::excludes);
        auto* note = excludes->findChild<QLabel*>(QStringLiteral("filterEditor.note"));
        QVERIFY(note && note->isVisible());
        const QColor secondary = Theme::foreground(Emphasis::secondary, excludes->palette());
        QCOMPARE(note->palette().color(QPalette::WindowText), secondary);
        // Five keys set the note's text five times, and the same label is looked at before and
        // after them.
        QTest::keyClicks(tab->editor(FilterList::excludes)->textEdit(), "*.bak");
        QCOMPARE(note->palette().color(QPalette::WindowText), secondary);
    }

    void filterDetailHoldsOnlyTheScopeShown() {
        FiltersTab* tab = filtersOfTwoPairJob();
        QVERIFY(tab);
        QWidget* detail = tab->findChild<QWidget*>("filters.detail");
        const QStringList jobDetail{"filters.jobTitle", "filters.presets"};
        const QStringList pairWithoutLists{"filters.addPair", "filters.pairHeader"};
        const QStringList pairWithLists{"filters.pairHeader", "filters.presets", "filters.removePair"};
        // An action and what the detail must hold right after it.
        struct Step {
            const char* what;
            std::function<void()> act;
            QStringList holdings;
            QString header; // the pair named in the detail's header, empty for the job
            bool focusInDetail = false; // a button of the detail was pressed: focus stays there
        };
        // The steps run in this order on one window and build on each other: the lists can be
        // removed only after they were added, and they are added again so that pair 2 still has
        // them at the end.
        const Step steps[] = {
            {"the job at first", [] {}, jobDetail, {}},
            {"pair 2", [&] { clickScope(tab, kFirstPairRow + 1); }, pairWithoutLists, "Pair 2"},
            {"add its lists", [&] { ORDEL_CLICK(tab->addPairFiltersButton()); }, pairWithLists,
             "Pair 2", true},
            {"remove them", [&] { ORDEL_CLICK(tab->removePairFiltersButton()); },
             pairWithoutLists, "Pair 2", true},
            {"add again", [&] { ORDEL_CLICK(tab->addPairFiltersButton()); }, pairWithLists,
             "Pair 2", true},
            {"pair 1", [&] { clickScope(tab, kFirstPairRow); }, pairWithoutLists, "Pair 1"},
            {"back to the job", [&] { clickScope(tab, 0); }, jobDetail, {}},
        };
        for (const Step& step : steps) {
            step.act();
            // Hidden widgets are found too, so those of the previous scope must really have left
            // the detail and not just be out of sight.
            QVERIFY2(detailHoldings(tab) == step.holdings,
                     qPrintable(QStringLiteral("after %1: %2").arg(step.what, detailHoldings(tab).join(u','))));
            if (!step.header.isEmpty())
                QVERIFY2(detail->findChild<QLabel*>("filters.pairHeader")->text().contains(step.header), step.what);
            // The pressed button disappears with the change, as "add" gives way to "remove", so
            // the focus has to pass to another widget inside the detail.
            if (step.focusInDetail)
                QVERIFY2(detail->isAncestorOf(QApplication::focusWidget()), step.what);
        }
        // Pair 2 was left with lists by the last "add again". Pair 1 was only looked at, and that
        // must not create any.
        QVERIFY(edit().job().pairs.at(1).pairFilters.has_value());
        QVERIFY(!edit().job().pairs.at(0).pairFilters.has_value());
    }

    // The chosen scope's row is drawn in the highlighted-text colours, also once its count
    // changes and the row is built anew; the other rows keep the list's colours.
    void theChosenScopeRowTakesTheHighlightColours() {
        FiltersTab* tab = filtersOfTwoPairJob();
        QVERIFY(tab);
        QListWidget* list = tab->scopeList();
        const QPalette palette = list->palette();
        const QColor highlightedText = palette.color(QPalette::HighlightedText);
        // Finds the label anew at each call; a pointer kept from before would be stale once the
        // row has been rebuilt.
        auto colourOf = [list](int row, const char* name) {
            return list->itemWidget(list->item(row))->findChild<QLabel*>(name)->palette().color(QPalette::WindowText);
        };
        const int chosen = kFirstPairRow + 1;
        clickScope(tab, chosen);
        QCOMPARE(colourOf(chosen, "filters.scopeTitle"), highlightedText);
        // The locations are drawn weaker than the title, so their colour is expected between the
        // text and its background in lightness, not at a fixed value.
        QVERIFY(isBetweenInLightness(colourOf(chosen, "filters.scopeLocations"), highlightedText,
                                     palette.color(QPalette::Highlight)));
        QCOMPARE(colourOf(kFirstPairRow, "filters.scopeTitle"), palette.color(QPalette::Text));

        ORDEL_CLICK(tab->addPairFiltersButton());
        // The pair's first pattern makes the count label appear, which forces the row to be
        // rebuilt while it is chosen.
        QTest::keyClicks(tab->editor(FilterList::excludes)->textEdit(), "*.tmp");
        QVERIFY(isBetweenInLightness(colourOf(chosen, "filters.scopeCount"), highlightedText,
                                     palette.color(QPalette::Highlight)));
        QCOMPARE(colourOf(chosen, "filters.scopeTitle"), highlightedText);
    }

    void arrowKeysWalkTheScopes_data() {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("pair"); // index of the pair chosen at the end, -1 for the job
        // The pairs' heading in row 1 cannot be a stop: one Down from row 0 must land on row 2,
        // the first pair. In the other direction, Up from the first pair goes straight to the job.
        QTest::newRow("down from the job") << 0 << QList<int>{Qt::Key_Down} << 0;
        QTest::newRow("down from pair 1") << kFirstPairRow << QList<int>{Qt::Key_Down} << 1;
        QTest::newRow("down twice from the job") << 0 << QList<int>{Qt::Key_Down, Qt::Key_Down} << 1;
        QTest::newRow("up from pair 2") << kFirstPairRow + 1 << QList<int>{Qt::Key_Up} << 0;
        QTest::newRow("up from pair 1") << kFirstPairRow << QList<int>{Qt::Key_Up} << -1;
        QTest::newRow("down and up again")
            << 0 << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up} << -1;
    }
    void arrowKeysWalkTheScopes() {
        QFETCH(int, startRow);
        QFETCH(QList<int>, keys);
        QFETCH(int, pair);
        FiltersTab* tab = filtersOfTwoPairJob();
        QVERIFY(tab);
        // The click sets the starting scope and also gives the list the keyboard focus that the
        // arrow keys need.
        clickScope(tab, startRow);
        QTRY_VERIFY(tab->scopeList()->hasFocus());
        for (int key : keys)
            QTest::keyClick(tab->scopeList(), Qt::Key(key));
        const std::optional<QUuid> expected =
            pair < 0 ? std::nullopt : std::optional<QUuid>(edit().job().pairs.at(pair).id);
        QCOMPARE(tab->scope(), expected);
        // The scope and the list's current row must agree: index 1 means row 2 + 1 = 3, and the
        // job means row 0.
        QCOMPARE(tab->scopeList()->currentRow(), pair < 0 ? 0 : kFirstPairRow + pair);
    }

    // Filling a pattern box is the program's doing: Undo right after it changes neither the box
    // nor the list, and leaves the job unedited; what the user types after it is undone as typed.
    void fillingAPatternBoxIsNoUndoStep_data() {
        QTest::addColumn<Fill>("fill");
        QTest::newRow("a new job's first fill") << Fill::newJob;
        QTest::newRow("after a scope change") << Fill::scopeChange;
        QTest::newRow("after Revert") << Fill::revert;
        QTest::newRow("in the compare window's filters panel") << Fill::comparePanel;
    }
    void fillingAPatternBoxIsNoUndoStep() {
        QFETCH(Fill, fill);
        const FilledBox filled = filledBox(fill);
        QVERIFY(filled.box);
        const QStringList before = filled.list();
        // Undoing the fill would show as a change only if there was text to lose, so an empty list
        // would let the test pass without proving anything. A new job therefore has to start with
        // exclude patterns.
        QVERIFY(!before.isEmpty());
        QCOMPARE(filled.box->patternText(), textFromPatterns(before));
        ORDEL_AS_USER(waitUntilClickable(filled.box->viewport()));
        ORDEL_CLICK(filled.box->viewport());
        QTRY_VERIFY(filled.box->hasFocus());
        // Nothing has been typed since the fill, so this Undo must find no step to take back.
        ORDEL_TYPE_INTO(filled.window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(filled.list(), before);
        QCOMPARE(filled.box->patternText(), textFromPatterns(before));
        // The compare panel works on its own copy, so the editor's dirty state says nothing about
        // that case.
        if (fill != Fill::comparePanel)
            QVERIFY(!edit().isDirty());
        // The user's own typing stays one step of Undo.
        QTest::keyClick(filled.box, Qt::Key_End, Qt::ControlModifier);
        // The cursor stands at the end of the text, so the key extends the last pattern: "cache/"
        // becomes "cache/x".
        QTest::keyClicks(filled.box, "x");
        QCOMPARE(filled.list().constLast(), before.constLast() + "x");
        ORDEL_TYPE_INTO(filled.window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(filled.list(), before);
        // This window is held by the shared manager and not by the fixture, so it is closed here
        // instead of being left open for the next test.
        if (fill == Fill::comparePanel)
            CompareWindowManager::shared().close(fixture->window->jobEditor()->jobId());
    }

    void filterEditorSortsAndKeepsPastedText() {
        FilterEditor editor("Exclude", false);
        QStringList edited;
        // Keeps only the latest list sent, so each check below sees the result of the step just
        // before it.
        connect(&editor, &FilterEditor::patternsEdited, this, [&](const QStringList& patterns) { edited = patterns; });
        editor.setPatterns({});
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(editor.sortButton()->isHidden());
        // Windows line ends must separate patterns without leaving a carriage return in them. The
        // no-break space must survive, although Qt's text documents turn it into an ordinary space
        // in toPlainText().
        QGuiApplication::clipboard()->setText(QString::fromUtf8("/dist\r\n*.log\r\nnode\u00a0modules"));
        editor.textEdit()->paste();
        QCOMPARE(edited, (QStringList{"/dist", "*.log", QString::fromUtf8("node\u00a0modules")}));
        QVERIFY(!editor.sortButton()->isHidden());
        ORDEL_CLICK(editor.sortButton());
        // Not plain character order, which would put "/dist" before "node": the pattern with a
        // leading slash comes last.
        QCOMPARE(edited, (QStringList{"*.log", QString::fromUtf8("node\u00a0modules"), "/dist"}));
        QCOMPARE(editor.textEdit()->patternText(), QString::fromUtf8("*.log\nnode\u00a0modules\n/dist"));
        // The sort is one step of the box's undo.
        editor.textEdit()->undo();
        // The pasted order is back after a single undo, and the editor reported it through
        // patternsEdited like any other change.
        QCOMPARE(edited.first(), QString("/dist"));
    }
};

ORDEL_TEST_MAIN(TestEditorTabs)
#include "TestEditorTabs.moc"

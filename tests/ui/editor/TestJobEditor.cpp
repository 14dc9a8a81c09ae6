/*
 * Drives the job editor with key presses and clicks and checks where an edit ends up: in the
 * editor's own edit state, in the unsaved edit published on the application state, and in the jobs
 * on disk. The tests share one fixture pointer, rebuilt around them, whose window opens on two
 * jobs with two pairs each. A typical test opens the editor by job index, selects a tab, changes a
 * control, saves and then reads the stored jobs back. Answers to alerts and folder pickers have to
 * be queued before the click or key that brings them up.
 */
#include "TestMain.h"
#include "EditorFixture.h"

#include "app/JobEditState.h"
#include "kit/ElidedLabel.h"
#include "kit/FilePickers.h"
#include "kit/FormLayout.h"
#include "kit/MessageBox.h"
#include "kit/NumberStepperField.h"
#include "kit/SegmentedControl.h"
#include "ui/compare/CompareWindowManager.h"
#include "ui/editor/EndpointField.h"
#include "model/Texts.h"
#include "kit/FilterEditor.h"
#include "ui/editor/FiltersTab.h"
#include "ui/editor/GeneralTab.h"
#include "ui/editor/PairsTab.h"
#include "ui/editor/SummaryTab.h"
#include "ui/main/JobCard.h"
#include "ui/main/MainAlerts.h"
#include "ui/main/QuitController.h"
#include "kit/testing/ActionTesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTabBar>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

using namespace ordel;
using namespace ordel::test;

namespace {

/// The number a General-tab stepper (by object name) edits in `job`.
double numberOf(const SyncJob& job, const QString& stepper) {
    // The retry count and threads are widened to double so that one data column can hold the
    // expected value for all the steppers.
    if (stepper == QLatin1String("general.retry"))
        return double(job.options.retryCount);
    if (stepper == QLatin1String("general.timeout"))
        return job.options.operationTimeout;
    // A thread stepper carries its host after the colon, so "general.threads:local" looks up
    // "local". A host without an entry gives -1, which matches none of the expected numbers, so an
    // edit that was not recorded cannot pass.
    return double(job.options.hostThreads.value(stepper.section(u':', 1), -1));
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so no row sees
// the edits, files or selection of the one before it.
class TestJobEditor : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fixture;

    // The order matters: the tests take index 0 as Photos and index 1 as Music. `home` must be the
    // home of the window under test, as the jobs' folders are placed by it.
    QList<SyncJob> twoJobs(const TestHome& home) { return {twoPairJob(home, "Photos"), twoPairJob(home, "Music")}; }

private slots:
    // The fixture starts with no jobs because its home exists only once it is constructed, and the
    // jobs need that home for their paths.
    void init() {
        TestHome home;
        fixture = std::make_unique<MainWindowFixture>(QList<SyncJob>{});
        // The fixture's HOME holds the job folders, so write the jobs there and open again.
        OrdelConfig config;
        config.jobs = twoJobs(fixture->home);
        // The file must be in place before open(), which is what brings the two jobs into the
        // window.
        writeFile(fixture->configPath(), writeJson(config.toJson()));
        fixture->open();
    }
    // Qt Test runs this after a failed test too, so a check that returns early still leaves
    // nothing for the next init().
    void cleanup() { fixture.reset(); }

    // A fresh editor must be clean. One typed letter has to show in the edit state, the published
    // edit, the subtitle and the window title together, and taking it back has to clear the edit
    // again.
    void newEditorIsCleanAndFollowsTypingAndUndo() {
        JobDetailView* editor = openEditor(*fixture, 0);
        QVERIFY(editor);
        QVERIFY(!findAction(editor, "editor.save")->isEnabled());
        QVERIFY(!findAction(editor, "editor.revert")->isEnabled());
        QVERIFY(!editor->subtitle().contains("Edited"));
        QCOMPARE(editor->subtitle(), QString("Mirror · 2 pairs"));

        editor->selectTab(JobDetailView::Tab::general);
        QLineEdit* name = editor->generalTab()->nameField();
        name->setFocus();
        // Puts the caret at the end with nothing selected, so the "X" is appended and gives
        // "PhotosX" instead of replacing the name.
        name->end(false);
        QTest::keyClicks(name, "X");
        QVERIFY(editor->editState().isDirty());
        QCOMPARE(fixture->state->unsavedEdit()->name, QString("PhotosX"));
        QVERIFY(editor->subtitle().endsWith(" · Edited"));
        QCOMPARE(fixture->window->windowTitle(), QString("PhotosX"));
        // Being dirty means differing from the saved job, not having been typed in: with the text
        // back at "Photos" the edit is gone and is no longer published.
        QTest::keyClick(name, Qt::Key_Backspace);
        QVERIFY(!editor->editState().isDirty());
        QVERIFY(!fixture->state->unsavedEdit());
        QVERIFY(!findAction(editor, "editor.save")->isEnabled());
    }

    // Showing a tab fills its controls from the job, and that filling must not come back as an
    // edit.
    void openingWritesNothing() {
        JobDetailView* editor = openEditor(*fixture, 0);
        for (JobDetailView::Tab tab : {JobDetailView::Tab::general, JobDetailView::Tab::filters, JobDetailView::Tab::pairs})
            editor->selectTab(tab);
        QVERIFY(!editor->editState().isDirty());
        // The thread steppers show a number for hosts that have no entry. Merely showing it must
        // not add one, or the job would differ from its saved copy.
        QVERIFY(editor->editState().job().options.hostThreads.isEmpty());
        QVERIFY(!fixture->state->unsavedEdit());
    }

    void nameAndModeLandInConfigOnSave() {
        JobDetailView* editor = openEditor(*fixture, 0);
        editor->selectTab(JobDetailView::Tab::general);
        QLineEdit* name = editor->generalTab()->nameField();
        name->selectAll();
        QTest::keyClicks(name, "Holidays");
        // Segments count from 0, so this is the third one, which the next check expects to be
        // two-way.
        ORDEL_CLICK(editor->generalTab()->modePicker()->segment(2));
        QCOMPARE(editor->editState().job().syncMode, SyncMode::twoWay);
        QVERIFY(editor->generalTab()->syncSection()->footer()->text().startsWith("Carries changes"));
        // The shortcut goes to the window, not to the name field. The edit state is clean as soon
        // as it returns, while the file is polled because the write may land later.
        ORDEL_TYPE_INTO(fixture->window.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!editor->editState().isDirty());
        QVERIFY(!fixture->state->unsavedEdit());
        QTRY_COMPARE(fixture->storedJobs().at(0).name, QString("Holidays"));
        const SyncJob stored = fixture->storedJobs().at(0);
        QCOMPARE(stored.syncMode, SyncMode::twoWay);
        // The run stored before the edit stays with the job.
        QVERIFY(stored.lastResult.has_value());
        // The editor has no control for the last result, so a save that rebuilt the job from its
        // controls alone would lose this count.
        QCOMPARE(stored.lastResult->filesCopied, qint64(4));
    }

    // Return has two meanings: in the notes it starts a new line, and in the one-line name field
    // it saves the job.
    void returnSavesWhileDirtyAndNeverLeavesNotes() {
        JobDetailView* editor = openEditor(*fixture, 0);
        editor->selectTab(JobDetailView::Tab::general);
        QWidget* notes = reinterpret_cast<QWidget*>(editor->generalTab()->notesField());
        notes->setFocus();
        QTest::keyClicks(notes, "one");
        QTest::keyClick(notes, Qt::Key_Return);
        QTest::keyClicks(notes, "two");
        // The line break is part of the notes, and the job is still dirty afterwards, so this
        // Return did not save.
        QCOMPARE(editor->editState().job().notes, std::optional<QString>("one\ntwo"));
        QVERIFY(editor->editState().isDirty());
        QLineEdit* name = editor->generalTab()->nameField();
        name->setFocus();
        // The name itself is untouched here. The save is for the whole job, so the notes typed
        // earlier are what reaches the disk.
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(!editor->editState().isDirty());
        QTRY_COMPARE(fixture->storedJobs().at(0).notes, std::optional<QString>("one\ntwo"));
    }

    // The rows differ in the stepper, whose name also tells numberOf() which value to read, and in
    // whether the job is already dirty when the number is typed.
    void typedNumberIsAnEditAtOnce_data() {
        QTest::addColumn<QString>("stepper");
        QTest::addColumn<bool>("renameFirst");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected");
        QTest::newRow("retries") << "general.retry" << false << "3" << 3.0;
        // Here the rename has made the job dirty already, so the dirty check proves nothing about
        // the number. Only comparing the published value shows that it was taken in.
        QTest::newRow("retries in a job already edited") << "general.retry" << true << "3" << 3.0;
        QTest::newRow("timeout") << "general.timeout" << false << "90" << 90.0;
        QTest::newRow("threads of a host") << "general.threads:local" << false << "4" << 4.0;
    }
    // A number counts as an edit while its box still has the focus. Quitting or saving from inside
    // the box must therefore see it without the focus first moving elsewhere.
    void typedNumberIsAnEditAtOnce() {
        QFETCH(QString, stepper);
        QFETCH(bool, renameFirst);
        QFETCH(QString, typed);
        QFETCH(double, expected);
        fixture->window->activateWindow();
        // hasFocus() is true only in an active window, so the focus check further down depends on
        // this wait.
        QVERIFY(QTest::qWaitForWindowActive(fixture->window.get()));
        JobDetailView* editor = openEditor(*fixture, 0);
        editor->selectTab(JobDetailView::Tab::general);
        if (renameFirst) {
            QLineEdit* name = editor->generalTab()->nameField();
            ORDEL_CLICK(name);
            QTest::keyClick(name, Qt::Key_End);
            QTest::keyClicks(name, "!");
        }
        ORDEL_FIND(NumberStepperField, field, editor->generalTab(), stepper);
        QLineEdit* box = field->field();
        // The stepper may lie below the visible part of the tab, and the click needs the box on
        // screen.
        ORDEL_WHEEL_INTO_VIEW(box);
        ORDEL_CLICK(box);
        // Selects the number already shown, so the typed digits replace it. Without this, "3"
        // would be added to the old digits and give another value.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, typed);
        QVERIFY(box->hasFocus()); // the edit has not ended
        QVERIFY(editor->editState().isDirty());
        QVERIFY(findAction(editor, "editor.save")->isEnabled());
        QCOMPARE(numberOf(fixture->state->unsavedEdit().value(), stepper), expected);

        // Ctrl+Q asks about the typed number; Cancel keeps the program and the edit.
        QuitController quit(*fixture->state, fixture->window->alerts());
        // The controller is the context object of the connection, so the connection ends with it
        // when the test returns, before the window is destroyed.
        connect(fixture->window.get(), &MainWindow::quitRequested, &quit, [&quit] { quit.requestQuit(); });
        QSignalSpy quitNow(&quit, &QuitController::quitNow);
        // The count is compared as a difference, because alerts from earlier tests in the same
        // process may already be included in it.
        const int alerts = MessageBox::alertCount();
        // Must come before the key press: the alert is answered from this queued value, with no
        // one there to click it.
        MessageBox::answerNext(unsavedCancel);
        QTest::keyClick(box, Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE(MessageBox::alertCount(), alerts + 1);
        QCOMPARE(MessageBox::lastAlert()->title, unsavedEditAlert(editor->editState().job().name).title);
        QCOMPARE(quitNow.count(), 0);

        // Ctrl+S from the field stores the number as it stands there.
        QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!editor->editState().isDirty());
        QTRY_COMPARE(numberOf(fixture->storedJobs().at(0), stepper), expected);
        // In the renamed row one save carries both edits, so the stored name is "Photos!". In the
        // others the number must not have disturbed it.
        QCOMPARE(fixture->storedJobs().at(0).name, QString(renameFirst ? "Photos!" : "Photos"));
    }

    // The answers are button positions: 0 saves, 1 discards and 2 cancels. Saving and discarding
    // both move on to the other job, and they differ only in the name left on disk.
    void switchingJobsAsksAboutUnsavedEdits_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<bool>("movedOn");
        QTest::newRow("save") << 0 << "Photos 2" << true;
        QTest::newRow("discard") << 1 << "Photos" << true;
        QTest::newRow("cancel") << 2 << "Photos" << false;
    }
    void switchingJobsAsksAboutUnsavedEdits() {
        QFETCH(int, answer);
        QFETCH(QString, storedName);
        QFETCH(bool, movedOn);
        JobDetailView* editor = openEditor(*fixture, 0);
        editor->selectTab(JobDetailView::Tab::general);
        QLineEdit* name = editor->generalTab()->nameField();
        name->end(false);
        QTest::keyClicks(name, " 2");
        // The ids are taken before the switch, since the selection is compared by id and not by
        // position.
        const QUuid photos = fixture->state->config().jobs.at(0).id;
        const QUuid music = fixture->state->config().jobs.at(1).id;
        const int alertsBefore = MessageBox::alertCount();
        MessageBox::answerNext(answer);
        // The selection is changed on the state and not by a click, so the question about unsaved
        // edits has to come up whatever asks for the switch.
        fixture->state->selectJob(music);
        QTRY_COMPARE(MessageBox::alertCount(), alertsBefore + 1);
        // After a cancel the selection has to be Photos, although Music was asked for.
        QTRY_COMPARE(fixture->state->selectedJobId(), std::optional<QUuid>(movedOn ? music : photos));
        QTRY_COMPARE(fixture->storedJobs().at(0).name, storedName);
        if (movedOn) {
            // The editor is fetched again from the window, because `editor` belongs to the job
            // that was left and may no longer be the one shown.
            QTRY_COMPARE(fixture->window->jobEditor()->jobId(), music);
            QVERIFY(!fixture->state->unsavedEdit());
        } else {
            // The editor keeps its copy, still published.
            QCOMPARE(fixture->window->jobEditor(), editor);
            QCOMPARE(editor->editState().job().name, QString("Photos 2"));
            QCOMPARE(fixture->state->unsavedEdit()->name, QString("Photos 2"));
        }
    }

    // Adds a third pair, removes the middle one and gives the added pair a folder. This shows that
    // titles follow position while deletion and saving go by id.
    void addAndRemovePairs() {
        JobDetailView* editor = openEditor(*fixture, 0);
        editor->selectTab(JobDetailView::Tab::pairs);
        PairsTab* pairs = editor->pairsTab();
        QCOMPARE(pairs->sections().size(), 2);
        ORDEL_CLICK(pairs->addButton());
        QCOMPARE(pairs->sections().size(), 3);
        // Titles are counted from 1 by position. Once the second pair is deleted, this same pair
        // is called "Pair 2".
        QCOMPARE(pairs->sections().last()->title()->text(), QString("Pair 3"));
        QVERIFY(!pairs->sections().last()->deleteButton()->isHidden());
        QVERIFY(editor->editState().isDirty());

        // Cancel keeps the pair; Delete removes the one asked about.
        const QUuid second = pairs->sections().at(1)->pairId();
        MessageBox::answerNext(0);
        ORDEL_CLICK(pairs->sections().at(1)->deleteButton());
        // Waiting for the pending deletion to clear shows that the alert has been answered.
        // Without it the count of 3 would hold merely because nothing had happened yet.
        QTRY_VERIFY(!pairs->pairToDelete());
        QCOMPARE(pairs->sections().size(), 3);
        MessageBox::answerNext(1);
        ORDEL_CLICK(pairs->sections().at(1)->deleteButton());
        QTRY_COMPARE(pairs->sections().size(), 2);
        // The count alone would also be right if the wrong pair had gone. Neither remaining pair
        // may have the id that was asked about.
        QVERIFY(editor->editState().job().pairs.at(0).id != second && editor->editState().job().pairs.at(1).id != second);
        QCOMPARE(pairs->sections().at(1)->title()->text(), QString("Pair 2"));

        // The new pair gets a folder through Browse, then the job is saved.
        const QString folder = fixture->home.file("picked");
        QDir().mkpath(folder);
        setFolderChooserForTesting([folder] { return std::optional<QString>(folder); });
        ORDEL_CLICK(pairs->sections().at(1)->sourceField()->browseButton());
        setFolderChooserForTesting({});
        QCOMPARE(editor->editState().job().pairs.at(1).source.path, folder);
        ORDEL_TYPE_INTO(fixture->window.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(fixture->storedJobs().at(0).pairs.at(1).source.path, folder);
        QCOMPARE(fixture->storedJobs().at(0).pairs.size(), 2);
        // Editing the second pair must leave the identity of the first alone, both on disk and in
        // the state.
        QCOMPARE(fixture->storedJobs().at(0).pairs.at(0).id, fixture->state->config().jobs.at(0).pairs.at(0).id);
    }

    // A swap exchanges source and target, so doing it twice gives the saved pair back and the job
    // is clean. The second half deletes down to one pair.
    void lonePairCannotBeDeletedAndSwapsTwiceClean() {
        JobDetailView* editor = openEditor(*fixture, 0);
        editor->selectTab(JobDetailView::Tab::pairs);
        PairSection* first = editor->pairsTab()->sections().at(0);
        ORDEL_CLICK(first->swapButton());
        QVERIFY(editor->editState().isDirty());
        QCOMPARE(first->sourceField()->pathField()->text(), fixture->home.file("Photos/b"));
        ORDEL_CLICK(first->swapButton());
        QVERIFY(!editor->editState().isDirty());
        ORDEL_CLICK(first->enabledSwitch());
        QVERIFY(!editor->editState().job().pairs.at(0).enabled);
        QCOMPARE(first->enabledSwitch()->toolTip(), localized("pairs.disabled"));
        // Revert has to put back the switch, which was the only difference from the saved job at
        // this point.
        ORDEL_CLICK(toolbarButtonFor(findAction(editor, "editor.revert")));
        QVERIFY(editor->editState().job().pairs.at(0).enabled);

        // In this alert 1 confirms the deletion and 0 would keep the pair.
        MessageBox::answerNext(1);
        ORDEL_CLICK(editor->pairsTab()->sections().at(1)->deleteButton());
        QTRY_COMPARE(editor->pairsTab()->sections().size(), 1);
        // With one pair left its delete button is hidden, so the tab cannot bring a job down to no
        // pairs.
        QVERIFY(editor->pairsTab()->sections().at(0)->deleteButton()->isHidden());
    }

    // Goes from local to SFTP and back. The endpoint must come back equal as a whole, so the type
    // change may not clear fields that the new type has no use for.
    void typeChangeKeepsTheOtherFields() {
        JobDetailView* editor = openEditor(*fixture, 0);
        editor->selectTab(JobDetailView::Tab::pairs);
        EndpointField* target = editor->pairsTab()->sections().at(0)->targetField();
        const Endpoint before = target->endpoint();
        // The items are found by the type stored as their data, so the test does not depend on
        // their order in the picker.
        const int sftp = target->typePicker()->findData(int(EndpointType::sftp));
        target->typePicker()->setCurrentIndex(sftp);
        QVERIFY(!editor->editState().isDirty()); // filling is not choosing
        // The picker was just set to this index by code, so the choice has to register even though
        // the index stays the same.
        ORDEL_CHOOSE(target->typePicker(), sftp);
        QCOMPARE(editor->editState().job().pairs.at(0).target.type, EndpointType::sftp);
        QCOMPARE(editor->editState().job().pairs.at(0).target.path, before.path);
        QCOMPARE(target->summary()->fullText(), localized("endpoint.sftp.configure"));
        const int local = target->typePicker()->findData(int(EndpointType::local));
        ORDEL_CHOOSE(target->typePicker(), local);
        // The comparison covers the whole endpoint, not just its type and path, and equality is
        // also what makes the job clean again.
        QCOMPARE(editor->editState().job().pairs.at(0).target, before);
        QVERIFY(!editor->editState().isDirty());
    }

    // A stored SMB side has no entry of its own in the type picker. Opening such a job must show
    // that without turning it into another type.
    void storedSmbSideStaysSmb() {
        SyncJob job = fixture->state->config().jobs.at(1);
        job.pairs[0].source.type = EndpointType::smb;
        job.pairs[0].source.smbServer = "nas";
        fixture->state->updateJob(job);
        JobDetailView* editor = openEditor(*fixture, 1);
        editor->selectTab(JobDetailView::Tab::pairs);
        EndpointField* source = editor->pairsTab()->sections().at(0)->sourceField();
        // An index of -1 means that no item is chosen. Falling back to the first item would show a
        // type the pair does not have.
        QCOMPARE(source->typePicker()->currentIndex(), -1);
        QVERIFY(!source->pathField()->isHidden());
        QVERIFY(!editor->editState().isDirty());
    }

    // Each line of the box is one pattern. They must reach the disk exactly as typed and in order,
    // with a preset's patterns added after them.
    void filtersLandInConfigOnSave() {
        JobDetailView* editor = openEditor(*fixture, 0);
        editor->selectTab(JobDetailView::Tab::filters);
        FilterEditor* excludes = editor->filtersTab()->editor(FilterList::excludes);
        QVERIFY(excludes);
        PatternTextEdit* box = excludes->textEdit();
        box->setFocus();
        QTest::keyClicks(box, "*.tmp");
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, QString::fromUtf8("a\u00a0b"));
        // Qt's toPlainText() turns a non-breaking space into an ordinary one, so the pattern has
        // to be read in a way that keeps the character, or it would match other files.
        QCOMPARE(editor->editState().job().globalFilters.excludes, (QStringList{"*.tmp", QString::fromUtf8("a\u00a0b")}));
        QVERIFY(!excludes->sortButton()->isHidden());
        // A preset added from the menu shows in the box with the caret where it was.
        box->moveCursor(QTextCursor::Start);
        ORDEL_CHOOSE_FROM_BUTTON(editor->filtersTab()->findChild<QToolButton*>("filters.presets"),
                                 QStringList{localized("filters.preset.media")});
        // Two patterns were typed, so the preset brings five: 2 + 5 = 7.
        QCOMPARE(editor->editState().job().globalFilters.excludes.size(), 7);
        QCOMPARE(box->textCursor().position(), 0);
        // Setting the text anew with setPlainText() would clear the undo history and move the
        // caret. Adding a preset must do neither.
        QVERIFY(box->document()->isUndoAvailable());
        ORDEL_TYPE_INTO(fixture->window.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(fixture->storedJobs().at(0).globalFilters.excludes.size(), 7);
        QCOMPARE(fixture->storedJobs().at(0).globalFilters.excludes.at(1), QString::fromUtf8("a\u00a0b"));
    }

    // Follows one pair's own filters from its button on the Pairs tab, through adding and counting
    // them, to their removal. The other pair must stay without any throughout.
    void pairFiltersFromThePairsTab() {
        JobDetailView* editor = openEditor(*fixture, 0);
        editor->selectTab(JobDetailView::Tab::pairs);
        PairSection* section = editor->pairsTab()->sections().at(1);
        const QUuid second = section->pairId();
        // Where the header's buttons are, in the section: the count's coming moves none of them.
        auto buttonPlaces = [section] {
            // Positions are mapped into the section's coordinates, so scrolling the tab between
            // the two measurements does not change them.
            QList<QRect> places;
            for (const QWidget* button : {section->swapButton(), section->filtersButton(), section->deleteButton()})
                places << QRect(button->mapTo(section, QPoint(0, 0)), button->size());
            return places;
        };
        // The places mean something only once the section is shown and laid out, so the first
        // measurement waits for that.
        QTRY_VERIFY(section->deleteButton()->isVisible());
        const QList<QRect> withoutCount = buttonPlaces();
        ORDEL_CLICK(section->filtersButton());
        QCOMPARE(editor->currentTab(), JobDetailView::Tab::filters);
        QCOMPARE(editor->filtersTab()->scope(), std::optional<QUuid>(second));
        QVERIFY(editor->filtersTab()->addPairFiltersButton());
        ORDEL_CLICK(editor->filtersTab()->addPairFiltersButton());
        // Adding filters gives the pair an empty set, which is not the same as having none: the
        // first is a value, the second an empty optional.
        QCOMPARE(editor->editState().job().pairs.at(1).pairFilters, std::optional<FilterSet>(FilterSet{}));
        FilterEditor* includes = editor->filtersTab()->editor(FilterList::includes);
        QVERIFY(includes);
        QTest::keyClicks(includes->textEdit(), "docs");
        QCOMPARE(editor->editState().job().pairs.at(1).pairFilters->includes, QStringList{"docs"});
        QCOMPARE(editor->editState().job().pairs.at(0).pairFilters, std::optional<FilterSet>());
        // The pair's own pattern shows as its count on the Pairs tab.
        editor->selectTab(JobDetailView::Tab::pairs);
        QCOMPARE(section->filtersButton()->text(), QString("1"));
        QTRY_VERIFY(section->filtersButton()->isVisible());
        QCOMPARE(buttonPlaces(), withoutCount);
        // Back on the Filters tab by the picker: the job's filters.
        editor->selectTab(JobDetailView::Tab::filters);
        // The pair's button opens the tab on that pair, while selecting the tab itself goes back
        // to the job's filters, for which the scope is empty.
        QCOMPARE(editor->filtersTab()->scope(), std::optional<QUuid>());
        // Removing patterns asks first.
        editor->filtersTab()->setScope(second);
        MessageBox::answerNext(1);
        ORDEL_CLICK(editor->filtersTab()->removePairFiltersButton());
        // Removal has to leave no set at all. An empty FilterSet would not compare equal to the
        // empty optional.
        QTRY_COMPARE(editor->editState().job().pairs.at(1).pairFilters, std::optional<FilterSet>());
    }

    // The summary follows the saved job and not the edit: its title stays "Photos" while the name
    // field is being typed in, and changes only with the save.
    void summaryShowsTheSavedJob() {
        JobDetailView* editor = openEditor(*fixture, 0);
        SummaryTab* summary = editor->summaryTab();
        ORDEL_FIND(QLabel, title, summary, "summary.title");
        QCOMPARE(title->text(), QString("Photos"));
        QCOMPARE(summary->findChildren<QWidget*>("summary.pair").size(), 2);
        QVERIFY(!summary->findChild<QLabel*>("summary.neverRun"));
        QVERIFY(!summary->findChild<QLabel*>("summary.errors"));
        editor->selectTab(JobDetailView::Tab::general);
        QTest::keyClicks(editor->generalTab()->nameField(), "!");
        // The label is looked up again instead of going through `title`, so the check also holds
        // if the tab has built its labels anew.
        QCOMPARE(summary->findChild<QLabel*>("summary.title")->text(), QString("Photos"));
        ORDEL_TYPE_INTO(fixture->window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(summary->findChild<QLabel*>("summary.title")->text(), QString("Photos!"));
        editor->selectTab(JobDetailView::Tab::summary);
        ORDEL_CLICK(summary->editPairsButton());
        QCOMPARE(editor->currentTab(), JobDetailView::Tab::pairs);
    }

    // A change to the stored job flows into an editor without edits. Once there are edits, the
    // editor keeps its own copy, so that nothing typed is overwritten.
    void storedChangesReachOnlyACleanEditor() {
        JobDetailView* editor = openEditor(*fixture, 0);
        SyncJob ran = fixture->state->config().jobs.at(0);
        ran.lastRun = ran.lastRun->addDays(1);
        fixture->state->updateJob(ran);
        QCOMPARE(editor->editState().job().lastRun, ran.lastRun);
        // The saved copy has to move along with the edited one. If only one of them did, the
        // editor would look dirty after a run.
        QCOMPARE(editor->editState().savedJob().lastRun, ran.lastRun);

        editor->selectTab(JobDetailView::Tab::general);
        QTest::keyClicks(editor->generalTab()->nameField(), "!");
        SyncJob elsewhere = fixture->state->config().jobs.at(0);
        elsewhere.globalFilters.excludes.append("*.bak");
        fixture->state->updateJob(elsewhere);
        QVERIFY(!editor->editState().job().globalFilters.excludes.contains("*.bak"));
        ORDEL_CLICK(toolbarButtonFor(findAction(editor, "editor.revert")));
        // Revert returns to the saved copy the editor holds, which was taken before the pattern
        // was added elsewhere.
        QVERIFY(!editor->editState().job().globalFilters.excludes.contains("*.bak"));
        QCOMPARE(editor->editState().job().name, QString("Photos"));
    }

    // The badge depends on the path matching the one recorded with the share, while the record
    // itself goes only when a lookup finds the new folder elsewhere.
    void mountOriginBadgeFollowsThePath() {
        JobDetailView* editor = openEditor(*fixture, 0);
        SyncJob job = editor->editState().job();
        job.pairs[0].source.mountOrigin = MountOrigin{"nas._smb._tcp.local", "photos", job.pairs[0].source.path};
        editor->editState().setJob(job);
        // Both copies get the share. Setting only the edited one would leave the editor dirty
        // before the test begins.
        editor->editState().setSavedJob(job);
        editor->selectTab(JobDetailView::Tab::pairs);
        EndpointField* source = editor->pairsTab()->sections().at(0)->sourceField();
        // isVisibleTo() asks whether the badge would show if its field did, so the result does not
        // depend on the window being on screen.
        QVERIFY(source->mountBadge()->isVisibleTo(source));
        QCOMPARE(source->mountBadge()->text(), QString("nas / photos"));
        source->pathField()->end(false);
        QTest::keyClicks(source->pathField(), "x");
        QVERIFY(!source->mountBadge()->isVisibleTo(source));
        // One more letter makes the path differ from the recorded one, which hides the badge. The
        // record stays in the job, so typing the old path back can still match it.
        QVERIFY(editor->editState().job().pairs.at(0).source.mountOrigin.has_value());
        // Browse onto a local disk clears the recorded share once the lookup answers.
        const QString folder = fixture->home.file("Photos/a");
        setFolderChooserForTesting([folder] { return std::optional<QString>(folder); });
        ORDEL_CLICK(source->browseButton());
        setFolderChooserForTesting({});
        QCOMPARE(editor->editState().job().pairs.at(0).source.path, folder);
        // The path changes with the click, but the share is dropped only when the lookup has
        // answered, hence the wait.
        QTRY_VERIFY(!editor->editState().job().pairs.at(0).source.mountOrigin.has_value());
        // Cancelling the picker changes nothing.
        setFolderChooserForTesting([] { return std::optional<QString>(); });
        const SyncJob before = editor->editState().job();
        ORDEL_CLICK(source->browseButton());
        setFolderChooserForTesting({});
        // An empty optional from the chooser means cancel. The whole job is compared, so no other
        // field may change either.
        QCOMPARE(editor->editState().job(), before);
    }

    // At the window's narrowest a name is cut with an ellipsis, in the editor's header and on
    // the job's card, and never pushes the header's buttons out of sight.
    void longNamesAreCutWhileTheButtonsStay_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << "Photos" << false;
        QTest::newRow("a sentence") << "Weekly backup of the whole photo library to the office NAS" << true;
        // A word without spaces offers no place to break, so it has to be cut between letters.
        QTest::newRow("one long word") << QString(120, u'W') << true;
        QTest::newRow("very long") << QString("Archive ").repeated(50) << true;
    }
    void longNamesAreCutWhileTheButtonsStay() {
        QFETCH(QString, name);
        QFETCH(bool, cut);
        SyncJob job = fixture->state->config().jobs.at(0);
        job.name = name;
        fixture->state->updateJob(job);
        MainWindow* window = fixture->window.get();
        // Takes the larger of the fixed minimum and the layout's own minimum in each direction,
        // since the window cannot be made narrower than either.
        const QSize narrowest = window->minimumSize().expandedTo(window->minimumSizeHint());
        window->resize(narrowest.width(), window->height());
        QTRY_COMPARE(window->width(), narrowest.width());
        // A cut text ends in the ellipsis and fits its label; a whole one is the name itself.
        auto showsName = [&](const QLabel* label) {
            const QString shown = label->text();
            const bool fits = label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width();
            // A cut name must also be shorter than the original, so an ellipsis simply added to
            // the full name does not pass. An uncut one must match exactly.
            return fits && (cut ? shown.endsWith(u'…') && shown.size() < name.size() : shown == name);
        };

        JobDetailView* editor = openEditor(*fixture, 0);
        QVERIFY(editor);
        ORDEL_FIND(QLabel, title, editor, "editor.title");
        QTRY_VERIFY(showsName(title));
        ORDEL_FIND(QLabel, summaryTitle, editor, "summary.title");
        QTRY_VERIFY(showsName(summaryTitle));
        for (const char* action : {"editor.revert", "editor.save", "editor.compare"}) {
            QWidget* button = toolbarButtonFor(findAction(editor, action));
            QVERIFY(button && button->isVisible());
            // A button can count as visible and still lie outside the window, so its rectangle is
            // mapped into the window's coordinates and checked too.
            QVERIFY(window->rect().contains(QRect(button->mapTo(window, QPoint()), button->size())));
        }
        // This is the button with which QToolBar offers actions that do not fit. Were it visible,
        // some of them would have moved into its menu.
        QVERIFY(!editor->findChild<QToolButton*>("qt_toolbar_ext_button")->isVisible());

        // With no job selected the window goes back to the cards, where the same name is checked
        // in a narrower place.
        fixture->state->selectJob(std::nullopt);
        JobCard* card = fixture->shownCard(job.id);
        QVERIFY(card);
        ORDEL_FIND(QLabel, cardName, card, "card.name");
        QTRY_VERIFY(showsName(cardName));
    }

    // Tab walks the editor from the tab bar straight to a tab's first control, and back to the
    // header's buttons, Revert among them.
    void focusOrder_data() {
        QTest::addColumn<JobDetailView::Tab>("tab");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QList<int>>("keys"); // Tab, or Backtab for Shift+Tab
        QTest::addColumn<QString>("reached");
        QTest::newRow("General") << JobDetailView::Tab::general << false << QList<int>{Qt::Key_Tab} << "general.name";
        QTest::newRow("back to Compare") << JobDetailView::Tab::general << false << QList<int>{Qt::Key_Backtab}
                                         << "editor.compare";
        // One step back lands on Compare, as in the row above, and Revert is two stops further.
        // The job must be edited, because a disabled button cannot take the focus.
        QTest::newRow("back to Revert while edited")
            << JobDetailView::Tab::general << true << QList<int>{Qt::Key_Backtab, Qt::Key_Backtab, Qt::Key_Backtab}
            << "editor.revert";
    }
    void focusOrder() {
        QFETCH(JobDetailView::Tab, tab);
        QFETCH(bool, edited);
        QFETCH(QList<int>, keys);
        QFETCH(QString, reached);
        JobDetailView* editor = openEditor(*fixture, 0);
        QVERIFY(editor);
        // The edit is made before the focus is placed, as typing into the name field would
        // otherwise disturb the starting point on the tab bar.
        if (edited) {
            editor->selectTab(JobDetailView::Tab::general);
            QTest::keyClicks(editor->generalTab()->nameField(), "!");
            QVERIFY(editor->editState().isDirty());
        }
        editor->selectTab(tab);
        QTabBar* bar = editor->tabs()->tabBar();
        fixture->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fixture->window.get()));
        bar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(bar->hasFocus());
        // Qt reports Shift+Tab as Backtab with the Shift modifier still set, so the modifier is
        // sent along with the key.
        for (int key : keys)
            ORDEL_TYPE_INTO(fixture->window.get(), Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        // Names starting with "editor." are actions, found through their toolbar buttons. The
        // others are object names of widgets inside the tab now shown.
        const QWidget* expected = reached.startsWith("editor.")
                                      ? toolbarButtonFor(findAction(editor, reached))
                                      : editor->tabs()->currentWidget()->findChild<QWidget*>(reached);
        QVERIFY(expected);
        // The focus may sit on an inner widget of the expected control, so a descendant counts as
        // well.
        QVERIFY2(focused == expected || expected->isAncestorOf(focused),
                 qPrintable(QStringLiteral("the focus is on %1").arg(nameOf(focused))));
    }

    // Comparing with unsaved edits saves them first, without asking, so that the comparison runs
    // on what the user sees.
    void compareRunsOnTheSavedJob() {
        JobDetailView* editor = openEditor(*fixture, 0);
        const QUuid jobId = editor->jobId();
        editor->selectTab(JobDetailView::Tab::general);
        QTest::keyClicks(editor->generalTab()->nameField(), " saved");
        ORDEL_CLICK(toolbarButtonFor(findAction(editor, "editor.compare")));
        QVERIFY(!editor->editState().isDirty());
        QTRY_VERIFY(CompareWindowManager::shared().window(jobId));
        // By the time the window opens the edit is on disk and is what the comparison holds.
        QCOMPARE(fixture->storedJobs().at(0).name, QString("Photos saved"));
        QVERIFY(fixture->state->activeOrchestrators().contains(jobId));
        QCOMPARE(fixture->state->activeOrchestrators().value(jobId)->job().name, QString("Photos saved"));
        // The window belongs to the shared manager and not to the fixture, so it is closed here,
        // before cleanup() takes away the state it works on.
        CompareWindowManager::shared().close(jobId);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated
// code has to be included after it.
ORDEL_TEST_MAIN(TestJobEditor)
#include "TestJobEditor.moc"

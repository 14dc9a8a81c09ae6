/*
 * Edits one job through a working copy that the General, Filters and Pairs tabs share, while the
 * Summary tab shows the stored job. A change in a tab reaches the edit state, whose signals
 * publish the copy as the unsaved edit and refresh the header. Saving hands the copy to the
 * application state and checks the outcome once pending saves are through. A change of the stored
 * job comes the other way and replaces the copy only while it has no edits of its own.
 */
#include "ui/editor/JobDetailView.h"

#include "app/AppState.h"
#include "app/JobEditState.h"
#include "kit/ElidedLabel.h"
#include "kit/JobSignals.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "kit/WindowState.h"
#include "model/Texts.h"
#include "ui/compare/CompareWindowManager.h"
#include "ui/editor/FiltersTab.h"
#include "ui/editor/GeneralTab.h"
#include "ui/editor/PairsTab.h"
#include "ui/editor/SummaryTab.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ordel {

namespace {

/// The chosen tab, one value for every job, kept with the window's state.

void setProminent(QToolBar* toolbar, QAction* action, bool prominent) {
    // The toolbar has no widget for an action that was never added to it, and then nothing
    // changes. Without auto-raise the button keeps its frame at all times, which together with the
    // bold text marks it as the main one.
    if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action))) {
        QFont font = button->font();
        font.setBold(prominent);
        button->setFont(font);
        button->setAutoRaise(!prominent);
    }
}

} // namespace

// `job` fills the working copy, while lastStored_ is read from the state, so that storedJobChanged
// compares stored jobs with stored jobs. The edit state is a child object and goes with the view.
JobDetailView::JobDetailView(AppState& state, const SyncJob& job, QWidget* parent)
    : QWidget(parent), state_(state), jobId_(job.id), edit_(new JobEditState(job, this)), lastStored_(state.job(job.id)),
      actions_(this) {
    setObjectName(QStringLiteral("jobEditor"));
    auto* column = columnLayout(this, 0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(Theme::spacing(16), Theme::spacing(8), Theme::spacing(8), Theme::spacing(4));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    // A long name is cut at its end, never the buttons beside it.
    title_ = new ElidedLabel(header);
    title_->setObjectName(QStringLiteral("editor.title"));
    title_->setCut(ElidedLabel::Cut::end);
    Theme::apply(title_, TextStyle::title3, QFont::DemiBold, Emphasis::primary);
    subtitle_ = styledLabel({}, TextStyle::subheadline, Emphasis::secondary, header);
    subtitle_->setObjectName(QStringLiteral("editor.subtitle"));
    names->addWidget(title_);
    names->addWidget(subtitle_);
    headerRow->addLayout(names, 1);
    toolbar_ = new QToolBar(header);
    toolbar_->setObjectName(QStringLiteral("editor.toolbar"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Never narrower than its buttons: squeezed, it would hide them behind its overflow button.
    toolbar_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    headerRow->addWidget(toolbar_);
    column->addWidget(header);

    QAction* revertAction = actions_.add(QStringLiteral("editor.revert"), localized("action.revert"), [this] { revert(); });
    revertAction->setIcon(symbolIcon(QStringLiteral("arrow.uturn.backward")));
    revertAction->setToolTip(localized("action.revert"));
    QAction* saveAction =
        actions_.add(QStringLiteral("editor.save"), localized("action.save"), QKeySequence::Save, [this] { save(); });
    saveAction->setIcon(symbolIcon(QStringLiteral("checkmark")));
    // Save works with the focus anywhere in the window, not just on the toolbar.
    saveAction->setShortcutContext(Qt::WindowShortcut);
    QAction* compareAction =
        actions_.add(QStringLiteral("editor.compare"), localized("action.compare"), [this] { compare(); });
    compareAction->setIcon(symbolIcon(QStringLiteral("arrow.triangle.2.circlepath")));
    // The header's buttons are Tab stops: Revert has no key of its own.
    for (QAction* action : {revertAction, saveAction, compareAction}) {
        toolbar_->addAction(action);
        // The toolbar makes the button when the action is added, so the focus policy can be set
        // only after that.
        toolbar_->widgetForAction(action)->setFocusPolicy(Qt::TabFocus);
    }
    // The overflow button belongs to Qt and has no accessor, so it is found by its internal object
    // name. Should that name differ, just the tooltip and the accessible name are lost.
    if (auto* overflow = toolbar_->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        overflow->setToolTip(localized("editor.moreActions"));
        overflow->setAccessibleName(overflow->toolTip());
    }

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("editor.tabs"));
    tabs_->setDocumentMode(true);
    summary_ = new SummaryTab(tabs_);
    general_ = new GeneralTab(state_, *edit_, tabs_);
    filters_ = new FiltersTab(*edit_, tabs_);
    pairs_ = new PairsTab(state_, *edit_, tabs_);
    // The tabs go in by the order of the Tab enum: selectTab and currentTab cast between index and
    // enum, so a new tab needs the same place in both.
    tabs_->addTab(summary_, localized("tab.summary"));
    tabs_->addTab(general_, localized("tab.general"));
    tabs_->addTab(filters_, localized("tab.filters"));
    tabs_->addTab(pairs_, localized("tab.pairs"));
    column->addWidget(tabs_, 1);
    summary_->showJob(lastStored_);
    // The last tab is restored before currentChanged is connected, so this neither writes the
    // window state again nor touches the filter scope.
    tabs_->setCurrentIndex(int(tabFromText(readWindowState(WindowStateKey::jobDetailTab()))));

    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        writeWindowState(WindowStateKey::jobDetailTab(), tabText(Tab(index)));
        // Opening the Filters tab shows the job's filters unless a pair asked for its own.
        if (Tab(index) == Tab::filters)
            filters_->setScope(filterFocusPair_);
        // A pair's request holds for one switch only; the next visit to Filters by hand shows the
        // job's own filters again.
        filterFocusPair_.reset();
    });
    connect(summary_, &SummaryTab::editPairsRequested, this, [this] { selectTab(Tab::pairs); });
    connect(pairs_, &PairsTab::filtersRequested, this, [this](const QUuid& pairId) {
        // Set before selectTab, because the currentChanged handler reads it. With Filters already
        // in front no such signal comes, so the scope is set directly, and the value left over is
        // cleared when the user next leaves the tab.
        filterFocusPair_ = pairId;
        if (currentTab() == Tab::filters)
            filters_->setScope(pairId);
        selectTab(Tab::filters);
    });
    connect(edit_, &JobEditState::jobChanged, this, &JobDetailView::workingCopyChanged);
    connect(edit_, &JobEditState::savedJobChanged, this, &JobDetailView::workingCopyChanged);
    connect(&state_, &AppState::configChanged, this, &JobDetailView::storedJobChanged);
    connectForJob(&state_, &AppState::orchestratorStatesChanged, jobId_, this, &JobDetailView::updateActions);
    // No signal has arrived yet, so the first title, subtitle and button states are set by hand.
    updateActions();
}

// Closing the editor saves nothing: unsaved edits end with it.
JobDetailView::~JobDetailView() {
    // Withdraw only this job's published copy, never another editor's.
    if (state_.unsavedEdit() && state_.unsavedEdit()->id == jobId_)
        state_.setUnsavedEdit(std::nullopt);
}

QString JobDetailView::title() const { return edit_->job().displayName(); }

QString JobDetailView::subtitle() const {
    const SyncJob& job = edit_->job();
    // Pairs that are switched off count too.
    QString line = displayName(job.syncMode) + QStringLiteral(" · ") +
                   localizedCount("job.list.pairs.count %lld", qint64(job.pairs.size()));
    if (edit_->isDirty())
        line += QStringLiteral(" · ") + localized("job.edited");
    return line;
}

// Compares with tabText of each tab, so the stored names are spelled in one place.
JobDetailView::Tab JobDetailView::tabFromText(const QString& text) {
    for (Tab tab : {Tab::summary, Tab::general, Tab::filters, Tab::pairs})
        if (tabText(tab) == text)
            return tab;
    return Tab::summary;
}

QString JobDetailView::tabText(Tab tab) {
    switch (tab) {
    case Tab::summary:
        return QStringLiteral("summary");
    case Tab::general:
        return QStringLiteral("general");
    case Tab::filters:
        return QStringLiteral("filters");
    case Tab::pairs:
        break;
    }
    // Tab::pairs leaves the switch to end here, as would a value outside the enum, so there is a
    // text to return in every case.
    return QStringLiteral("pairs");
}

void JobDetailView::selectTab(Tab tab) { tabs_->setCurrentIndex(int(tab)); }

JobDetailView::Tab JobDetailView::currentTab() const { return Tab(tabs_->currentIndex()); }

// True means that the save was handed over, not that the file was written; a failed write shows up
// later, in the callback below.
bool JobDetailView::save() {
    if (!edit_->isDirty())
        return false;
    const SyncJob copy = edit_->job();
    const SyncJob previous = edit_->savedJob();
    // Marked as saved before the state is told, so a configChanged that follows finds a clean
    // editor and storedJobChanged can take over the stored job, newer run results included.
    edit_->setSavedJob(copy);
    state_.setUnsavedEdit(std::nullopt);
    // The run results stored meanwhile are kept; everything the editor edits is taken from the copy.
    state_.saveEditedJob(copy);
    // An edit the file did not take stays an edit: Save offers it again.
    state_.afterPendingSaves(this, [this, copy, previous] {
        // Goes back only while the saved job is still this copy. If a later save or a stored
        // change has replaced it, restoring `previous` would overwrite the newer one.
        if (state_.configSaveError() && edit_->savedJob() == copy)
            edit_->setSavedJob(previous);
    });
    return true;
}

void JobDetailView::revert() { edit_->setJob(edit_->savedJob()); }

void JobDetailView::compare() {
    // The result is not needed: with nothing to save, the comparison goes ahead with the stored
    // job.
    save();
    // The comparison starts only once the saved job is on disk, so it always runs on what was saved.
    AppState& state = state_;
    const QUuid jobId = jobId_;
    state_.afterPendingSaves(this, [&state, jobId] {
        // The job may have been deleted while the writes were pending, so it is looked up again by
        // its id.
        if (state.job(jobId))
            CompareWindowManager::shared().showCompareWindow(state, jobId);
    });
}

// The slot is not told which job changed, so the stored job is compared with the last one seen. A
// deleted job gives an empty value, which the summary receives once.
void JobDetailView::storedJobChanged() {
    const std::optional<SyncJob> stored = state_.job(jobId_);
    if (stored == lastStored_)
        return;
    lastStored_ = stored;
    summary_->showJob(stored);
    // A clean editor follows the stored job; a dirty one keeps its copy and the older saved job.
    if (stored && !edit_->isDirty()) {
        // Both are set, since a copy that differs from the saved job would count as an edit. When
        // the stored job is gone, the working copy stays as it is.
        edit_->setJob(*stored);
        edit_->setSavedJob(*stored);
    }
}

void JobDetailView::workingCopyChanged() {
    state_.setUnsavedEdit(edit_->isDirty() ? std::optional<SyncJob>(edit_->job()) : std::nullopt);
    updateActions();
}

void JobDetailView::updateActions() {
    const bool dirty = edit_->isDirty();
    actions_.setEnabled(QStringLiteral("editor.revert"), dirty);
    actions_.setEnabled(QStringLiteral("editor.save"), dirty);
    // Compare depends on whether the job is busy, not on unsaved edits, because compare() saves
    // them first.
    actions_.setEnabled(QStringLiteral("editor.compare"), !state_.isBusy(jobId_));
    // Return belongs to Save while there is something to save, else to Compare.
    setProminent(toolbar_, actions_.action(QStringLiteral("editor.save")), dirty);
    setProminent(toolbar_, actions_.action(QStringLiteral("editor.compare")), !dirty);
    title_->setFullText(title());
    subtitle_->setText(subtitle());
    emit titleChanged();
}

// Gets the keys that the focused child left unhandled. The keypad flag is masked out so that the
// keypad's Enter counts as Return, while Shift+Return or Ctrl+Return goes on to the base class.
void JobDetailView::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Multi-line fields keep Return for their line breaks (they consume it before it gets here).
    if (!isReturn || event->modifiers() & ~Qt::KeypadModifier || qobject_cast<QPlainTextEdit*>(focusWidget())) {
        QWidget::keyPressEvent(event);
        return;
    }
    QAction* primary = actions_.action(edit_->isDirty() ? QStringLiteral("editor.save") : QStringLiteral("editor.compare"));
    // While the main action is disabled, as Compare is for a busy job, the key is still accepted
    // below and does not travel on to a parent widget.
    if (primary->isEnabled())
        primary->trigger();
    event->accept();
}

} // namespace ordel

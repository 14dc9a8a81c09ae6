/*
 * Builds the sidebar and keeps its list in step with AppState, which holds the jobs and the
 * selection. User actions such as clicks and drops call into the state; its signals come back to
 * rebuild, restoreView or stateChanged, which update the rows, the highlight and expansion, or one
 * busy mark. Such updates can make the tree send the same signals as a user would, so restoring_
 * is held true while rows, highlight and expansion are set, and userSelected and userExpanded
 * ignore what arrives meanwhile. Collapsed groups are read from the window state at the start and
 * written back on each user change.
 */
#include "ui/main/JobSidebar.h"

#include "app/AppState.h"
#include "app/DefaultJob.h"
#include "app/JobSearch.h"
#include "kit/Dialogs.h"
#include "kit/Divider.h"
#include "kit/Layouts.h"
#include "kit/RightClickFilter.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "kit/WindowState.h"
#include "model/Texts.h"
#include "ui/compare/CompareWindowManager.h"
#include "ui/main/JobListModel.h"
#include "ui/main/JobRowDelegate.h"
#include "ui/main/NewGroupDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace ordel {

JobSidebar::JobSidebar(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), model_(new JobListModel(this)), collapsed_(CollapsedGroups::fromStoredText(readWindowState(WindowStateKey::collapsedJobGroups()))) {
    setObjectName(QStringLiteral("sidebar"));
    auto* column = columnLayout(this, 0);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("sidebar.search"));
    search_->setPlaceholderText(localized("sidebar.search"));
    search_->setAccessibleName(search_->placeholderText());
    search_->setClearButtonEnabled(true);
    // The field's own clear button draws only an icon.
    for (QToolButton* clear : search_->findChildren<QToolButton*>())
        clear->setAccessibleName(localized("sidebar.search.clear"));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(Theme::spacing(8), Theme::spacing(8), Theme::spacing(8), Theme::spacing(4));
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    list_ = new QTreeView(this);
    list_->setObjectName(QStringLiteral("sidebar.list"));
    // Setting the model gives the view a new selection model, so the currentChanged connection
    // further down has to come after this.
    list_->setModel(model_);
    delegate_ = new JobRowDelegate(list_);
    list_->setItemDelegate(delegate_);
    list_->setHeaderHidden(true);
    list_->setUniformRowHeights(false);
    list_->setIndentation(Theme::spacing(10));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDropIndicatorShown(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click must not select the row: that would switch the editor or ask about an
    // unsaved edit.
    keepRightClicksOffRows(list_);
    column->addWidget(list_, 1);

    auto* divider = new SeparatorLine(Qt::Horizontal, this);
    divider->setObjectName(QStringLiteral("sidebar.divider"));
    column->addWidget(divider);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(Theme::spacing(12), Theme::spacing(8), Theme::spacing(12), Theme::spacing(8));
    newJob_ = new QToolButton(this);
    newJob_->setObjectName(QStringLiteral("sidebar.newJob"));
    newJob_->setText(localized("job.list.new"));
    newJob_->setIcon(symbolIcon(QStringLiteral("plus")));
    newJob_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newJob_->setAutoRaise(true);
    bar->addWidget(newJob_);
    bar->addStretch(1);
    column->addLayout(bar);

    connect(newJob_, &QToolButton::clicked, this, [this] { state_.addJob(makeDefaultJob()); });
    connect(&state_, &AppState::configReadinessChanged, this, [this] { newJob_->setEnabled(state_.isConfigSettled()); });
    // The signal reports only later changes, so the present readiness is applied once by hand.
    newJob_->setEnabled(state_.isConfigSettled());
    connect(search_, &QLineEdit::textChanged, this, &JobSidebar::rebuild);
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { userSelected(current); });
    connect(list_, &QTreeView::expanded, this, [this](const QModelIndex& index) { userExpanded(index, true); });
    connect(list_, &QTreeView::collapsed, this, [this](const QModelIndex& index) { userExpanded(index, false); });
    connect(list_, &QTreeView::customContextMenuRequested, this, [this](const QPoint& position) {
        // Below the last row indexAt gives an invalid index, whose kind reads as 0, the dashboard,
        // so no menu opens there.
        const QModelIndex index = list_->indexAt(position);
        if (index.data(JobListModel::KindRole).toInt() == int(JobListModel::Kind::job))
            jobMenu(index.data(JobListModel::JobIdRole).toUuid())->popup(list_->viewport()->mapToGlobal(position));
    });
    connect(model_, &JobListModel::moveRequested, this,
            [this](const QList<QUuid>& ids, const QSet<int>& sources, int destination) {
                state_.moveJobs(ids, sources, destination);
            });
    connect(&state_, &AppState::configChanged, this, &JobSidebar::rebuild);
    connect(&state_, &AppState::selectionEpochChanged, this, &JobSidebar::rebuild);
    connect(&state_, &AppState::selectedJobIdChanged, this, &JobSidebar::restoreView);
    connect(&state_, &AppState::orchestratorStatesChanged, this, &JobSidebar::stateChanged);
    // Twelve phases of 80 ms make one cycle of 960 ms. The phase lives in the delegate, not in the
    // model, so the rows get no change signal and the viewport has to be repainted by hand.
    spinnerTimer_.setInterval(80);
    connect(&spinnerTimer_, &QTimer::timeout, this, [this] {
        delegate_->advanceSpinner();
        list_->viewport()->update();
    });
    rebuild();
}

void JobSidebar::rebuild() {
    QList<JobListModel::Section> sections;
    QSet<QUuid> busy;
    // Only jobs that match the search are grouped, and busy ids are gathered from those alone, so
    // the spinner timer later runs just for jobs in the list. A group without a name takes the
    // general jobs title.
    for (const JobGroup& group : JobGroup::groups(filteredJobs(state_.config().jobs, search_->text()))) {
        sections.append({sectionKey(group), group.name.value_or(localized("sidebar.jobs")), group.jobs});
        for (const SyncJob& job : group.jobs) {
            if (state_.isBusy(job.id))
                busy.insert(job.id);
        }
    }
    // The reset drops the current row and every expansion; restoreView puts both back and raises
    // the flag again for its own changes.
    restoring_ = true;
    model_->setContent(std::move(sections), std::move(busy));
    restoring_ = false;
    restoreView();
}

void JobSidebar::restoreView() {
    restoring_ = true;
    for (int s = 0; s < model_->sectionCount(); ++s)
        list_->setExpanded(model_->sectionIndex(s), collapsed_.isExpanded(model_->section(s).key, search_->text()));
    // No selection means the Dashboard row. A selected job with no row is either hidden by the
    // search, which leaves nothing highlighted, or gone from the state, which falls back to the
    // Dashboard.
    const std::optional<QUuid> selected = state_.selectedJobId();
    QModelIndex highlight = selected ? model_->jobIndex(*selected) : model_->dashboardIndex();
    if (selected && !highlight.isValid())
        highlight = state_.job(*selected) ? QModelIndex() : model_->dashboardIndex();
    // Scrolling to a row opens its collapsed section: the row is made current without it.
    list_->setAutoScroll(false);
    if (highlight.isValid())
        list_->selectionModel()->setCurrentIndex(highlight, QItemSelectionModel::ClearAndSelect);
    else
        list_->selectionModel()->clear();
    list_->setAutoScroll(true);
    // scrollTo opens collapsed parents as well, so it runs only for the top-level Dashboard row or
    // a job whose section is already open.
    if (highlight.isValid() && (!highlight.parent().isValid() || list_->isExpanded(highlight.parent())))
        list_->scrollTo(highlight);
    restoring_ = false;
    model_->anyBusy() ? spinnerTimer_.start() : spinnerTimer_.stop();
}

void JobSidebar::userSelected(const QModelIndex& index) {
    if (restoring_ || !index.isValid())
        return;
    switch (JobListModel::Kind(index.data(JobListModel::KindRole).toInt())) {
    case JobListModel::Kind::dashboard: state_.selectJob(std::nullopt); break;
    case JobListModel::Kind::job: state_.selectJob(index.data(JobListModel::JobIdRole).toUuid()); break;
    case JobListModel::Kind::section: break;
    }
}

void JobSidebar::userExpanded(const QModelIndex& index, bool expanded) {
    if (restoring_)
        return;
    collapsed_.setExpanded(index.data(JobListModel::SectionKeyRole).toString(), expanded);
    writeWindowState(WindowStateKey::collapsedJobGroups(), collapsed_.storedText());
    // While searching every section stays open; the choice shows once the search is cleared.
    if (!search_->text().isEmpty() && !expanded)
        QTimer::singleShot(0, this, &JobSidebar::restoreView);
}

void JobSidebar::stateChanged(const QUuid& jobId) {
    // Updates one row without a reset, so highlight, expansion and scroll position stay; the timer
    // then runs just while some job in the model is busy.
    model_->setBusy(jobId, state_.isBusy(jobId));
    model_->anyBusy() ? spinnerTimer_.start() : spinnerTimer_.stop();
}

// The menu deletes itself when closed; one that is never shown lives until the sidebar is
// destroyed. An unknown job yields an empty menu, not null.
QMenu* JobSidebar::jobMenu(const QUuid& jobId) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sidebar.jobMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::optional<SyncJob> job = state_.job(jobId);
    if (!job)
        return menu;
    // Each action keeps the job's id and looks the job up again when triggered, so it works on the
    // job as stored at that moment and does nothing if the job has gone while the menu was open.
    auto add = [this, menu](const QString& name, const QString& textKey, std::function<void(const SyncJob&)> action,
                            const QUuid& id) {
        QAction* item = menu->addAction(localized(textKey));
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, [this, action = std::move(action), id] {
            if (const std::optional<SyncJob> current = state_.job(id))
                action(*current);
        });
        return item;
    };
    add(QStringLiteral("sidebar.compare"), QStringLiteral("action.compare"),
        [this](const SyncJob& current) { CompareWindowManager::shared().showCompareWindow(state_, current.id); }, jobId);
    QAction* duplicate = add(QStringLiteral("sidebar.duplicate"), QStringLiteral("action.duplicate"),
                             [this](const SyncJob& current) { state_.addJob(current.duplicated()); }, jobId);
    QMenu* groups = groupMenu(*job, menu);
    menu->addMenu(groups);
    menu->addSeparator();
    QAction* remove = add(QStringLiteral("sidebar.delete"), QStringLiteral("action.delete"),
                          [this](const SyncJob& current) { emit deleteRequested(current); }, jobId);
    // Compare is not touched here and stays enabled. An unsaved edit of job A blocks regrouping in
    // A's menu only; in B's menu it is available once the config is settled.
    auto enableItems = [this, jobId, duplicate, groups, remove] {
        const bool settled = state_.isConfigSettled();
        duplicate->setEnabled(settled);
        remove->setEnabled(settled);
        // Regrouping the job being edited would replace the stored job under the unsaved edit.
        groups->setEnabled(settled && !(state_.unsavedEdit() && state_.unsavedEdit()->id == jobId));
    };
    enableItems();
    // With the menu as context both connections end when it is deleted, so the captured actions
    // are not touched after that.
    connect(&state_, &AppState::configReadinessChanged, menu, enableItems);
    connect(&state_, &AppState::unsavedEditChanged, menu, enableItems);
    return menu;
}

QMenu* JobSidebar::groupMenu(const SyncJob& job, QWidget* parent) {
    auto* menu = new QMenu(localized("group.menu"), parent);
    menu->setObjectName(QStringLiteral("sidebar.group"));
    // Copied because the actions fire after the caller's job, a local of jobMenu, is gone.
    const QUuid jobId = job.id;
    const QStringList names = JobGroup::groupNames(state_.config().jobs);
    // A stored group of " Work " still ticks the entry Work, while a blank or missing one ticks
    // nothing.
    const QString current = trimBlanksAndTabs(job.group.value_or(QString()));
    for (const QString& name : names) {
        QAction* item = menu->addAction(name);
        item->setObjectName(QStringLiteral("sidebar.group.item"));
        item->setCheckable(true);
        item->setChecked(!current.isEmpty() && current == name);
        connect(item, &QAction::triggered, this, [this, name, jobId] { state_.setJobGroup(name, jobId); });
    }
    if (!names.isEmpty())
        menu->addSeparator();
    QAction* create = menu->addAction(localized("group.new"));
    create->setObjectName(QStringLiteral("sidebar.group.new"));
    connect(create, &QAction::triggered, this, [this, jobId] { askForGroupName(jobId); });
    // Tests whether a group is set at all: a group of only blanks ticks no name, yet can still be
    // removed here.
    if (job.group) {
        QAction* none = menu->addAction(localized("group.none"));
        none->setObjectName(QStringLiteral("sidebar.group.none"));
        connect(none, &QAction::triggered, this, [this, jobId] { state_.setJobGroup(std::nullopt, jobId); });
    }
    return menu;
}

void JobSidebar::askForGroupName(const QUuid& jobId) {
    auto* dialog = new NewGroupDialog(this);
    // The name comes back by signal, so the job is held by id; without that signal no group is
    // changed.
    connect(dialog, &NewGroupDialog::nameChosen, this, [this, jobId](const QString& name) { state_.setJobGroup(name, jobId); });
    openDialog(dialog, QStringLiteral("newGroup"));
}

// Does nothing without a selection, as on the Dashboard, or when the selected id no longer has a
// job in the state.
void JobSidebar::deleteSelectedJob() {
    const std::optional<QUuid> selected = state_.selectedJobId();
    if (!selected)
        return;
    if (const std::optional<SyncJob> job = state_.job(*selected))
        emit deleteRequested(*job);
}

} // namespace ordel

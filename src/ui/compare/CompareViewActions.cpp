// The compare view's handlers: scope, filter and sort changes, edits of the comparison, added
// patterns, the filters panel's Apply, Compare and Sync.
#include "ui/compare/CompareView.h"

#include "app/AppState.h"
#include "app/CompareFilterEdits.h"
#include "app/CompareSummary.h"
#include "app/FilterChanges.h"
#include "kit/ActionRegistry.h"
#include "kit/JobSignals.h"
#include "kit/MessageBox.h"
#include "kit/ProminentButton.h"
#include "kit/SheetContainer.h"
#include "model/Texts.h"
#include "ui/compare/CompareFiltersPanel.h"
#include "ui/compare/CompareTableView.h"
#include "ui/compare/CompareTreeSidebar.h"
#include "ui/compare/CompareWork.h"
#include "ui/run/SyncConfirmSheet.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace ordel {

namespace {

// The order of the active pairs is kept: rebuildTable passes it on as the pair order of the
// table's rows.
QList<QUuid> activePairIds(const SyncJob& job) {
    QList<QUuid> ids;
    for (const FolderPair& pair : job.activePairs())
        ids << pair.id;
    return ids;
}

// Labels are keyed by pair id and cover active pairs alone, so they have to be built again
// whenever the job's pairs change.
QHash<QUuid, PairLabel> pairLabels(const SyncJob& job) {
    QHash<QUuid, PairLabel> labels;
    for (const FolderPair& pair : job.activePairs())
        labels.insert(pair.id, pairLabel(pair));
    return labels;
}

} // namespace

void CompareView::registerActions() {
    actions_->add(QStringLiteral("compare.compare"), localized("action.compare"), [this] { compareAgain(); });
    actions_->add(QStringLiteral("compare.sync"), localized("action.sync"), [this] { requestSync(); });
    actions_->add(QStringLiteral("compare.cancel"), localized("action.cancel"),
                  [this] { state_.cancelCompare(jobId_); });
    // isHidden() tells whether the frame itself was hidden, whereas isVisible() would also be
    // false while the window around it is not on screen and the toggle would then go the wrong
    // way.
    actions_->add(QStringLiteral("compare.toggleFilters"), localized("compare.filters"),
                  [this] { setFiltersShown(filtersFrame_->isHidden()); });
}

// Ties the view to `AppState`. Handlers read the job afresh through job() instead of holding a
// copy, so each one works on the configuration as it is when the signal arrives.
void CompareView::connectState() {
    connectForJob(&state_, &AppState::comparisonTreesChanged, jobId_, this, &CompareView::treesChanged);
    connectForJob(&state_, &AppState::orchestratorStatesChanged, jobId_, this, &CompareView::refreshContent);
    connectForJob(&state_, &AppState::compareStartTimeChanged, jobId_, this, &CompareView::updateElapsed);
    connectForJob(&state_, &AppState::syncTasksChanged, jobId_, this, &CompareView::updateActions);
    // A job that is gone leaves the view as it was. Otherwise the sync mode and pair labels go
    // straight to the table, without a rebuild of its rows.
    connect(&state_, &AppState::configChanged, this, [this] {
        const std::optional<SyncJob> stored = job();
        if (!stored)
            return;
        table_->setSyncMode(stored->syncMode);
        table_->setPairLabels(pairLabels(*stored));
        refreshScopeBar();
        refreshBottomBar();
        // A pair disabled or removed in the editor: the panel moves to the pair it falls back to.
        if (filtersInitialized_ && filterPairId() != filtersPanel_->pairId())
            filtersPanel_->reloadPair(*stored, filterPairId());
        else if (filtersInitialized_)
            filtersPanel_->showPairs(*stored);
    });
    connectForJob(&state_, &AppState::syncRefused, jobId_, this, [this](const QString& message) {
        MessageBox::show(this, {localized("action.sync"), message, QMessageBox::Warning,
                                {{localized("action.close"), AlertButton::Role::cancel}}, 0},
                         [](int) {});
    });
}

// Counts the change at once but puts the rebuild off to the next turn of the event loop. The count
// must not wait: refilterTrees compares it to detect edits made while its task was running.
void CompareView::treesChanged() {
    ++treeRevision_;
    if (rebuildQueued_)
        return;
    // Edits of several pairs arrive as several changes: one rebuild serves them all.
    rebuildQueued_ = true;
    // With `this` as context the call is dropped if the view is destroyed first. The flag is
    // cleared before the rebuild, so a change arriving during it queues another one.
    QTimer::singleShot(0, this, [this] {
        rebuildQueued_ = false;
        if (const std::optional<SyncJob> stored = job()) {
            table_->setSyncMode(stored->syncMode);
            table_->setPairLabels(pairLabels(*stored));
        }
        rebuildTable();
        rebuildSidebar();
        refreshSummary();
        refreshContent();
    });
}

// Gathers the whole view state into one request, so scope, folder, filter and sort must be stored
// in their fields before this is called. A job without trees gives the table an empty value to
// show.
void CompareView::rebuildTable() {
    const std::optional<SyncJob> stored = job();
    CompareRowRequest request;
    request.trees = state_.comparisonTrees().value(jobId_);
    request.pairOrder = stored ? activePairIds(*stored) : QList<QUuid>();
    request.scopePairId = scopePairId_;
    request.selectedFolder = selectedFolder_;
    request.filter = compareFilter_;
    request.sort = sort_;
    table_->setSortState(sort_);
    table_->rebuild(std::move(request));
}

// The sidebar takes the filter but not the scope as input; the scope is selected again afterwards,
// since the rebuild is not told about it.
void CompareView::rebuildSidebar() {
    const std::optional<SyncJob> stored = job();
    sidebar_->rebuild(stored ? stored->activePairs() : QList<FolderPair>(), state_.comparisonTrees().value(jobId_),
                      compareFilter_);
    sidebar_->showScope(scopePairId_, selectedFolder_);
}

// Counts over all trees of the job, whatever the scope and filter show, on a copy captured for the
// background task. Without a result the earlier totals stay. hasActionsCache_ is set before the
// bottom bar is refreshed because updateActions decides from it whether Sync is possible.
void CompareView::refreshSummary() {
    summaryTask_.start([trees = state_.comparisonTrees().value(jobId_)](std::stop_token) { return totalSummary(trees); },
                       [this](const Attempt<ComparisonSummary>& counted) {
                           const ComparisonSummary* summary = succeeded(counted);
                           if (!summary)
                               return;
                           summaryCache_ = *summary;
                           hasActionsCache_ = hasActions(*summary);
                           refreshBottomBar();
                       });
}

bool CompareView::isBusy() const {
    return table_->isRebuilding() || sidebar_->isRebuilding() || summaryTask_.isRunning() || refilterTask_.isRunning()
           || planTask_.isRunning()
           || rebuildQueued_;
}

// The registered actions and the buttons get the same values so they cannot disagree. Sync needs
// an idle job, a comparison that is still current, something to do and no sync task: with
// needsRecompare_ set on an idle job, Compare stays enabled and Sync is off.
void CompareView::updateActions() {
    const bool busy = state_.isBusy(jobId_);
    const bool canSync = !busy && !needsRecompare_ && hasActionsCache_ && !state_.hasSyncTask(jobId_);
    actions_->setEnabled(QStringLiteral("compare.compare"), !busy);
    actions_->setEnabled(QStringLiteral("compare.sync"), canSync);
    compareButton_->setEnabled(!busy);
    syncButton_->setEnabled(canSync);
}

// Narrows the view to a pair and, within it, a folder. Clearing the pair leaves the filters panel
// on the pair it last followed. The sidebar only moves its selection here, as its content does not
// depend on the scope.
void CompareView::setScope(const std::optional<QUuid>& pairId, const QString& folder) {
    if (pairId && pairId != scopePairId_) {
        // The filters panel follows the pair the window is narrowed to.
        chosenFilterPair_ = pairId;
        // scopePairId_ still holds the old pair at this point; filterPairId() gives the new one
        // because it looks at chosenFilterPair_ first.
        if (filtersInitialized_)
            if (const auto stored = job())
                filtersPanel_->reloadPair(*stored, filterPairId());
    }
    scopePairId_ = pairId;
    // A folder has meaning only inside a pair: no pair with the folder "photos" is stored as an
    // empty folder.
    selectedFolder_ = pairId ? folder : QString();
    sidebar_->showScope(scopePairId_, selectedFolder_);
    refreshScopeBar();
    rebuildTable();
}

// Unlike a change of scope, a new filter also rebuilds the sidebar, whose tree is built with it.
// Setting the same filter again costs nothing.
void CompareView::setCompareFilter(const CompareFilter& filter) {
    if (filter == compareFilter_)
        return;
    compareFilter_ = filter;
    refreshScopeBar();
    rebuildTable();
    rebuildSidebar();
}

// The pair the filters panel should show: the chosen one, else the scope, provided it is still
// active, else the first active pair. With A and B active and a removed C chosen the answer is A,
// even if the scope is B. Empty when the job is gone or has no active pair.
std::optional<QUuid> CompareView::filterPairId() const {
    const std::optional<SyncJob> stored = job();
    if (!stored)
        return std::nullopt;
    const QList<FolderPair> active = stored->activePairs();
    const std::optional<QUuid> wanted = chosenFilterPair_ ? chosenFilterPair_ : scopePairId_;
    for (const FolderPair& pair : active)
        if (wanted && pair.id == *wanted)
            return pair.id;
    return active.isEmpty() ? std::nullopt : std::optional<QUuid>(active.first().id);
}

void CompareView::loadFilters() {
    if (const std::optional<SyncJob> stored = job()) {
        filtersPanel_->load(*stored, filterPairId());
        filtersInitialized_ = true;
    }
}

// The panel is loaded the first time it is shown and not on later toggles, so hiding and showing
// it does not load the stored filters over its working copy.
void CompareView::setFiltersShown(bool shown) {
    if (shown && !filtersInitialized_)
        loadFilters();
    filtersFrame_->setVisible(shown);
    refreshScopeBar();
}

void CompareView::excludeRows(const QList<CompareRowID>& rows) {
    if (!rows.isEmpty())
        state_.excludeTemporarily(jobId_, rows);
}

// Wraps the single row in a set, so it takes the same path as bulkChangeAction. The sync mode
// comes from the job as stored now.
void CompareView::changeAction(const QUuid& pairId, const QString& path, FileAction action) {
    if (const std::optional<SyncJob> stored = job())
        state_.setAction(action, CompareRowSet{CompareRowID{pairId, path}}, jobId_, stored->syncMode);
}

void CompareView::bulkChangeAction(const CompareRowSet& rows, FileAction action) {
    if (const std::optional<SyncJob> stored = job())
        state_.setAction(action, rows, jobId_, stored->syncMode);
}

// An exclude is applied to the present trees at once, while an include marks the comparison as
// outdated. In both cases the pattern is saved with the job and then appended to the panel, so the
// panel's next Apply does not drop it.
void CompareView::addFilterPattern(const QUuid& pairId, const QString& pattern, bool exclude) {
    if (!exclude) {
        // An include only takes effect with a new comparison.
        needsRecompare_ = true;
        refreshBottomBar();
    }
    // The job as stored now, so edits saved since the window opened are kept.
    const std::optional<SyncJob> stored = job();
    const std::optional<SyncJob> updated = stored ? jobAddingPattern(*stored, pairId, pattern, exclude) : std::nullopt;
    if (!updated)
        return;
    state_.updateJob(*updated);
    if (exclude)
        state_.excludeMatching(jobId_, pairId, pattern);
    filtersPanel_->appendPattern(pairId, pattern, exclude);
}

void CompareView::applyFilters() {
    const std::optional<SyncJob> stored = job();
    if (!stored)
        return;
    // The panel's edits are laid over the stored job, and `stored` is kept unchanged so the two
    // can be compared below.
    const SyncJob updated = filtersPanel_->workingCopy().appliedTo(*stored);
    state_.updateJob(updated);
    refilterTrees(updated);
    if (jobFiltersChanged(*stored, updated))
        needsRecompare_ = true;
    filtersPanel_->load(updated, filterPairId());
    refreshBottomBar();
}

// Filters the existing trees again in the background with the given job. The result is stored only
// if it still belongs to the same comparison and no edit came in between.
void CompareView::refilterTrees(const SyncJob& updated) {
    if (!state_.comparisonTrees().contains(jobId_))
        return;
    const quint64 revision = treeRevision_;
    // No generation is a state of its own: none before and none after counts as the same
    // comparison, while none before and 1 after, or 4 before and 5 after, drops the result.
    const std::optional<int> generation = state_.comparisonGeneration().contains(jobId_)
        ? std::optional<int>(state_.comparisonGeneration().value(jobId_)) : std::nullopt;
    refilterTask_.start(
        [trees = state_.comparisonTrees().value(jobId_), updated](std::stop_token) { return refilteredTrees(trees, updated); },
        [this, revision, generation, updated](const Attempt<ComparisonTrees>& refiltered) {
            const ComparisonTrees* result = succeeded(refiltered);
            if (!result)
                return;
            const bool sameComparison = state_.comparisonGeneration().contains(jobId_)
                ? generation == state_.comparisonGeneration().value(jobId_) : !generation;
            if (!sameComparison || !state_.comparisonTrees().contains(jobId_))
                return;
            // The trees were edited meanwhile: start over from them rather than undo the edit.
            if (revision != treeRevision_) {
                // The new run captures the current trees and revision, so it ends once a pass
                // completes without an edit in between.
                refilterTrees(updated);
                return;
            }
            state_.storeRefilteredTrees(jobId_, *result);
        });
}

// The flag is cleared before the start, so it stands for filter changes made after this comparison
// was requested.
void CompareView::compareAgain() {
    needsRecompare_ = false;
    refreshBottomBar();
    state_.startCompare(jobId_);
}

// Starts the sync directly when there is no plan to make or the plan deletes nothing; a plan with
// deletions goes to confirmSync first. If making the plan fails, no sync is started.
void CompareView::requestSync() {
    const std::optional<SyncPlanRequest> request = state_.syncPlanRequest(jobId_);
    if (!request) {
        state_.startSync(jobId_);
        return;
    }
    // The plan prepares every tree as the sync will run it: off the UI thread.
    planTask_.start([request = *request](std::stop_token) { return request.make(); },
                    [this](const Attempt<SyncPlan>& made) {
                        const SyncPlan* plan = succeeded(made);
                        if (!plan)
                            return;
                        if (!plan->deletesAnything()) {
                            state_.startSync(jobId_);
                            return;
                        }
                        confirmSync(*plan);
                    });
}

// The callbacks are needed before the sheet exists, so they share a pointer that is filled in by
// the assignment. Being a QPointer, it turns null if the sheet is destroyed.
void CompareView::confirmSync(const SyncPlan& plan) {
    // The sheet closes itself through its own pointer: both answers drop the waiting plan.
    auto sheet = std::make_shared<QPointer<SheetContainer>>();
    *sheet = makeSyncConfirmSheet(
        this, plan, [sheet] { (*sheet)->close(); },
        [this, sheet] {
            (*sheet)->dismiss();
            state_.startSync(jobId_);
        });
    (*sheet)->present();
}

} // namespace ordel

// Compare and sync runs of AppState: each run on a thread of its own that owns its orchestrator;
// every report comes back as a queued call and counts only while its run is the job's current one.

#include "app/AppState.h"

#include "app/AfterSyncTrees.h"
#include "app/RunLog.h"
#include "app/RunSettings.h"
#include "app/UiLifeline.h"
#include "model/Cancellation.h"
#include "model/Error.h"
#include "model/LogService.h"
#include "model/Texts.h"
#include "platform/RunNotifications.h"

#include <thread>

namespace ordel {

namespace {

/// Starts `body` on a thread that holds the orchestrator until it ends; returns its stop source.
/// The thread is detached: the UI thread never joins it, and a cancelled run lets it go.
template <typename Body>
std::stop_source startRunThread(std::shared_ptr<SyncOrchestrator> orchestrator, Body body) {
    std::jthread thread([orchestrator = std::move(orchestrator), body = std::move(body)](std::stop_token stop) mutable {
        body(*orchestrator, stop);
        // The last reference may go here, off the UI thread and outside any callback.
        orchestrator.reset();
    });
    std::stop_source stop = thread.get_stop_source();
    thread.detach();
    return stop;
}

ComparisonSummary syncSummaryOf(const ComparisonTrees& trees, SyncMode mode) {
    ComparisonSummary total;
    for (const ComparisonTree& tree : trees)
        total = total.adding(tree.preparedForSync(mode).summary());
    return total;
}

} // namespace

std::shared_ptr<SyncOrchestrator> AppState::makeOrchestrator(const QUuid& jobId, const SyncJob& job) {
    auto orchestrator = std::make_shared<SyncOrchestrator>(job, config_.rcloneRemotes, services_.makeBackend);
    const quint64 orchestratorId = nextRunId_++;
    // Set once, before any run: the callbacks run on the orchestrator's threads under its lock,
    // so they only copy the value and queue it for the UI thread.
    auto deliver = [lifeline = lifeline_, jobId, orchestratorId](auto change) {
        lifeline->post([jobId, orchestratorId, change = std::move(change)](AppState& state) {
            if (state.isCurrentOrchestrator(jobId, orchestratorId))
                change(state);
        });
    };
    orchestrator->onStateChanged = [deliver, jobId](const OrchestratorState& value) {
        // A sync completes in `syncEnded`, with its result: the orchestrator says so before the
        // after-sync trees are built, and a report shown then would say there is no result.
        if (value.value == OrchestratorState::Case::completed)
            return;
        deliver([jobId, value](AppState& state) { state.setOrchestratorState(jobId, value); });
    };
    orchestrator->onProgressChanged = [deliver, jobId](const SyncProgress& value) {
        deliver([jobId, value](AppState& state) {
            state.syncProgress_.insert(jobId, value);
            emit state.syncProgressChanged(jobId);
            state.updateDockProgress();
        });
    };
    orchestrator->onLogEntry = [deliver, jobId](const std::vector<LogLine>& lines) {
        deliver([jobId, lines](AppState& state) { state.appendLog(jobId, lines); });
    };
    orchestrator->onComparisonReady = [deliver, jobId](const ComparisonTrees& trees) {
        deliver([jobId, trees](AppState& state) {
            state.comparisonTrees_.insert(jobId, trees);
            emit state.comparisonTreesChanged(jobId);
            state.bumpComparisonGeneration(jobId);
        });
    };
    orchestrator->onScanInfoChanged = [deliver, jobId](const ScanInfo& value) {
        deliver([jobId, value](AppState& state) {
            state.scanInfo_.insert(jobId, value);
            emit state.scanInfoChanged(jobId);
        });
    };
    orchestratorIds_.insert(jobId, orchestratorId);
    return orchestrator;
}

bool AppState::isCurrentOrchestrator(const QUuid& jobId, quint64 orchestratorId) const {
    const auto found = orchestratorIds_.constFind(jobId);
    return found != orchestratorIds_.constEnd() && *found == orchestratorId;
}

void AppState::releaseOrchestrator(const QUuid& jobId) {
    orchestratorIds_.remove(jobId);
    const auto found = activeOrchestrators_.find(jobId);
    if (found == activeOrchestrators_.end())
        return;
    std::shared_ptr<SyncOrchestrator> released = std::move(*found);
    activeOrchestrators_.erase(found);
    emit activeOrchestratorsChanged(jobId);
    // Its destructor joins the orchestrator's log flusher: not on the UI thread.
    std::thread([released = std::move(released)]() mutable { released.reset(); }).detach();
}

void AppState::setOrchestratorState(const QUuid& jobId, const OrchestratorState& value) {
    orchestratorStates_.insert(jobId, value);
    if (value.value != OrchestratorState::Case::completed)
        removeRemainingAfterSync(jobId);
    emit orchestratorStatesChanged(jobId);
}

void AppState::setSyncCancelRequested(const QUuid& jobId, bool requested) {
    if (requested == syncCancelRequested_.contains(jobId))
        return;
    if (requested)
        syncCancelRequested_.insert(jobId);
    else
        syncCancelRequested_.remove(jobId);
    emit syncCancelRequestedChanged(jobId);
}

void AppState::removeComparisonTrees(const QUuid& jobId) {
    if (comparisonTrees_.remove(jobId))
        emit comparisonTreesChanged(jobId);
}

void AppState::removeScanInfo(const QUuid& jobId) {
    if (scanInfo_.remove(jobId))
        emit scanInfoChanged(jobId);
}

void AppState::removeCompareStartTime(const QUuid& jobId) {
    if (compareStartTime_.remove(jobId))
        emit compareStartTimeChanged(jobId);
}

void AppState::removeCompareTask(const QUuid& jobId) {
    if (compareTasks_.remove(jobId))
        emit compareTasksChanged(jobId);
}

void AppState::bumpComparisonGeneration(const QUuid& jobId) {
    comparisonGeneration_[jobId] += 1;
    emit comparisonGenerationChanged(jobId);
}

void AppState::appendLog(const QUuid& jobId, const std::vector<LogLine>& lines) {
    syncLogFirstLine_[jobId] += appendRunLog(syncLogs_[jobId], lines);
    emit syncLogsChanged(jobId);
}

void AppState::replaceLog(const QUuid& jobId, QList<LogLine> lines) {
    syncLogFirstLine_[jobId] += syncLogs_.value(jobId).size();
    syncLogs_.insert(jobId, std::move(lines));
    emit syncLogsChanged(jobId);
}

// ---- Compare ------------------------------------------------------------------------------------

void AppState::startCompare(const QUuid& jobId) {
    refreshMountOrigins(jobId);
    const std::optional<SyncJob> stored = job(jobId);
    if (!stored || syncTasks_.contains(jobId))
        return;
    if (const auto running = compareTasks_.value(jobId))
        running->stop.request_stop();

    std::shared_ptr<SyncOrchestrator> orchestrator = makeOrchestrator(jobId, *stored);
    if (auto previous = activeOrchestrators_.value(jobId))
        std::thread([previous = std::move(previous)]() mutable { previous.reset(); }).detach();
    activeOrchestrators_.insert(jobId, orchestrator);
    emit activeOrchestratorsChanged(jobId);
    setOrchestratorState(jobId, OrchestratorState::Case::connecting);
    compareStartTime_.insert(jobId, QDateTime::currentDateTimeUtc());
    emit compareStartTimeChanged(jobId);
    replaceLog(jobId, {});
    removeScanInfo(jobId);
    removeComparisonTrees(jobId);

    auto run = std::make_shared<Run>();
    run->id = nextRunId_++;
    run->stop = startRunThread(orchestrator, [lifeline = lifeline_, jobId, runId = run->id](
                                                 SyncOrchestrator& running, std::stop_token stop) {
        std::optional<OrchestratorState> finalState;
        std::optional<QString> thrown;
        try {
            running.runComparison(stop);
            finalState = running.state();
        } catch (const CancellationError&) {
        } catch (const Error& failure) {
            thrown = failure.description();
        } catch (const std::exception& failure) {
            thrown = QString::fromUtf8(failure.what());
        }
        lifeline->post([=](AppState& state) { state.compareEnded(jobId, runId, finalState, thrown); });
    });
    compareTasks_.insert(jobId, run);
    emit compareTasksChanged(jobId);
}

void AppState::compareEnded(const QUuid& jobId, quint64 runId, const std::optional<OrchestratorState>& finalState,
                            const std::optional<QString>& thrownError) {
    // A superseded or cancelled compare's end changes nothing of the run that replaced it.
    const auto current = compareTasks_.value(jobId);
    if (!current || current->id != runId)
        return;
    if (finalState) {
        setOrchestratorState(jobId, *finalState);
        if (finalState->value == OrchestratorState::Case::error) {
            if (config_.settings.soundOnError)
                playSound(SoundEvent::error);
        } else if (config_.settings.soundOnCompletion) {
            playSound(SoundEvent::completion);
        }
    } else if (thrownError) {
        setOrchestratorState(jobId, OrchestratorState::error(*thrownError));
        if (config_.settings.soundOnError)
            playSound(SoundEvent::error);
    } else {
        setOrchestratorState(jobId, OrchestratorState::Case::idle);
        removeComparisonTrees(jobId);
        removeScanInfo(jobId);
    }
    removeCompareStartTime(jobId);
    removeCompareTask(jobId);
}

void AppState::cancelCompare(const QUuid& jobId) {
    if (const auto running = compareTasks_.value(jobId))
        running->stop.request_stop();
    removeCompareTask(jobId);
    setOrchestratorState(jobId, OrchestratorState::Case::idle);
    releaseOrchestrator(jobId);
    removeComparisonTrees(jobId);
    removeScanInfo(jobId);
    removeCompareStartTime(jobId);
}

void AppState::compareWindowClosed(const QUuid& jobId) {
    if (!syncTasks_.contains(jobId) && isBusy(jobId))
        cancelCompare(jobId);
}

// ---- Sync ---------------------------------------------------------------------------------------

bool AppState::startSync(const QUuid& jobId) {
    const std::shared_ptr<SyncOrchestrator> orchestrator = activeOrchestrators_.value(jobId);
    if (!orchestrator || syncTasks_.contains(jobId) || compareTasks_.contains(jobId))
        return false;
    if (orchestratorState(jobId).value != OrchestratorState::Case::readyToSync)
        return false;
    const std::optional<SyncJob> stored = job(jobId);
    if (!stored)
        return false;
    QHash<QUuid, QStringList> added;
    switch (comparisonValidity(orchestrator->job(), *stored)) {
    case ComparisonValidity::stale:
        // The comparison was made with other settings: syncing it could delete by rules the
        // user has just changed.
        emit syncRefused(jobId, localized("sync.jobChanged"));
        return false;
    case ComparisonValidity::narrowedByExcludes:
        added = addedExcludes(orchestrator->job(), *stored);
        break;
    case ComparisonValidity::valid:
        break;
    }

    setOrchestratorState(jobId, OrchestratorState::Case::syncing);
    setSyncCancelRequested(jobId, false);
    if (config_.settings.dockProgress || config_.settings.notifyOnSyncEnd)
        std::thread(&prepareNotifications).detach();
    // A repeated run must not start at the previous run's 100 %.
    if (syncProgress_.remove(jobId))
        emit syncProgressChanged(jobId);
    // The comparison's lines go at once; the plan line follows from the run's thread.
    replaceLog(jobId, {});

    auto run = std::make_shared<Run>();
    run->id = nextRunId_++;
    run->stop = startRunThread(orchestrator, [lifeline = lifeline_, jobId, runId = run->id,
                                              mode = orchestrator->job().syncMode, added,
                                              trees = comparisonTrees_.value(jobId)](SyncOrchestrator& running,
                                                                                    std::stop_token stop) {
        SyncResult result;
        result.startDate = result.endDate = QDateTime::currentDateTimeUtc();
        ComparisonTrees updated;
        try {
            // Trees may hold millions of entries: they are narrowed, prepared and counted here,
            // and their after-sync form built here, never on the UI thread. Excludes added
            // since the comparison only hold paths back: this run leaves out what they match.
            const ComparisonTrees narrowed = treesNarrowedBy(trees, added);
            const ComparisonSummary plan = syncSummaryOf(narrowed, mode);
            // Queued before the run reports anything, so the plan line comes first.
            lifeline->post([=](AppState& state) { state.logSyncPlan(jobId, runId, plan); });
            result = running.runSync(narrowed, stop);
            const QHash<QUuid, PathSet> applied = running.lastApplied();
            for (auto tree = narrowed.cbegin(); tree != narrowed.cend(); ++tree)
                updated.insert(tree.key(), afterSyncTree(tree.value(), applied.value(tree.key())));
        } catch (const std::exception& failure) {
            // Out of memory on a huge tree, say: the run ends with the failure as its error and
            // its result is still stored. What it changed is not known, so no tree is kept to
            // sync from; a new comparison shows where things stand.
            const QDateTime now = QDateTime::currentDateTimeUtc();
            result.endDate = now;
            result.errors.push_back(SyncError{QUuid::createUuid(), QString(), errorText(failure), now});
            updated.clear();
        }
        lifeline->post([=](AppState& state) { state.syncEnded(jobId, runId, result, updated); });
    });
    syncTasks_.insert(jobId, run);
    emit syncTasksChanged(jobId);
    return true;
}

void AppState::logSyncPlan(const QUuid& jobId, quint64 runId, const ComparisonSummary& plan) {
    const auto current = syncTasks_.value(jobId);
    if (!current || current->id != runId)
        return;
    const QString planLine = localized("log.sync.plan %lld %lld", {plan.toCopy, plan.toDelete});
    replaceLog(jobId, {LogLine{planLine, LogLine::Kind::info}});
}

void AppState::syncEnded(const QUuid& jobId, quint64 runId, const SyncResult& result, const ComparisonTrees& updated) {
    const auto current = syncTasks_.value(jobId);
    if (!current || current->id != runId)
        return;
    current->ended = true;
    comparisonTrees_.insert(jobId, updated);
    emit comparisonTreesChanged(jobId);
    bumpComparisonGeneration(jobId);
    syncResults_.insert(jobId, result);
    emit syncResultsChanged(jobId);
    setOrchestratorState(jobId, OrchestratorState::Case::completed);
    countRemainingAfterSync(jobId);
    if (!result.errors.empty()) {
        if (config_.settings.soundOnError)
            playSound(SoundEvent::error);
    } else if (config_.settings.soundOnCompletion) {
        playSound(SoundEvent::completion);
    }

    // The job is stored once a load being read has ended, so the result is never lost to it.
    whenConfigSettled([this, jobId, runId, result] {
        std::optional<SyncJob> finished = job(jobId);
        if (!finished) {
            finishSyncTask(jobId, runId);
            return;
        }
        finished->lastRun = QDateTime::currentDateTimeUtc();
        finished->lastResult = result;
        updateJob(*finished);
        // The task counts as running until its result is on disk.
        afterPendingSaves(this, [this, jobId, runId, finished = *finished, result] {
            if (config_.settings.notifyOnSyncEnd)
                postNotification(finished, result);
            finishSyncTask(jobId, runId);
        });
    });
}

void AppState::finishSyncTask(const QUuid& jobId, quint64 runId) {
    const auto current = syncTasks_.value(jobId);
    if (!current || current->id != runId)
        return;
    syncTasks_.remove(jobId);
    emit syncTasksChanged(jobId);
    setSyncCancelRequested(jobId, false);
    updateDockProgress();
}

ComparisonSummary AppState::syncSummary(const QUuid& jobId) const {
    const std::shared_ptr<SyncOrchestrator> orchestrator = activeOrchestrators_.value(jobId);
    if (!orchestrator)
        return {};
    return syncSummaryOf(comparisonTrees_.value(jobId), orchestrator->job().syncMode);
}

void AppState::countRemainingAfterSync(const QUuid& jobId) {
    const std::shared_ptr<SyncOrchestrator> orchestrator = activeOrchestrators_.value(jobId);
    if (!orchestrator)
        return;
    const quint64 countId = nextRunId_++;
    remainingCounts_.insert(jobId, countId);
    // Preparing every tree for a sync takes long on large trees.
    runInBackground(
        lifeline_,
        [trees = comparisonTrees_.value(jobId),
         mode = orchestrator->job().syncMode]() -> std::optional<ComparisonSummary> {
            try {
                return syncSummaryOf(trees, mode);
            } catch (const std::exception& failure) {
                LogService::log(QStringLiteral("Counting what a sync left failed: ") + errorText(failure),
                                LogLevel::error, QStringLiteral("App"));
                return std::nullopt;
            }
        },
        [jobId, countId](AppState& state, std::optional<ComparisonSummary> remaining) {
            if (state.remainingCounts_.value(jobId) != countId)
                return;
            state.remainingCounts_.remove(jobId);
            if (!remaining)
                return;
            state.remainingAfterSync_.insert(jobId, *remaining);
            emit state.remainingAfterSyncChanged(jobId);
        });
}

void AppState::removeRemainingAfterSync(const QUuid& jobId) {
    remainingCounts_.remove(jobId);
    if (remainingAfterSync_.remove(jobId))
        emit remainingAfterSyncChanged(jobId);
}

std::optional<SyncPlanRequest> AppState::syncPlanRequest(const QUuid& jobId) const {
    const std::shared_ptr<SyncOrchestrator> orchestrator = activeOrchestrators_.value(jobId);
    if (!orchestrator)
        return std::nullopt;
    const std::optional<SyncJob> stored = job(jobId);
    const SyncJob& compared = orchestrator->job();
    return SyncPlanRequest{compared, comparisonTrees_.value(jobId),
                           stored ? addedExcludes(compared, *stored) : QHash<QUuid, QStringList>()};
}

void AppState::returnToComparison(const QUuid& jobId) {
    if (syncTasks_.contains(jobId) || !activeOrchestrators_.contains(jobId))
        return;
    setOrchestratorState(jobId, OrchestratorState::Case::readyToSync);
}

void AppState::cancelSync(const QUuid& jobId) {
    const auto running = syncTasks_.value(jobId);
    if (!running)
        return;
    setSyncCancelRequested(jobId, true);
    running->stop.request_stop();
}

void AppState::cancelAllSyncs() {
    for (const QUuid& jobId : syncTasks())
        cancelSync(jobId);
}

void AppState::storeUnfinishedSyncs() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QUuid& jobId : syncTasks()) {
        const std::shared_ptr<Run> run = syncTasks_.value(jobId);
        std::optional<SyncJob> stopped = job(jobId);
        if (run->ended || !stopped)
            continue;
        SyncResult result;
        result.startDate = run->startDate;
        result.endDate = now;
        result.cancelled = true;
        // What the run did before the quit is not known: the result must not read as a clean stop.
        result.errors.push_back(SyncError{QUuid::createUuid(), QString(), localized("sync.unfinishedAtQuit"), now});
        stopped->lastRun = now;
        stopped->lastResult = result;
        updateJob(*stopped);
    }
}

} // namespace ordel

#pragma once

#include "app/CompareRowID.h"
#include "app/SftpPasswords.h"
#include "app/SyncPlan.h"
#include "compare/FileEntry.h"
#include "model/LogLine.h"
#include "model/OrdelConfig.h"
#include "model/SyncJob.h"
#include "model/SyncResult.h"
#include "platform/Sounds.h"
#include "providers/MountOrigins.h"
#include "rclone/RcloneResolution.h"
#include "sync/OrchestratorState.h"
#include "sync/SyncOrchestrator.h"
#include "sync/SyncProgress.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace ordel {

class ConfigService;
class LauncherEntry;
class RunNotificationResponses;
class SerialWorker;
template <typename Target>
class UiLifeline;

/// A selection parked while an edit is unsaved: absent = nothing parked; present and empty =
/// the overview was asked for; present with an id = that job was asked for.
using PendingSelection = std::optional<std::optional<QUuid>>;

/// What a finished asynchronous operation reports: nothing on success, else the error's text.
using OperationDone = std::function<void(const std::optional<QString>& error)>;

/// The one application state: the configuration in memory, the main window's selection with
/// its parked requests, and per job everything of its compare and sync runs.
///
/// Lives on the UI thread and is touched only there. Each field has its own change signal;
/// per-job maps signal with the job id. Assigning an equal value to a plain field notifies
/// nobody; `config`, `comparisonTrees` and `syncProgress` notify on every assignment, and a
/// change of one map entry always notifies.
///
/// Nothing here waits on disk, keychain, network or D-Bus: configuration loads and saves run
/// in order on one serial worker; keychain and mount-origin work run on background threads;
/// each run has a thread of its own that owns its orchestrator. Results come back as queued
/// calls; a result whose run was superseded or cancelled, or whose state object is gone,
/// changes nothing.
class AppState : public QObject {
    Q_OBJECT
public:
    /// The desktop services the state drives. The defaults reach the real ones; tests may
    /// record instead (the sound player) or point at another folder (the configuration).
    struct Services {
        /// The configuration file service; the shared one when null.
        std::shared_ptr<ConfigService> configService;
        /// Plays the completion or error sound; `playSound` of the platform layer when empty.
        std::function<void(SoundEvent)> playSound;
        /// Posts the end-of-run notification (called on a background thread);
        /// `postRunNotification` when empty.
        std::function<void(const SyncJob&, const SyncResult&)> postNotification;
        /// Shows the launcher progress and badge; the session-bus launcher entry when null.
        std::shared_ptr<LauncherEntry> launcher;
        /// Builds each side's backend of a run; `makeProvider` over the configured remotes when
        /// empty. Tests hand in scripted backends for fault paths.
        ProviderMaker makeBackend;
    };

    explicit AppState(QObject* parent = nullptr);
    AppState(Services services, QObject* parent = nullptr);
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    /// The application's one instance, made on first use on the UI thread.
    static AppState& shared();

    // ---- Fields, in the order of their meaning -------------------------------------------

    const OrdelConfig& config() const { return config_; }
    const std::optional<QString>& configLoadError() const { return configLoadError_; }
    const std::optional<QString>& configBackupPath() const { return configBackupPath_; }
    /// Why the last save of the configuration failed; absent once a save or a load succeeds.
    /// While it is set the file holds less than memory: every change saves again.
    const std::optional<QString>& configSaveError() const { return configSaveError_; }
    const std::optional<QUuid>& selectedJobId() const { return selectedJobId_; }
    const std::optional<SyncJob>& unsavedEdit() const { return unsavedEdit_; }
    const PendingSelection& pendingSelection() const { return pendingSelection_; }
    const std::optional<SyncJob>& pendingNewJob() const { return pendingNewJob_; }
    int selectionEpoch() const { return selectionEpoch_; }
    const QHash<QUuid, std::shared_ptr<SyncOrchestrator>>& activeOrchestrators() const { return activeOrchestrators_; }
    /// The jobs with a running compare task.
    QSet<QUuid> compareTasks() const;
    /// The jobs with a sync task: present from the start of a sync until its result is written.
    QSet<QUuid> syncTasks() const;
    const QSet<QUuid>& syncCancelRequested() const { return syncCancelRequested_; }
    const QHash<QUuid, OrchestratorState>& orchestratorStates() const { return orchestratorStates_; }
    const QHash<QUuid, ComparisonTrees>& comparisonTrees() const { return comparisonTrees_; }
    const QHash<QUuid, int>& comparisonGeneration() const { return comparisonGeneration_; }
    const QHash<QUuid, SyncProgress>& syncProgress() const { return syncProgress_; }
    const QHash<QUuid, SyncResult>& syncResults() const { return syncResults_; }
    /// What the comparison of each job whose sync has ended still holds (`syncSummary` of its
    /// after-sync trees): counted off the UI thread once the sync has stored those trees, and
    /// gone when the job's run state leaves `completed`.
    const QHash<QUuid, ComparisonSummary>& remainingAfterSync() const { return remainingAfterSync_; }
    const QHash<QUuid, QList<LogLine>>& syncLogs() const { return syncLogs_; }
    /// The number of the first line of each job's run log; the lines after it are numbered on.
    /// A job's numbers are never reused (a new log starts after the last line of the old one),
    /// so a view tells appended and cut lines apart without comparing texts. 0 when absent.
    qint64 syncLogFirstLine(const QUuid& jobId) const { return syncLogFirstLine_.value(jobId); }
    const QHash<QUuid, ScanInfo>& scanInfo() const { return scanInfo_; }
    const QHash<QUuid, QDateTime>& compareStartTime() const { return compareStartTime_; }

    // ---- Conveniences over the fields -------------------------------------------------------

    /// The stored job with that id.
    std::optional<SyncJob> job(const QUuid& jobId) const;
    /// The job's run state; idle when it has none.
    OrchestratorState orchestratorState(const QUuid& jobId) const;
    /// Connecting, scanning, comparing or syncing.
    bool isBusy(const QUuid& jobId) const;
    static bool isBusyState(const OrchestratorState& state);
    bool hasCompareTask(const QUuid& jobId) const { return compareTasks_.contains(jobId); }
    bool hasSyncTask(const QUuid& jobId) const { return syncTasks_.contains(jobId); }
    /// The first load of the configuration has ended (successfully or not). Until then the
    /// job list is the default one and commands that change the configuration stay disabled.
    bool isConfigReady() const { return configReady_; }
    /// A load is being read; commands that change the configuration wait for it.
    bool isConfigLoading() const { return loadsInFlight_ > 0; }
    /// The first load has ended and no load runs. Otherwise the operations that change the job
    /// list or the settings are refused, so views disable the commands that call them.
    bool isConfigSettled() const { return configReady_ && loadsInFlight_ == 0; }
    /// Changes may be made and written: the configuration is loaded, no load runs and the last
    /// load did not fail.
    bool canChangeConfig() const;
    /// Saves handed to the worker and not written yet.
    bool hasPendingSaves() const { return savesInFlight_ > 0; }

    // ---- Configuration --------------------------------------------------------------------

    /// Starts the log, reads the configuration and, when it was read, sets the log threshold
    /// and refreshes the mount origins. Ordered after any save still queued. A successful load
    /// clears `configLoadError`.
    void loadConfig();
    /// Writes the configuration as it is now, after every save queued earlier. Writes nothing
    /// while the configuration is not ready or the last load failed.
    void saveConfig();
    /// Records from which network share each local folder of the job (every job when absent)
    /// was mounted; saves once when an endpoint changed. Not awaited by any flow.
    void refreshMountOrigins(std::optional<QUuid> jobId = std::nullopt,
                             std::optional<KnownMountOrigins> knownOrigins = std::nullopt);
    /// Replaces the settings of the Settings window whole; jobs and remotes are kept. Saves,
    /// sets the log threshold, and redraws the launcher progress.
    void applySettings(const AppSettings& settings);
    /// Calls `done` on the UI thread once every save queued so far is written (or failed, as
    /// `configSaveError` then tells of the last of them).
    void afterPendingSaves(QObject* context, std::function<void()> done);

    // ---- Job list ---------------------------------------------------------------------------

    /// Replaces the stored job of the same id, saves, and refreshes its mount origins.
    void updateJob(const SyncJob& job);
    /// An editor's save: the fields the editor does not edit (`lastRun`, `lastResult`) are
    /// taken from the job as stored now, so a run that ended during the edit keeps its result.
    void saveEditedJob(const SyncJob& edited);
    /// Appends, selects and saves the job; parks it while an edit is unsaved.
    void addJob(const SyncJob& job);
    /// Selects the job (absent = the overview); parks the request while an edit is unsaved.
    void selectJob(const std::optional<QUuid>& jobId);
    /// Set by the job editor while its copy differs from the stored job.
    void setUnsavedEdit(const std::optional<SyncJob>& edit);
    /// Takes its arguments by value: callers pass the parked values, which this clears.
    void resolvePendingSelection(bool save, PendingSelection target, std::optional<SyncJob> newJob);
    void dropPendingSelection();
    void setJobGroup(const std::optional<QString>& group, const QUuid& jobId);
    /// Reorders the displayed jobs `ids` (a group or a filtered list) among their own slots.
    void moveJobs(const QList<QUuid>& ids, const QSet<int>& sourceOffsets, int destinationOffset);
    void deleteJob(const QUuid& jobId);
    /// Selects the job a clicked notification is about and asks for the main window.
    void activateJobFromNotification(const QUuid& jobId);

    // ---- rclone remotes ---------------------------------------------------------------------

    /// Stores the parameters in the keychain and the remote in the configuration. An edit is
    /// refused while a job reaching the remote (under its old or new name, also through wrapping
    /// remotes) is busy; an edit forgets the two-way memories of the pairs reaching it.
    /// Refused while the configuration cannot be changed. `done` runs on the UI thread unless
    /// `context` is gone.
    void saveRcloneRemote(const RcloneRemote& remote, const RcloneParameters& parameters, QObject* context,
                          OperationDone done);
    /// Removes the keychain item, the remote, and the two-way memories of the pairs that reached
    /// it. Refused while the configuration cannot be changed.
    void deleteRcloneRemote(const RcloneRemote& remote, QObject* context = nullptr, OperationDone done = {});
    /// The jobs (labels) and remotes (names) that name the remote directly. Reads the keychain
    /// on a background thread; `done` runs on the UI thread.
    void rcloneRemoteUsers(const QString& name, QObject* context, std::function<void(QStringList)> done) const;
    bool isJobBusyWithRemotes(const SyncJob& job, const QSet<QString>& remoteNames) const;
    /// The name and every configured remote that reaches it through wrapping remotes.
    /// Reads the keychain: call it off the UI thread.
    static QSet<QString> dependentRemoteNames(const QString& name, const std::vector<RcloneRemote>& remotes);
    /// What uses the remote directly: job labels, then remote names. Reads the keychain.
    static QStringList rcloneRemoteUsers(const QString& name, const QList<SyncJob>& jobs,
                                         const std::vector<RcloneRemote>& remotes);
    static const QSet<QString>& wrappingRemoteTypes();

    // ---- SFTP passwords ---------------------------------------------------------------------

    /// Stores the password of the login in its keychain item, off the UI thread. Refused while
    /// the configuration cannot be changed, as remote changes are. `done` gets nothing on
    /// success, else the text to show; it runs on the UI thread unless `context` is gone.
    void saveSftpPassword(const SftpIdentity& identity, const QString& password, QObject* context,
                          OperationDone done);

    // ---- Comparison edits -------------------------------------------------------------------

    /// Leaves the path and everything below it out of this run by hand: a change of the
    /// filters never brings them back. False when the pair has no tree.
    bool excludeTemporarily(const QUuid& jobId, const QUuid& pairId, const QString& relativePath);
    /// Leaves out what an exclude pattern just added to the job's filters matches, as the
    /// filters would: a later change of them may bring it back. False when the pair has no tree.
    bool excludeMatching(const QUuid& jobId, const QUuid& pairId, const QString& pattern);
    void setAction(FileAction action, const CompareRowSet& rows, const QUuid& jobId, SyncMode mode);
    /// Excludes each row's path and everything below it from this run by hand, in one change
    /// per pair.
    void excludeTemporarily(const QUuid& jobId, const QList<CompareRowID>& rows);
    /// Stores the job's trees re-judged against its edited filters (the compare window's
    /// filters panel); nothing when the job has no trees.
    void storeRefilteredTrees(const QUuid& jobId, const ComparisonTrees& trees);

    // ---- Runs -------------------------------------------------------------------------------

    /// Compares the stored job on a thread of its own; a running compare of the job is
    /// superseded. Nothing but the mount-origin refresh when the job is gone or syncing.
    void startCompare(const QUuid& jobId);
    void cancelCompare(const QUuid& jobId);
    /// The compare window of the job closed: a running comparison is cancelled, a sync never.
    void compareWindowClosed(const QUuid& jobId);
    /// Syncs the compared job. Refused (false) when it has no orchestrator, already syncs, is
    /// still comparing, is not ready to sync, is gone, or when its stored settings differ from
    /// those it was compared with (then `syncRefused` carries the message). Exclude patterns
    /// added since the comparison are applied to its trees first. The trees are prepared and
    /// counted for the log's plan line on the run's thread, not on the calling one.
    bool startSync(const QUuid& jobId);
    /// What a sync of the job's trees would do, counted on the calling thread.
    ComparisonSummary syncSummary(const QUuid& jobId) const;
    /// What the plan of a sync of the job is made from; none when the job has no comparison.
    std::optional<SyncPlanRequest> syncPlanRequest(const QUuid& jobId) const;
    void returnToComparison(const QUuid& jobId);
    void cancelSync(const QUuid& jobId);
    /// Asks every running sync to stop (the quit guard's stop).
    void cancelAllSyncs();
    /// Stores a cancelled result, as the last run of its job, for every sync still under way that
    /// has not reported its own: the application quits without waiting any longer for them.
    void storeUnfinishedSyncs();
    /// Combines the progress of the running syncs into the launcher bar and badge.
    void updateDockProgress();

signals:
    void configChanged();
    void configLoadErrorChanged();
    void configBackupPathChanged();
    void configSaveErrorChanged();
    void selectedJobIdChanged();
    void unsavedEditChanged();
    void pendingSelectionChanged();
    void pendingNewJobChanged();
    void selectionEpochChanged();
    void activeOrchestratorsChanged(const QUuid& jobId);
    void compareTasksChanged(const QUuid& jobId);
    void syncTasksChanged(const QUuid& jobId);
    void syncCancelRequestedChanged(const QUuid& jobId);
    void orchestratorStatesChanged(const QUuid& jobId);
    void comparisonTreesChanged(const QUuid& jobId);
    void comparisonGenerationChanged(const QUuid& jobId);
    void syncProgressChanged(const QUuid& jobId);
    void syncResultsChanged(const QUuid& jobId);
    void remainingAfterSyncChanged(const QUuid& jobId);
    void syncLogsChanged(const QUuid& jobId);
    void scanInfoChanged(const QUuid& jobId);
    void compareStartTimeChanged(const QUuid& jobId);

    /// `isConfigReady` or `isConfigLoading` changed.
    void configReadinessChanged();
    /// A sync was refused for a reason the user must hear (the job changed since its comparison).
    void syncRefused(const QUuid& jobId, const QString& message);
    /// A clicked notification asks for the main window.
    void mainWindowRequested();

private:
    /// A running compare or sync task: its id tells its reports apart from a later run's.
    struct Run {
        quint64 id = 0;
        std::stop_source stop;
        QDateTime startDate = QDateTime::currentDateTimeUtc();
        /// A sync's result has arrived and is being stored.
        bool ended = false;
    };

    void setConfig(OrdelConfig config);
    void setConfigLoadError(const std::optional<QString>& error);
    void setConfigBackupPath(const std::optional<QString>& path);
    void setConfigSaveError(const std::optional<QString>& error);
    void saveEnded(const std::optional<QString>& error);
    void setSelectedJobId(const std::optional<QUuid>& jobId);
    void setPendingSelection(const PendingSelection& selection);
    void setPendingNewJob(const std::optional<SyncJob>& job);
    void setOrchestratorState(const QUuid& jobId, const OrchestratorState& state);
    void setSyncCancelRequested(const QUuid& jobId, bool requested);
    void removeComparisonTrees(const QUuid& jobId);
    void removeScanInfo(const QUuid& jobId);
    void removeCompareStartTime(const QUuid& jobId);
    void removeCompareTask(const QUuid& jobId);
    void bumpComparisonGeneration(const QUuid& jobId);
    /// Refuses (and logs) a change of the configuration before the first load or during a load.
    bool mayChangeConfig(const char* operation) const;
    /// Runs `change` now, or once the load being read has ended.
    void whenConfigSettled(std::function<void()> change);
    void loadEnded(std::optional<OrdelConfig> loaded, std::optional<QString> error, bool decodingFailed,
                   std::optional<QString> backupPath);
    void applyMountOrigins(const QList<SyncJob>& detected);
    void playSound(SoundEvent event) const;
    void postNotification(const SyncJob& job, const SyncResult& result) const;

    // Runs (AppStateRuns.cpp).
    std::shared_ptr<SyncOrchestrator> makeOrchestrator(const QUuid& jobId, const SyncJob& job);
    bool isCurrentOrchestrator(const QUuid& jobId, quint64 orchestratorId) const;
    void compareEnded(const QUuid& jobId, quint64 runId, const std::optional<OrchestratorState>& finalState,
                      const std::optional<QString>& thrownError);
    /// `updated`: the trees the sync started with, in their after-sync form.
    /// The log of the job's running sync starts with what the run will do.
    void logSyncPlan(const QUuid& jobId, quint64 runId, const ComparisonSummary& plan);
    void syncEnded(const QUuid& jobId, quint64 runId, const SyncResult& result, const ComparisonTrees& updated);
    void finishSyncTask(const QUuid& jobId, quint64 runId);
    /// Counts `remainingAfterSync` of the job's trees as they are now; a newer count supersedes it.
    void countRemainingAfterSync(const QUuid& jobId);
    void removeRemainingAfterSync(const QUuid& jobId);
    void appendLog(const QUuid& jobId, const std::vector<LogLine>& lines);
    /// Starts the job's run log anew, numbered after the lines of the one it replaces.
    void replaceLog(const QUuid& jobId, QList<LogLine> lines);
    void releaseOrchestrator(const QUuid& jobId);

    Services services_;
    std::shared_ptr<UiLifeline<AppState>> lifeline_;
    std::unique_ptr<SerialWorker> configWorker_;
    std::unique_ptr<RunNotificationResponses> notificationResponses_;

    OrdelConfig config_;
    std::optional<QString> configLoadError_;
    std::optional<QString> configBackupPath_;
    std::optional<QString> configSaveError_;
    std::optional<QUuid> selectedJobId_;
    std::optional<SyncJob> unsavedEdit_;
    PendingSelection pendingSelection_;
    std::optional<SyncJob> pendingNewJob_;
    int selectionEpoch_ = 0;
    QHash<QUuid, std::shared_ptr<SyncOrchestrator>> activeOrchestrators_;
    QHash<QUuid, std::shared_ptr<Run>> compareTasks_;
    QHash<QUuid, std::shared_ptr<Run>> syncTasks_;
    QSet<QUuid> syncCancelRequested_;
    QHash<QUuid, OrchestratorState> orchestratorStates_;
    QHash<QUuid, ComparisonTrees> comparisonTrees_;
    QHash<QUuid, int> comparisonGeneration_;
    QHash<QUuid, SyncProgress> syncProgress_;
    QHash<QUuid, SyncResult> syncResults_;
    QHash<QUuid, ComparisonSummary> remainingAfterSync_;
    /// The count of `remainingAfterSync` each job waits for; others' results are dropped.
    QHash<QUuid, quint64> remainingCounts_;
    QHash<QUuid, QList<LogLine>> syncLogs_;
    QHash<QUuid, qint64> syncLogFirstLine_;
    QHash<QUuid, ScanInfo> scanInfo_;
    QHash<QUuid, QDateTime> compareStartTime_;

    /// The orchestrator whose reports count for each job; others' late reports are dropped.
    QHash<QUuid, quint64> orchestratorIds_;
    quint64 nextRunId_ = 1;
    bool configReady_ = false;
    int loadsInFlight_ = 0;
    int savesInFlight_ = 0;
    std::vector<std::function<void()>> afterLoad_;
};

} // namespace ordel

/*
 * Holds the configuration, the selection and the state of runs for the user interface, and keeps
 * file access off its thread. Loads and saves queue on one serial worker, and their outcomes
 * return through the lifeline to loadEnded() and saveEnded(). A change to the job list edits
 * config_ in memory, emits configChanged and then queues a save of the whole configuration.
 * Changes asked for during a load are refused or parked, and after a failed load nothing is
 * written, so the file on disk survives. While an edit is unsaved, a new selection or job waits in
 * the pending fields until it is resolved or dropped.
 */
#include "app/AppState.h"

#include "app/DockProgress.h"
#include "app/SerialWorker.h"
#include "app/UiLifeline.h"
#include "model/ConfigService.h"
#include "model/JsonReader.h"
#include "model/LogService.h"
#include "platform/LauncherEntry.h"
#include "platform/RunNotifications.h"

#include <QCoreApplication>
#include <QThread>

namespace ordel {

namespace {

const QString kCategory = QStringLiteral("App");

void logApp(const QString& message, LogLevel level) {
    LogService::log(message, level, kCategory);
}

/// The elements at `sources` taken out in their order and inserted before the element that
/// stood at `destination` (at the end when it is the array's length).
QList<QUuid> movedList(const QList<QUuid>& ids, const QSet<int>& sources, int destination) {
    QList<QUuid> moving;
    QList<QUuid> staying;
    // Counts the staying elements before the destination, which is an index into the list before
    // anything is taken out. With A B C D, source 0 and destination 3, B and C are counted, so A
    // goes in at 2 and the result is B C A D.
    int insertAt = 0;
    for (int index = 0; index < ids.size(); ++index) {
        if (sources.contains(index)) {
            moving.append(ids[index]);
        } else {
            if (index < destination)
                ++insertAt;
            staying.append(ids[index]);
        }
    }
    QList<QUuid> result = staying.mid(0, insertAt);
    result.append(moving);
    result.append(staying.mid(insertAt));
    return result;
}

} // namespace

AppState::AppState(QObject* parent) : AppState(Services{}, parent) {}

AppState::AppState(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      lifeline_(std::make_shared<UiLifeline<AppState>>(this)),
      configWorker_(std::make_unique<SerialWorker>()) {
    // The shared service is not owned here, so the pointer gets a deleter that does nothing. A
    // service the caller supplied is kept as it is.
    if (!services_.configService)
        services_.configService = std::shared_ptr<ConfigService>(&ConfigService::shared(), [](ConfigService*) {});
    if (!services_.playSound)
        services_.playSound = &ordel::playSound;
    if (!services_.postNotification)
        services_.postNotification = &ordel::postRunNotification;
    if (!services_.launcher)
        services_.launcher = std::make_shared<LauncherEntry>();
    notificationResponses_ = std::make_unique<RunNotificationResponses>();
    connect(notificationResponses_.get(), &RunNotificationResponses::jobActivated, this,
            &AppState::activateJobFromNotification);
}

AppState::~AppState() {
    // Queued tasks and background threads hold their own reference to the lifeline, so it can
    // outlive this object and has to be told first that the state is going away.
    lifeline_->cut();
    // Runs may outlive the state; each holds its own orchestrator and stops at our request.
    for (const auto& run : std::as_const(compareTasks_))
        run->stop.request_stop();
    // configWorker_ is destroyed last among what matters here: it writes the saves still queued.
}

// The instance is created on first use and never deleted, so its destructor does not run at exit.
// Code that has to go on only after the queued saves uses afterPendingSaves().
AppState& AppState::shared() {
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    static AppState* instance = new AppState;
    return *instance;
}

// ---- Fields -------------------------------------------------------------------------------------

QSet<QUuid> AppState::compareTasks() const {
    return QSet<QUuid>(compareTasks_.keyBegin(), compareTasks_.keyEnd());
}

QSet<QUuid> AppState::syncTasks() const {
    return QSet<QUuid>(syncTasks_.keyBegin(), syncTasks_.keyEnd());
}

// Returns a copy: a change to it has no effect on the configuration until it is handed to
// updateJob() or saveEditedJob(). An unknown id gives an empty result.
std::optional<SyncJob> AppState::job(const QUuid& jobId) const {
    for (const SyncJob& job : config_.jobs)
        if (job.id == jobId)
            return job;
    return std::nullopt;
}

OrchestratorState AppState::orchestratorState(const QUuid& jobId) const {
    return orchestratorStates_.value(jobId);
}

// Only the four working phases count; a job that waits in readyToSync is not busy.
bool AppState::isBusyState(const OrchestratorState& state) {
    using Case = OrchestratorState::Case;
    return state.value == Case::connecting || state.value == Case::scanning || state.value == Case::comparing
        || state.value == Case::syncing;
}

bool AppState::isBusy(const QUuid& jobId) const {
    const auto found = orchestratorStates_.constFind(jobId);
    return found != orchestratorStates_.constEnd() && isBusyState(*found);
}

// Stricter than mayChangeConfig(), which ignores a load error: after a failed load a change can
// still be made in memory, but saveConfig() refuses to write it.
bool AppState::canChangeConfig() const {
    return isConfigSettled() && !configLoadError_;
}

// Emits without comparing old and new, unlike the setters after it, which return early on an equal
// value so that their signals mean a real change.
void AppState::setConfig(OrdelConfig config) {
    config_ = std::move(config);
    emit configChanged();
}

void AppState::setConfigLoadError(const std::optional<QString>& error) {
    if (configLoadError_ == error)
        return;
    configLoadError_ = error;
    emit configLoadErrorChanged();
}

void AppState::setConfigBackupPath(const std::optional<QString>& path) {
    if (configBackupPath_ == path)
        return;
    configBackupPath_ = path;
    emit configBackupPathChanged();
}

void AppState::setConfigSaveError(const std::optional<QString>& error) {
    if (configSaveError_ == error)
        return;
    configSaveError_ = error;
    emit configSaveErrorChanged();
}

void AppState::setSelectedJobId(const std::optional<QUuid>& jobId) {
    if (selectedJobId_ == jobId)
        return;
    selectedJobId_ = jobId;
    emit selectedJobIdChanged();
}

void AppState::setUnsavedEdit(const std::optional<SyncJob>& edit) {
    if (unsavedEdit_ == edit)
        return;
    unsavedEdit_ = edit;
    emit unsavedEditChanged();
}

void AppState::setPendingSelection(const PendingSelection& selection) {
    if (pendingSelection_ == selection)
        return;
    pendingSelection_ = selection;
    emit pendingSelectionChanged();
}

void AppState::setPendingNewJob(const std::optional<SyncJob>& job) {
    if (pendingNewJob_ == job)
        return;
    pendingNewJob_ = job;
    emit pendingNewJobChanged();
}

// ---- Configuration ------------------------------------------------------------------------------

void AppState::loadConfig() {
    // Raised before the task is posted, so the load counts as in flight from this call until
    // loadEnded() and not just while the worker reads.
    ++loadsInFlight_;
    emit configReadinessChanged();
    std::shared_ptr<ConfigService> service = services_.configService;
    // The worker is serial: a load asked for while saves are queued reads what they wrote.
    configWorker_->post([service, lifeline = lifeline_] {
        LogService::shared().start();
        std::optional<OrdelConfig> loaded;
        std::optional<QString> error;
        std::optional<QString> backup;
        bool decodingFailed = false;
        try {
            loaded = service->load();
            LogService::shared().setMinLevel(loaded->settings.logLevel);
        } catch (const DecodingError& failure) {
            // Only content that cannot be decoded leads to a backup of the file; the other
            // failures pass on just their text.
            error = failure.description();
            decodingFailed = true;
            backup = service->backupUnreadableFile();
        } catch (const Error& failure) {
            error = failure.description();
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        lifeline->post([=](AppState& state) { state.loadEnded(loaded, error, decodingFailed, backup); });
    });
}

void AppState::loadEnded(std::optional<OrdelConfig> loaded, std::optional<QString> error, bool decodingFailed,
                         std::optional<QString> backupPath) {
    --loadsInFlight_;
    if (loaded) {
        setConfig(std::move(*loaded));
        setConfigLoadError(std::nullopt);
        setConfigSaveError(std::nullopt); // memory is what the file holds again
        logApp(QStringLiteral("Configuration chargée: %1 jobs").arg(config_.jobs.size()), LogLevel::info);
    } else {
        // The error can be dereferenced because each catch in loadConfig() fills it when no
        // configuration was loaded. The configuration in memory stays as it was.
        logApp(QStringLiteral("Erreur chargement config: ") + *error, LogLevel::error);
        setConfigLoadError(error);
        if (decodingFailed)
            setConfigBackupPath(backupPath);
    }
    // Set after a failed load too, so the interface can go on and show the error; the load error
    // set above is what still blocks saving.
    configReady_ = true;
    emit configReadinessChanged();
    if (loaded)
        refreshMountOrigins();
    // With two loads in flight, the first to end leaves the parked changes waiting, since the
    // second would replace the configuration they had altered.
    if (loadsInFlight_ == 0) {
        std::vector<std::function<void()>> waiting;
        // The list is emptied before the changes run, so one that parks another change adds to a
        // fresh list and not to the one being iterated.
        waiting.swap(afterLoad_);
        for (auto& change : waiting)
            change();
    }
}

bool AppState::mayChangeConfig(const char* operation) const {
    if (isConfigSettled())
        return true;
    logApp(QStringLiteral("%1 refused: the configuration is being read").arg(QString::fromLatin1(operation)),
           LogLevel::warning);
    return false;
}

// Runs the change before returning when the configuration is settled. Otherwise it runs after the
// last load in flight has ended, whether that load succeeded or not, so the change itself must
// cope with a load error.
void AppState::whenConfigSettled(std::function<void()> change) {
    if (isConfigSettled())
        change();
    else
        afterLoad_.push_back(std::move(change));
}

void AppState::saveConfig() {
    if (configLoadError_) {
        logApp(QStringLiteral("Config not saved: the file on disk could not be read and is protected"), LogLevel::error);
        return;
    }
    if (!isConfigSettled()) {
        // Writing now could replace the file by the defaults shown before it was read.
        logApp(QStringLiteral("Config not saved: the configuration is being read"), LogLevel::error);
        return;
    }
    ++savesInFlight_;
    // The configuration is copied at the moment of the call: edits made while this save waits go
    // into a later one, and the worker never reads config_ itself.
    configWorker_->post([service = services_.configService, copy = config_, lifeline = lifeline_] {
        std::optional<QString> error;
        try {
            service->save(copy);
        } catch (const std::exception& failure) {
            error = errorText(failure);
            logApp(QStringLiteral("Erreur sauvegarde config: ") + *error, LogLevel::error);
        }
        lifeline->post([error](AppState& state) { state.saveEnded(error); });
    });
}

void AppState::saveEnded(const std::optional<QString>& error) {
    --savesInFlight_;
    // Each save writes the whole configuration, so the last one to end tells how the file stands.
    setConfigSaveError(error);
}

// Because the worker is serial, a task posted now runs after the saves queued before it; the
// callback then returns through the lifeline. Saves asked for later are not waited for.
void AppState::afterPendingSaves(QObject* context, std::function<void()> done) {
    QPointer<QObject> guard(context);
    // The guard is null both when no context was given and when the context has since been
    // destroyed. This flag tells the two apart, so that the callback is dropped only in the second
    // case.
    const bool hasContext = context != nullptr;
    configWorker_->post([lifeline = lifeline_, guard, hasContext, done = std::move(done)] {
        lifeline->post([guard, hasContext, done](AppState&) {
            if (!hasContext || guard)
                done();
        });
    });
}

void AppState::refreshMountOrigins(std::optional<QUuid> jobId, std::optional<KnownMountOrigins> knownOrigins) {
    // Without a job id all jobs are handled. Callers that have just changed the list pass the
    // origins they gathered beforehand.
    const KnownMountOrigins origins = knownOrigins ? *knownOrigins : knownMountOrigins(config_.jobs);
    QList<SyncJob> handled;
    for (const SyncJob& job : std::as_const(config_.jobs))
        if (!jobId || job.id == *jobId)
            handled.append(job);
    if (handled.isEmpty())
        return;
    // Volume queries may hang on a dead network mount: a thread of their own, awaited by nobody.
    runInBackground(
        lifeline_,
        [handled, origins] {
            // Works on copies of the jobs, so the thread never touches config_;
            // applyMountOrigins() merges the findings later.
            QList<SyncJob> detected;
            for (const SyncJob& job : handled)
                detected.append(fillMissingMountOrigins(job, origins));
            return detected;
        },
        [](AppState& state, QList<SyncJob> detected) { state.applyMountOrigins(detected); });
}

void AppState::applyMountOrigins(const QList<SyncJob>& detected) {
    if (!isConfigSettled())
        return; // the configuration being read replaces what was detected for
    bool changed = false;
    // The configuration may have changed while the detection ran, so findings are matched by job
    // id and pair id. Jobs or pairs deleted in the meantime are passed over, and other edits are
    // kept.
    for (const SyncJob& found : detected) {
        for (SyncJob& job : config_.jobs) {
            if (job.id != found.id)
                continue;
            for (const FolderPair& foundPair : found.pairs)
                for (FolderPair& pair : job.pairs)
                    if (pair.id == foundPair.id) {
                        // The operator |= does not short-circuit, so the target is handled even
                        // when the source has already changed.
                        changed |= adoptMountOrigin(pair.source, foundPair.source);
                        changed |= adoptMountOrigin(pair.target, foundPair.target);
                    }
            break;
        }
    }
    // Saving only on a real change spares a file write after each detection that found nothing
    // new.
    if (!changed)
        return;
    emit configChanged();
    saveConfig();
}

void AppState::applySettings(const AppSettings& settings) {
    if (!mayChangeConfig("Settings change"))
        return;
    OrdelConfig changed = config_;
    changed.settings = settings;
    const LogLevel level = settings.logLevel;
    setConfig(std::move(changed));
    // Loads set the level on this same worker, so a load queued earlier cannot put the old level
    // back over the new one.
    configWorker_->post([level] { LogService::shared().setMinLevel(level); });
    saveConfig();
    // The display depends on one of the settings, so it is refreshed now and not left until the
    // next progress update.
    updateDockProgress();
}

// ---- Job list -----------------------------------------------------------------------------------

void AppState::updateJob(const SyncJob& job) {
    if (!mayChangeConfig("Job update"))
        return;
    // If the job is no longer in the list, the loop ends without a match and nothing is changed,
    // announced or saved.
    for (SyncJob& stored : config_.jobs) {
        if (stored.id != job.id)
            continue;
        // Gathered before the stored job is overwritten, because origins known only from its old
        // value would be lost afterwards.
        const KnownMountOrigins origins = knownMountOrigins(config_.jobs);
        stored = job.reconcileHostThreads(stored);
        emit configChanged();
        saveConfig();
        refreshMountOrigins(job.id, origins);
        return;
    }
}

void AppState::saveEditedJob(const SyncJob& edited) {
    SyncJob value = edited;
    // A run may have ended while the edit was open. The stored run data is therefore taken over,
    // or saving the edit would bring back the older result.
    if (const std::optional<SyncJob> stored = job(edited.id)) {
        value.lastRun = stored->lastRun;
        value.lastResult = stored->lastResult;
    }
    updateJob(value);
}

void AppState::addJob(const SyncJob& job) {
    // The job is only parked here, not added: resolvePendingSelection() takes it up again once the
    // edit is settled, and dropPendingSelection() discards it.
    if (unsavedEdit_) {
        setPendingNewJob(job);
        setPendingSelection(std::optional<QUuid>(job.id));
        return;
    }
    if (!mayChangeConfig("New job"))
        return;
    const KnownMountOrigins origins = knownMountOrigins(config_.jobs);
    config_.jobs.append(job);
    // The job is in the list and announced before it is selected, so whoever reacts to the new
    // selection can find it.
    emit configChanged();
    setSelectedJobId(job.id);
    saveConfig();
    refreshMountOrigins(job.id, origins);
}

void AppState::selectJob(const std::optional<QUuid>& jobId) {
    if (jobId == selectedJobId_)
        return;
    if (!unsavedEdit_)
        setSelectedJobId(jobId);
    else
        setPendingSelection(jobId);
}

// The target has two levels: an empty one means that no selection is waiting, while one that holds
// an empty job id clears the selection. It is ignored when there is a new job, because addJob()
// selects that itself. Both are passed by value, so clearing the pending fields below cannot alter
// them.
void AppState::resolvePendingSelection(bool save, PendingSelection target, std::optional<SyncJob> newJob) {
    if (save && unsavedEdit_)
        saveEditedJob(*unsavedEdit_);
    // Has to come before addJob(), which would otherwise see the unsaved edit and park the new job
    // again.
    setUnsavedEdit(std::nullopt);
    setPendingSelection(std::nullopt);
    setPendingNewJob(std::nullopt);
    if (newJob)
        addJob(*newJob);
    else if (target)
        setSelectedJobId(*target);
}

void AppState::dropPendingSelection() {
    setPendingSelection(std::nullopt);
    setPendingNewJob(std::nullopt);
    // The selected job has not changed, so its own signal stays silent; the raised epoch still
    // tells listeners that the attempted change was dropped.
    ++selectionEpoch_;
    emit selectionEpochChanged();
}

void AppState::setJobGroup(const std::optional<QString>& group, const QUuid& jobId) {
    if (!mayChangeConfig("Group change"))
        return;
    for (SyncJob& job : config_.jobs) {
        if (job.id != jobId)
            continue;
        job.group = JobGroup::trimmedName(group);
        emit configChanged();
        saveConfig();
        return;
    }
}

void AppState::moveJobs(const QList<QUuid>& ids, const QSet<int>& sourceOffsets, int destinationOffset) {
    if (!mayChangeConfig("Job move"))
        return;
    // The offsets refer to the given ids, which may be only part of the job list, and not to
    // positions in the configuration.
    const QList<QUuid> moved = movedList(ids, sourceOffsets, destinationOffset);
    const QSet<QUuid> idSet(ids.begin(), ids.end());
    // A set smaller than the list means duplicate ids, for which no clear order exists.
    if (idSet.size() < ids.size())
        return;
    QList<qsizetype> positions;
    QHash<QUuid, SyncJob> byId;
    for (qsizetype index = 0; index < config_.jobs.size(); ++index) {
        const SyncJob& job = config_.jobs[index];
        if (idSet.contains(job.id)) {
            positions.append(index);
            byId.insert(job.id, job);
        }
    }
    // Rejects the move if an id is no longer in the configuration or occurs there twice. Nothing
    // has been written yet, so the list is never left half reordered.
    if (positions.size() != moved.size() || QSet<QUuid>(byId.keyBegin(), byId.keyEnd()) != idSet)
        return;
    QList<SyncJob> reordered;
    for (const QUuid& id : moved)
        if (byId.contains(id))
            reordered.append(byId.value(id));
    if (reordered.size() != positions.size())
        return;
    // Only the slots held by the given jobs are refilled. With A X B Y C, the ids A B C and C
    // moved to the front, slots 0, 2 and 4 receive C, A and B, giving C X A Y B.
    for (qsizetype k = 0; k < positions.size(); ++k)
        config_.jobs[positions[k]] = reordered[k];
    emit configChanged();
    saveConfig();
}

void AppState::deleteJob(const QUuid& jobId) {
    if (!mayChangeConfig("Job deletion"))
        return;
    config_.jobs.removeIf([&](const SyncJob& job) { return job.id == jobId; });
    emit configChanged();
    if (selectedJobId_ == jobId) {
        // An edit of the deleted job has nothing left to be saved to, and keeping it would make
        // later selections wait.
        if (unsavedEdit_ && unsavedEdit_->id == jobId)
            setUnsavedEdit(std::nullopt);
        setSelectedJobId(std::nullopt);
    }
    saveConfig();
}

void AppState::activateJobFromNotification(const QUuid& jobId) {
    emit mainWindowRequested();
    // Goes through selectJob() so that an unsaved edit still makes the new selection wait.
    selectJob(jobId);
}

// ---- Services -----------------------------------------------------------------------------------

void AppState::playSound(SoundEvent event) const {
    services_.playSound(event);
}

// The thread gets copies of the function, the job and the result but no pointer to this object, so
// it may outlive the state.
void AppState::postNotification(const SyncJob& job, const SyncResult& result) const {
    // Up to a few seconds on the bus: never on the UI thread, never awaited.
    std::thread([post = services_.postNotification, job, result] { post(job, result); }).detach();
}

void AppState::updateDockProgress() {
    // Worked out afresh from the setting, the running syncs and their progress, so repeated calls
    // are harmless.
    const DockDisplay display = dockDisplay(config_.settings.dockProgress, syncTasks(), syncProgress_);
    services_.launcher->update(display.fraction, display.finished, display.count);
}

} // namespace ordel

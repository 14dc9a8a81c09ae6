/*
 * Carries out the plan of a comparison: file deletions, folder removals, folder creations, copies,
 * and last the deletions that depend on a newer file being in place. File work passes through
 * runFileTasks to processEntry, which checks, attempts and retries one item; attempt adds the
 * watchdog, and perform does the copy or deletion. The workers share the result, the progress, the
 * applied paths, the rate window and the write tracker, all guarded by mutex_. Helpers such as
 * log, noteItemDone, applyResult, recordError and emitProgress take no lock themselves and expect
 * the caller to hold it.
 */
#include "sync/SyncEngine.h"

#include "compare/TimeTolerance.h"
#include "model/Cancellation.h"
#include "model/LogService.h"
#include "model/Texts.h"
#include "providers/LocalProvider.h"
#include "providers/PathRules.h"
#include "providers/ProviderErrors.h"
#include "rclone/RcloneError.h"
#include "sftp/SftpSession.h"
#include "sync/BoundedRunner.h"
#include "model/Error.h"

#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <map>
#include <numeric>

namespace ordel {

namespace {

constexpr qint64 kMostWorkers = 50;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
const QString kCategory = QStringLiteral("Sync");

using Action = FileActionResult::ActionType;

bool isCopy(FileAction action) {
    return action == FileAction::copyToTarget || action == FileAction::copyToSource;
}

bool isDeletion(FileAction action) {
    return action == FileAction::deleteFromTarget || action == FileAction::deleteFromSource;
}


bool sameSizeAndTime(const FileEntry& a, const FileEntry& b) {
    return a.size == b.size && sameModificationTime(a.modificationDate, b.modificationDate);
}

/// The item at `path` now, or nothing when it does not exist. Any other failure to look is
/// thrown: a check that cannot see the destination must not pass as "absent".
std::optional<FileEntry> statIfPresent(SyncProvider& provider, const QString& path) {
    try {
        return provider.stat(path);
    } catch (const PosixError& error) {
        // ENOTDIR means that a parent in the path is not a folder, so nothing can exist at the
        // path either.
        if (error.code == ENOENT || error.code == ENOTDIR)
            return std::nullopt;
        throw;
    } catch (const RcloneError& error) {
        if (error.status == 404)
            return std::nullopt;
        throw;
    } catch (const SFTPRequestError& error) {
        if (isNoSuchFile(error))
            return std::nullopt;
        throw;
    }
}


QString timeoutMessage(double operationTimeout) {
    // The cap keeps the conversion to qint64 in range: the largest qint64 rounds up to 2^63 as a
    // double, which no qint64 can hold. Fractions are cut off, so 30.9 shows as 30.
    const double seconds = std::min(operationTimeout, double(std::numeric_limits<qint64>::max() / 2));
    return QStringLiteral("Timeout (%1s)").arg(qint64(seconds));
}

/// Sleeps the retry delay; a stop request ends the wait at once.
void sleepUnlessStopped(double seconds, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Nothing notifies this local condition and its predicate is always false, so the wait ends
    // only with the delay or through the stop token. A negative delay counts as zero.
    wake.wait_for(lock, stop, std::chrono::duration<double>(std::max(seconds, 0.0)), [] { return false; });
}

/// The plan order interleaved across parent folders: the first item of every folder, then the
/// second, and so on. Workers that create and rename files in one folder wait on each other for
/// that folder's lock; spread over folders they really run in parallel.
std::vector<const ComparisonEntry*> spreadOverFolders(const std::vector<const ComparisonEntry*>& planOrder) {
    std::vector<std::vector<const ComparisonEntry*>> byFolder;
    // Folders are remembered by index, not by reference, since adding a folder may move the lists.
    QHash<QString, std::size_t> folderIndex;
    for (const ComparisonEntry* entry : planOrder) {
        const QString parent = entry->parentPath();
        auto found = folderIndex.constFind(parent);
        if (found == folderIndex.cend()) {
            found = folderIndex.insert(parent, byFolder.size());
            byFolder.emplace_back();
        }
        byFolder[*found].push_back(entry);
    }
    std::vector<const ComparisonEntry*> spread;
    spread.reserve(planOrder.size());
    std::vector<std::size_t> unfinished(byFolder.size());
    std::iota(unfinished.begin(), unfinished.end(), 0);
    // With folder A holding a1, a2, a3 and B holding b1, the rounds give a1, b1, then a2, then a3.
    // A folder leaves the list once its last item is taken, which keeps the index below in range.
    for (std::size_t round = 0; !unfinished.empty(); ++round) {
        for (const std::size_t folder : unfinished)
            spread.push_back(byFolder[folder][round]);
        std::erase_if(unfinished, [&](std::size_t folder) { return byFolder[folder].size() == round + 1; });
    }
    return spread;
}

/// A copy carries the compared time, so the source it read must be the file compared: one
/// written since is refused rather than stored under a time that makes it look unchanged.
void requireComparedSource(const ReadFileStatus& read, const FileEntry& compared) {
    // Where the reader gives no valid time, the size alone decides.
    if (read.size != compared.size
        || (read.modificationDate.isValid() && !sameModificationTime(read.modificationDate, compared.modificationDate)))
        throw ChangedSinceComparisonError();
}

/// The source's chunks passed on to a writer, the file judged before the writer sees the end
/// (and so before it commits): by the bytes read and the status the reader took from the open
/// file, or a fresh look at the source where the backend's reader cannot tell.
class ComparedSourceStream final : public ByteStream {
public:
    ComparedSourceStream(ByteStream& source, const FileEntry& compared, std::function<FileEntry()> look)
        : source_(source), compared_(compared), look_(std::move(look)) {}

    std::optional<QByteArray> next(std::stop_token stop) override {
        std::optional<QByteArray> chunk = source_.next(stop);
        if (chunk) {
            read_ += chunk->size();
            // Going past the compared size already proves a change, so a file that grew is refused
            // at the first chunk too many instead of being read to its end.
            if (read_ > compared_.size)
                throw ChangedSinceComparisonError();
            return chunk;
        }
        // Reached only at the end of the source, where a difference means that the file shrank:
        // 900 bytes read of a compared 1000 are refused.
        if (read_ != compared_.size)
            throw ChangedSinceComparisonError();
        if (const std::optional<ReadFileStatus> status = source_.readFileStatus()) {
            requireComparedSource(*status, compared_);
        } else {
            const FileEntry now = look_();
            requireComparedSource({now.size, now.modificationDate}, compared_);
        }
        return std::nullopt;
    }

private:
    ByteStream& source_;
    const FileEntry& compared_;
    std::function<FileEntry()> look_;
    qint64 read_ = 0;
};

/// One attempt's own cancellation: the run's stop or the watchdog's timeout.
struct AttemptControl {
    std::stop_source stop;
    // Set by the watchdog's handler and read by the worker, hence atomic.
    std::atomic<bool> timedOut{false};
};

} // namespace

ChangedSinceComparisonError::ChangedSinceComparisonError()
    : Error(localized("error.changed.sinceCompare")) {}

/// The lists `execute` derives from a tree, each in tree order.
struct SyncEngine::Plan {
    std::vector<const ComparisonEntry*> fileDeletions;
    std::vector<const ComparisonEntry*> folders;
    std::vector<const ComparisonEntry*> foldersToCreate;
    std::vector<const ComparisonEntry*> copies;
    std::vector<const ComparisonEntry*> deferredDeletions;
    std::vector<const ComparisonEntry*> foldersOnBothSides;
    /// Files the comparison left as they are; what the user held back is not among them.
    qint64 identicalFiles = 0;

    // The lists hold pointers into the tree's entries, so the tree must outlive the plan and stay
    // unchanged meanwhile. They may overlap: a folder to create stands in `folders` too.
    explicit Plan(const ComparisonTree& tree) {
        for (const ComparisonEntry& entry : tree.entries) {
            // Stands before the isChangeable test so that folders it would filter out are still
            // collected for the attribute pass.
            if (entry.isDirectory() && !entry.isTemporarilyExcluded && entry.sourceEntry && entry.targetEntry)
                foldersOnBothSides.push_back(&entry);
            if (!entry.isDirectory() && !entry.isTemporarilyExcluded && entry.action == FileAction::identical)
                ++identicalFiles;
            if (!entry.isChangeable())
                continue;
            if (entry.isDirectory()) {
                folders.push_back(&entry);
                if (isCopy(entry.action))
                    foldersToCreate.push_back(&entry);
            } else if (entry.action == FileAction::deleteFromTarget && tree.supersededBy.contains(entry.relativePath())) {
                // Held back until after the copies, since only then is it known whether the newer
                // file arrived.
                deferredDeletions.push_back(&entry);
            } else if (isDeletion(entry.action)) {
                fileDeletions.push_back(&entry);
            } else {
                // A changeable file with any action other than a deletion lands here; perform
                // reports one that is not a copy either as skipped.
                copies.push_back(&entry);
            }
        }
    }
};

// Both providers are borrowed through pointers that are dereferenced here, so neither may be null
// and both must outlive the engine. The other members read setup_, so the class must declare it
// before them. The thread count is held between 1 and 50: a setting of 0 gives one worker, 200
// gives fifty.
SyncEngine::SyncEngine(SyncEngineSetup setup)
    : setup_(std::move(setup)), source_(*setup_.sourceProvider), target_(*setup_.targetProvider),
      localSource_(dynamic_cast<LocalProvider*>(setup_.sourceProvider)),
      localTarget_(dynamic_cast<LocalProvider*>(setup_.targetProvider)),
      bound_(std::size_t(std::clamp<qint64>(setup_.threadCount, 1, kMostWorkers))), progress_(setup_.jobProgress),
      rate_(setup_.rateSamples) {}

SyncEngine::~SyncEngine() = default;

// Copies the set under the lock, so it can be asked for while workers are still adding to it.
PathSet SyncEngine::appliedPaths() const {
    std::lock_guard lock(mutex_);
    return appliedPaths_;
}

SyncProgress SyncEngine::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

std::vector<RateSample> SyncEngine::rateSamples() const {
    std::lock_guard lock(mutex_);
    return rate_.samples();
}

// Meant for one call per engine: finished_, the counts of the result and the applied paths are not
// set back here.
SyncResult SyncEngine::execute(const ComparisonTree& tree, std::stop_token stop) {
    const Plan plan(tree);
    {
        std::lock_guard lock(mutex_);
        result_.startDate = result_.endDate = QDateTime::currentDateTimeUtc();
        result_.filesIdentical = plan.identicalFiles;
        progress_ = setup_.jobProgress;
        progress_.threads = qint64(bound_);
        emitProgress(true);
    }
    // Without a positive limit there is no watchdog, and attempt then runs each item directly on
    // the run's stop token.
    if (setup_.options.operationTimeout > 0)
        watchdog_ = std::make_unique<InactivityWatchdog>();

    // The order matters: files leave a folder before the folder is removed, a path freed by a
    // deletion can be taken by what follows, and folders are created before files are copied into
    // them.
    runFileTasks(plan.fileDeletions, stop);
    removeFolders(plan.folders, stop);
    createFolders(plan.foldersToCreate, stop);
    runFileTasks(plan.copies, stop);
    runDeferredDeletions(tree, plan.deferredDeletions, stop);
    // Nothing after this point is watched, and destroying the watchdog ends its thread.
    watchdog_.reset();
    {
        std::lock_guard lock(mutex_);
        // From here on emitProgress gives no estimated end, so the final report carries none.
        finished_ = true;
    }
    if (!stop.stop_requested())
        syncDirectoryAttributes(plan.foldersOnBothSides);

    std::lock_guard lock(mutex_);
    emitProgress(true);
    result_.endDate = QDateTime::currentDateTimeUtc();
    return result_;
}

void SyncEngine::runFileTasks(const std::vector<const ComparisonEntry*>& planOrder, std::stop_token stop) {
    const std::vector<const ComparisonEntry*> entries = spreadOverFolders(planOrder);
    // Each worker handles its item without the lock and takes it only to book the result, so a
    // slow transfer does not hold up the others. processEntry hands back ordinary failures as
    // results, which lets the remaining items go on.
    runBounded(entries.size(), bound_, stop, [&](std::size_t index) {
        const FileActionResult result = processEntry(*entries[index], stop);
        std::lock_guard lock(mutex_);
        applyResult(result);
    });
}

void SyncEngine::removeFolders(const std::vector<const ComparisonEntry*>& folders, std::stop_token stop) {
    // Tree order puts a folder before its contents: walking backwards removes contents first.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (stop.stop_requested())
            return;
        const ComparisonEntry& entry = **it;
        const QString& path = entry.relativePath();
        // The list holds the folders to create as well, and those are passed over here. An unsafe
        // path is dropped without an error entry.
        if (!isSafeRelativePath(path) || !isDeletion(entry.action))
            continue;
        const bool onTarget = entry.action == FileAction::deleteFromTarget;
        try {
            (onTarget ? target_ : source_).removeDirectory(path);
            std::lock_guard lock(mutex_);
            log(localized(onTarget ? QStringLiteral("log.dir.deleted %@") : QStringLiteral("log.dir.deleted.source %@"),
                          {path}),
                LogLine::Kind::deleted);
            appliedPaths_.insert(path);
            // Removed folders are counted together with deleted files.
            result_.filesDeleted += 1;
        } catch (const DirectoryNotEmptyError& error) {
            std::lock_guard lock(mutex_);
            // A folder that still holds something is kept with a warning and counted as skipped,
            // not as an error. At most three leftovers are named: a, b, c and d show as "a, b,
            // c…".
            if (error.leftovers.isEmpty()) {
                log(localized("log.dir.kept %@", {path}), LogLine::Kind::warning);
            } else {
                QString names = error.leftovers.mid(0, 3).join(QStringLiteral(", "));
                if (error.leftovers.size() > 3)
                    names += QStringLiteral("…");
                log(localized("log.dir.kept.items %@ %@", {path, names}), LogLine::Kind::warning);
            }
            result_.filesSkipped += 1;
        } catch (const std::exception& error) {
            std::lock_guard lock(mutex_);
            recordError(path, errorText(error));
        }
    }
}

void SyncEngine::createFolders(const std::vector<const ComparisonEntry*>& folders, std::stop_token stop) {
    // Grouped by the slashes in the path: `a` has depth 0, `a/b` depth 1 and `a/b/c` depth 2. The
    // ordered map then yields the shallowest group first.
    std::map<qsizetype, std::vector<const ComparisonEntry*>> byDepth;
    for (const ComparisonEntry* folder : folders)
        byDepth[folder->relativePath().count(QLatin1Char('/'))].push_back(folder);
    for (const auto& [depth, group] : byDepth) {
        if (stop.stop_requested())
            return;
        // A depth starts only once every folder above it exists.
        runBounded(group.size(), bound_, stop, [&](std::size_t index) {
            if (const std::optional<QString> error = createDirectoryEntry(*group[index])) {
                std::lock_guard lock(mutex_);
                recordError(group[index]->relativePath(), *error);
            }
        });
    }
}

// Returns the error text for the caller to record. An empty return does not prove that the folder
// was created: an unsafe path and a cancellation give one too, and neither enters appliedPaths_.
std::optional<QString> SyncEngine::createDirectoryEntry(const ComparisonEntry& entry) {
    const QString& path = entry.relativePath();
    if (!isSafeRelativePath(path))
        return std::nullopt;
    const bool onTarget = entry.action == FileAction::copyToTarget;
    SyncProvider& written = onTarget ? target_ : source_;
    SyncProvider& read = onTarget ? source_ : target_;
    try {
        written.createDirectory(path);
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (const std::exception& error) {
        return errorText(error);
    }
    // Done before the lock is taken, because it talks to both providers and would hold up the
    // other workers.
    copyExtendedAttributes(path, read, written);
    std::lock_guard lock(mutex_);
    log(localized(onTarget ? QStringLiteral("log.dir.created %@") : QStringLiteral("log.dir.created.source %@"), {path}),
        LogLine::Kind::created);
    appliedPaths_.insert(path);
    progress_.completedFolders += 1;
    progress_.currentFile = path;
    emitProgress(false);
    return std::nullopt;
}

void SyncEngine::runDeferredDeletions(const ComparisonTree& tree,
                                      const std::vector<const ComparisonEntry*>& deferred, std::stop_token stop) {
    if (stop.stop_requested() || deferred.empty())
        return;
    // Covers the whole tree, since the deferred list holds only the older files and the newer ones
    // must be found by path.
    PathMap<const ComparisonEntry*> byPath;
    for (const ComparisonEntry& entry : tree.entries)
        byPath.insert(entry.relativePath(), &entry);
    std::vector<const ComparisonEntry*> goAhead;
    {
        std::lock_guard lock(mutex_);
        for (const ComparisonEntry* entry : deferred) {
            // An older file of a series goes only once its newer replacement is in place.
            const QString newer = tree.supersededBy.value(entry->relativePath());
            const ComparisonEntry* const* replacement = byPath.find(newer);
            // The newer file is in place when this run applied its entry, or when it is on the
            // target and both its current and its original action are identical; an entry whose
            // action was altered to identical does not qualify. A newer path missing from the tree
            // keeps the older file. If the copy of the newer file failed, neither condition holds
            // and the older one stays.
            const bool newerInPlace = replacement
                && (appliedPaths_.contains(newer)
                    || ((*replacement)->targetEntry && (*replacement)->action == FileAction::identical
                        && (*replacement)->originalAction == FileAction::identical));
            if (newerInPlace) {
                goAhead.push_back(entry);
                continue;
            }
            log(localized("log.newestOnly.kept %@", {entry->relativePath()}), LogLine::Kind::warning);
            result_.filesSkipped += 1;
            // No more work follows for a kept file, so the progress counts it as completed
            // although the result counts it as skipped.
            progress_.completedFiles += 1;
        }
    }
    runFileTasks(goAhead, stop);
}

// Brings one file action to its final result, retrying where that can help. Each round takes back
// the byte count of the round before, checks the destination of a copy, and runs the attempt; the
// handlers only note what went wrong, and the code after them decides between retry and failure.
FileActionResult SyncEngine::processEntry(const ComparisonEntry& entry, std::stop_token stop) {
    const QString& path = entry.relativePath();
    const auto failure = [&](const QString& message) { return FileActionResult{path, Action::error, message, 0}; };
    if (!isSafeRelativePath(path))
        return failure(UnsafePathError().description());
    for (qint64 attempts = 0;;) {
        // A stop that arrives during the retry delay ends here, so the item is reported as
        // skipped, not as failed.
        if (stop.stop_requested())
            return {path, Action::skipped, {}, 0};
        {
            // Bytes of an earlier attempt count again only when they are sent again.
            std::lock_guard lock(mutex_);
            // An attempt that failed after 40 MB takes those 40 MB off the total again. The
            // tracker entry must go too, or recordWriteProgress would measure the new attempt
            // against the old count.
            if (const auto counted = writeProgressTracker_.constFind(path); counted != writeProgressTracker_.cend()) {
                progress_.completedBytes -= *counted;
                writeProgressTracker_.erase(counted);
            }
        }
        QString message;
        bool timedOut = false;
        bool cancelled = false;
        bool retryable = true;
        try {
            // Every copy first checks its destination, on fresh comparisons too: a change made
            // since the comparison is reported, never overwritten unseen. The check belongs to
            // the attempt, so a server that fails to answer it once is asked again.
            if (isCopy(entry.action))
                verifyDestination(entry);
            return attempt(entry, stop);
        } catch (const OperationTimeoutError&) {
            // The two specific handlers stand ahead of the std::exception one because the first
            // match wins, and a timeout needs its own message and log line.
            timedOut = true;
            message = timeoutMessage(setup_.options.operationTimeout);
        } catch (const CancellationError& error) {
            cancelled = true;
            message = error.description();
        } catch (const std::exception& error) {
            // Neither of these is retried. For a changed file a repeat would test against the same
            // compared entry and be refused again.
            retryable = !dynamic_cast<const IncompleteTransferError*>(&error)
                && !dynamic_cast<const ChangedSinceComparisonError*>(&error);
            message = errorText(error);
        }
        // After a stop, only a cancellation becomes "skipped"; a real failure that came first is
        // still reported as an error.
        if (stop.stop_requested())
            return cancelled ? FileActionResult{path, Action::skipped, {}, 0} : failure(message);
        attempts += 1;
        // A retry count of 3 allows four attempts: failures one to three pass this test and the
        // fourth does not. A count of 0 means a single attempt.
        if (retryable && setup_.options.retryCount >= attempts) {
            if (timedOut) {
                std::lock_guard lock(mutex_);
                log(localized("log.timeout.retry %@ %lld %lld", {path, attempts, setup_.options.retryCount}),
                    LogLine::Kind::warning);
            }
            // The lock taken for the log line is released by now; sleeping with it held would
            // block the bookkeeping of every worker.
            sleepUnlessStopped(setup_.options.retryDelay, stop);
            continue;
        }
        std::lock_guard lock(mutex_);
        if (timedOut)
            log(localized("log.timeout.failed %@ %lld", {path, attempts}), LogLine::Kind::error);
        // This option only adds a log line here: the item still returns an error result, which
        // applyResult records.
        if (setup_.options.ignoreErrors)
            log(localized("log.error.ignored %@ %@", {path, message}), LogLine::Kind::error);
        return failure(message);
    }
}

// Runs one attempt under the watchdog. The attempt has its own stop source, fed by the run's stop
// and by the timeout, so a timeout cancels this item alone. Both callbacks share ownership of the
// control, which keeps it alive as long as either of them exists.
FileActionResult SyncEngine::attempt(const ComparisonEntry& entry, std::stop_token stop) {
    if (!watchdog_)
        return perform(entry, stop);
    auto control = std::make_shared<AttemptControl>();
    const std::stop_callback forwardStop(stop, [control] { control->stop.request_stop(); });
    // The watch needs a name to live until the attempt ends; a temporary would be destroyed at
    // once and unwatch the path.
    const InactivityWatchdog::Watch watch = watchdog_->watch(
        entry.relativePath(), setup_.options.operationTimeout + timeoutAllowance(entry), [control] {
            // The flag is set before the stop is requested, so an attempt ended by that stop finds
            // it set in the handler below.
            control->timedOut = true;
            control->stop.request_stop();
        });
    try {
        return perform(entry, control->stop.get_token());
    } catch (...) {
        // Whatever the cancelled work threw becomes a timeout if the watchdog fired. When the run
        // itself was stopped the original exception passes on, so that processEntry can tell a
        // cancellation from a failure.
        if (control->timedOut && !stop.stop_requested())
            throw OperationTimeoutError();
        throw;
    }
}

FileActionResult SyncEngine::perform(const ComparisonEntry& entry, std::stop_token stop) {
    const QString& path = entry.relativePath();
    switch (entry.action) {
    case FileAction::copyToTarget:
        return {path, Action::copied, {},
                copyFile(path, source_, target_, makeAttributes(entry.sourceEntry, entry.targetEntry), entry.sourceEntry,
                         stop)};
    // The same copy with the sides swapped, including which entry supplies the attributes and
    // which one tells whether the destination existed.
    case FileAction::copyToSource:
        return {path, Action::copied, {},
                copyFile(path, target_, source_, makeAttributes(entry.targetEntry, entry.sourceEntry), entry.targetEntry,
                         stop)};
    case FileAction::deleteFromTarget:
    case FileAction::deleteFromSource: {
        const bool onTarget = entry.action == FileAction::deleteFromTarget;
        deleteEntry(path, onTarget ? target_ : source_, onTarget ? entry.targetEntry : entry.sourceEntry);
        // Taken only after the deletion has returned, so the provider's work does not run under
        // the lock.
        std::lock_guard lock(mutex_);
        log(localized(onTarget ? QStringLiteral("log.file.deleted %@") : QStringLiteral("log.file.deleted.source %@"),
                      {path}),
            LogLine::Kind::deleted);
        noteItemDone(path);
        return {path, Action::deleted, {}, 0};
    }
    default:
        return {path, Action::skipped, {}, 0};
    }
}

// Copies one item in one of three ways: a link is recreated, two local sides use the direct local
// copy, and everything else is streamed from reader to writer. Returns the byte count for the
// result: 0 for a link, the compared size for a local copy, the writer's count for a stream.
qint64 SyncEngine::copyFile(const QString& path, SyncProvider& from, SyncProvider& to,
                            const FileAttributes& attributes, const std::optional<FileEntry>& fromEntry,
                            std::stop_token stop) {
    const auto* const localFrom = dynamic_cast<const LocalProvider*>(&from);
    const auto* const localTo = dynamic_cast<const LocalProvider*>(&to);
    // An entry marked as a link but without a recorded target falls through and is copied like a
    // file.
    if (fromEntry && fromEntry->isSymlink && fromEntry->symlinkTarget) {
        const QString& linkTarget = *fromEntry->symlinkTarget;
        // A link from a local source is passed on as it is; one from any other backend must first
        // satisfy linkStaysInside.
        if (!localFrom && !linkStaysInside(path, linkTarget))
            throw OutsideLinkError();
        to.createSymlink(path, linkTarget);
        std::lock_guard lock(mutex_);
        log(localized("log.link.created %@ %@", {path, linkTarget}), LogLine::Kind::link);
        noteItemDone(path);
        return 0;
    }
    {
        std::lock_guard lock(mutex_);
        progress_.currentFile = path;
        emitProgress(false);
    }
    if (localFrom && localTo) {
        // The callback applies the source test of the streamed path to the status that copyLocal
        // passes in.
        localFrom->copyLocal(path, *localTo, path, attributes, stop, [&fromEntry](const ReadFileStatus& read) {
            if (fromEntry)
                requireComparedSource(read, *fromEntry);
        });
        // The local copy gives no running count, so the compared size is booked in one step.
        const qint64 bytes = fromEntry ? fromEntry->size : 0;
        std::lock_guard lock(mutex_);
        log(localized("log.file.copied %@", {path}), LogLine::Kind::copied);
        progress_.completedFiles += 1;
        progress_.completedBytes += bytes;
        emitProgress(false);
        return bytes;
    }
    const std::unique_ptr<ByteStream> read = from.readStream(path);
    // The checking wrapper is built only when there is a compared entry. It refers to the stream
    // in `read`, which is declared before it and therefore outlives it.
    std::optional<ComparedSourceStream> compared;
    if (fromEntry)
        compared.emplace(*read, *fromEntry, [&from, &path] { return from.stat(path); });
    ByteStream& stream = compared ? static_cast<ByteStream&>(*compared) : *read;
    qint64 written = 0;
    try {
        written = to.write(path, stream, attributes, [this, path](qint64 total) { recordWriteProgress(path, total); },
                           stop);
    } catch (const DestinationAppearedError&) {
        // The writer refused because something now stands where the comparison saw nothing.
        // Translating the error gives it the same message as a change found by verifyUnchanged,
        // and keeps processEntry from retrying.
        throw ChangedSinceComparisonError();
    }
    std::lock_guard lock(mutex_);
    log(localized("log.file.copied %@", {path}), LogLine::Kind::copied);
    progress_.completedFiles += 1;
    // Only the bytes the handler has not reported yet are added.
    const qint64 reported = writeProgressTracker_.take(path);
    // A writer that reported 8 of 10 MB leaves 2 MB to add here; when everything was reported,
    // nothing is counted twice.
    if (written > reported)
        progress_.completedBytes += written - reported;
    emitProgress(true);
    return written;
}

void SyncEngine::deleteEntry(const QString& path, SyncProvider& provider, const std::optional<FileEntry>& compared) {
    // Files are looked at again just before they go, so one written to since the comparison is
    // kept. Links, folders and items without a compared entry skip this look.
    if (compared && !compared->isDirectory && !compared->isSymlink) {
        // Only "not found" counts as absent; any other failure to look stops the deletion.
        const std::optional<FileEntry> current = statIfPresent(provider, path);
        // A file that is already gone does not count as changed and goes on to the provider's
        // deletion.
        if (current && !sameSizeAndTime(*current, *compared))
            throw ChangedSinceComparisonError();
    }
    // The trash is used only when the job asks for it and the backend has one; otherwise the file
    // is deleted outright.
    if (setup_.deletePolicy == DeletePolicy::trash && provider.supportsTrash())
        provider.moveToTrash(path);
    else
        provider.deleteFile(path);
}

void SyncEngine::verifyDestination(const ComparisonEntry& entry) {
    const bool toTarget = entry.action == FileAction::copyToTarget;
    SyncProvider& destination = toTarget ? target_ : source_;
    // What the comparison saw at the destination; no entry means that nothing was there.
    const std::optional<FileEntry>& compared = toTarget ? entry.targetEntry : entry.sourceEntry;
    const std::optional<FileEntry>& from = toTarget ? entry.sourceEntry : entry.targetEntry;
    // A new file on a backend that refuses to write over what appeared is checked by the write
    // itself (links replace what is there, so they are always looked at first).
    const bool link = from && from->isSymlink && from->symlinkTarget;
    if (!compared && !link && destination.refusesAppearedDestination())
        return;
    verifyUnchanged(entry.relativePath(), destination, compared);
}

void SyncEngine::verifyUnchanged(const QString& path, SyncProvider& destination,
                                 const std::optional<FileEntry>& compared) {
    const std::optional<FileEntry> current = statIfPresent(destination, path);
    if (!compared) {
        if (current)
            throw ChangedSinceComparisonError(); // something appeared at the destination
        return;
    }
    // A destination that has vanished holds nothing a copy could overwrite, so the copy goes on. A
    // compared folder is not tested further.
    if (!current || compared->isDirectory)
        return;
    // A file that turned into a link, or a link into a file, is a change whatever its size and
    // time.
    if (compared->isSymlink != current->isSymlink)
        throw ChangedSinceComparisonError();
    if (!compared->isSymlink && !sameSizeAndTime(*current, *compared))
        throw ChangedSinceComparisonError();
}

FileAttributes SyncEngine::makeAttributes(const std::optional<FileEntry>& entry,
                                          const std::optional<FileEntry>& comparedDestination) const {
    FileAttributes attributes;
    // Tells the writer that the comparison saw nothing at the destination, so that a backend able
    // to do so can refuse what has appeared since. It is set even when there is no entry to take
    // the other attributes from.
    attributes.expectAbsent = !comparedDestination;
    if (!entry)
        return attributes;
    attributes.modificationDate = entry->modificationDate;
    attributes.expectedSize = entry->size;
    // The mask keeps the nine read, write and execute bits: 0104755 becomes 0755, without the file
    // type, setuid, setgid and sticky bits.
    if (setup_.options.preservePermissions && entry->permissions)
        attributes.permissions = quint16(*entry->permissions & 0777);
    return attributes;
}

// A copy between two local sides reports no write progress, so nothing here touches the watchdog
// while it runs. Its limit is therefore extended by one second per million bytes: 3 GB under a 60
// s limit gets 3060 s. Other actions get no extra time.
double SyncEngine::timeoutAllowance(const ComparisonEntry& entry) const {
    if (!isCopy(entry.action) || !localSource_ || !localTarget_)
        return 0;
    const std::optional<FileEntry>& from = entry.action == FileAction::copyToTarget ? entry.sourceEntry : entry.targetEntry;
    return from ? double(from->size) / 1'000'000.0 : 0;
}

void SyncEngine::copyExtendedAttributes(const QString& path, SyncProvider& from, SyncProvider& to) {
    if (!to.supportsExtendedAttributes())
        return;
    // An empty set or an exception from the reading side leaves the folder without a write.
    try {
        const ExtendedAttributes attributes = from.readExtendedAttributes(path);
        if (!attributes.isEmpty())
            to.writeExtendedAttributes(path, attributes);
    } catch (const std::exception&) {
        // Attributes are a courtesy: their failure never fails the folder.
    }
}

// Brings the extended attributes of folders present on both sides in line, from source to target
// only. A source folder without attributes leaves the target's as they are, and a failure on one
// folder does not stop the rest.
void SyncEngine::syncDirectoryAttributes(const std::vector<const ComparisonEntry*>& folders) {
    if (!target_.supportsExtendedAttributes())
        return;
    for (const ComparisonEntry* folder : folders) {
        const QString& path = folder->relativePath();
        ExtendedAttributes wanted;
        try {
            wanted = source_.readExtendedAttributes(path);
        } catch (const std::exception&) {
            continue;
        }
        if (wanted.isEmpty())
            continue;
        // If the read below fails this stays empty, differs from the non-empty `wanted`, and the
        // write is still tried.
        ExtendedAttributes present;
        try {
            present = target_.readExtendedAttributes(path);
        } catch (const std::exception&) {
        }
        if (present == wanted)
            continue;
        try {
            target_.writeExtendedAttributes(path, wanted);
        } catch (const std::exception&) {
        }
    }
}

// `written` is the running total of the attempt, so only its growth is added: totals of 4, 4 and
// 10 MB add 4, 0 and 6. The tracker keeps the last total, for the next call, for the closing sum
// in copyFile and for the correction before a retry.
void SyncEngine::recordWriteProgress(const QString& path, qint64 written) {
    std::lock_guard lock(mutex_);
    const qint64 delta = written - writeProgressTracker_.value(path, 0);
    if (delta < 1)
        return; // a repeated count is no activity
    // The watchdog takes its own mutex here while the engine's is held; taking the two in the
    // opposite order elsewhere would risk a deadlock.
    if (watchdog_)
        watchdog_->touch(path);
    writeProgressTracker_.insert(path, written);
    progress_.completedBytes += delta;
    emitProgress(false);
}

// Only copied and deleted paths enter appliedPaths_, which runDeferredDeletions relies on: a
// skipped or failed copy must not release the older file.
void SyncEngine::applyResult(const FileActionResult& result) {
    switch (result.action) {
    case Action::copied:
        result_.filesCopied += 1;
        result_.bytesTransferred += result.bytes;
        appliedPaths_.insert(result.path);
        break;
    case Action::deleted:
        result_.filesDeleted += 1;
        appliedPaths_.insert(result.path);
        break;
    case Action::skipped:
        result_.filesSkipped += 1;
        break;
    case Action::error:
        recordError(result.path, result.message);
        break;
    }
}

void SyncEngine::recordError(const QString& path, const QString& message) {
    result_.errors.push_back(SyncError{QUuid::createUuid(), path, message, QDateTime::currentDateTimeUtc()});
    log(localized("log.error %@ %@", {path, message}), LogLine::Kind::error);
}

// Each caller holds mutex_, so lines of different workers reach the handler one at a time. The log
// service gets warnings at info level.
void SyncEngine::log(const QString& text, LogLine::Kind kind) {
    if (setup_.onLogEntry)
        setup_.onLogEntry(LogLine{text, kind});
    LogService::log(text, kind == LogLine::Kind::error ? LogLevel::error : LogLevel::info, kCategory);
}

// For items that move no bytes, links and deletions; copies of file content do their own counting
// in copyFile.
void SyncEngine::noteItemDone(const QString& path) {
    progress_.completedFiles += 1;
    progress_.currentFile = path;
    emitProgress(false);
}

// Sends the progress on unless the last report is less than 100 ms old; `force` overrides that. A
// dropped report loses nothing, since progress_ keeps the counts for the next one.
void SyncEngine::emitProgress(bool force) {
    const auto now = SyncClock::now();
    if (!force && lastProgressEmit_ && now - *lastProgressEmit_ < kProgressInterval)
        return;
    lastProgressEmit_ = now;
    // Cleared first, so that an old end time does not stay when no estimate can be made now.
    progress_.estimatedEnd.reset();
    if (!finished_) {
        // This call also feeds the rate window. A remaining time of 90.5 s puts the end 90500 ms
        // from now.
        if (const auto remaining = rate_.estimateRemaining(now, progress_.completedWork(), progress_.totalWork()))
            progress_.estimatedEnd = QDateTime::currentDateTimeUtc().addMSecs(qint64(*remaining * 1000));
    }
    // Runs with mutex_ held, so the handler must return quickly and must not call accessors such
    // as progress(), which take the same mutex.
    if (setup_.onProgress)
        setup_.onProgress(progress_);
}

} // namespace ordel

/*
 * Compares the folder pairs of a job and then carries out the resulting plans. runComparison
 * connects both sides of a pair, lists them in parallel, builds and refines a tree and stores it
 * under the pair's id. runSync takes such trees, prepares them all to learn the job's totals, then
 * hands one pair after another to a SyncEngine. Results, progress, scan counts and queued log
 * lines are shared under mutex_, and the on… handlers are called with that mutex held. A flusher
 * thread delivers log lines in batches, and a Lifeline lets callbacks outlive the orchestrator
 * harmlessly.
 */
#include "sync/SyncOrchestrator.h"

#include "compare/BaselineStore.h"
#include "compare/CompareEngine.h"
#include "compare/FilterEngine.h"
#include "model/Cancellation.h"
#include "model/LogService.h"
#include "model/Texts.h"
#include "providers/EndpointAvailability.h"
#include "providers/MountOrigins.h"
#include "providers/PathRules.h"
#include "platform/FileNameCodec.h"
#include "platform/VolumeQueries.h"
#include "model/Error.h"
#include "sync/ProviderFactory.h"
#include "sync/StaleTemporaryCleanup.h"
#include "sync/SyncEngine.h"

#include <QElapsedTimer>
#include <QTime>

#include <algorithm>

namespace ordel {

namespace {

constexpr auto kLogBatchDelay = std::chrono::milliseconds(200);
constexpr int kMostListedPaths = 5;
constexpr double kMountWaitSeconds = 30;
const QString kCategory = QStringLiteral("Orchestrator");
const QString kTemporarySuffix = QStringLiteral(".ordel-tmp");

using Case = OrchestratorState::Case;

/// A set shown in a message: sorted, at most five paths, the root as "/".
QString pathList(const PathSet& paths) {
    QStringList sorted(paths.values().begin(), paths.values().end());
    std::sort(sorted.begin(), sorted.end(), pathLess);
    // With seven paths only the first five are named and no ellipsis is added; callers print the
    // full count beside the list.
    QStringList shown = sorted.mid(0, kMostListedPaths);
    // The root's relative path is the empty string, which would leave a gap between two commas.
    std::replace(shown.begin(), shown.end(), QString(), QStringLiteral("/"));
    return shown.join(QStringLiteral(", "));
}

QString secondsText(double seconds) {
    return QString::asprintf("%.1f", seconds);
}

struct CleanedListing {
    FileListing entries;
    PathSet blockedParents;
};

/// Drops temporary files and unsafe paths; the parent of an unsafe path is blocked, so nothing
/// at or below it is changed by a sync.
CleanedListing filterScannedEntries(FileListing entries) {
    // Kept entries are moved out of the listing, so the caller must not use the one it passed in
    // afterwards.
    CleanedListing cleaned;
    cleaned.entries.reserve(entries.size());
    for (FileEntry& entry : entries) {
        if (!isSafeRelativePath(entry.relativePath)) {
            const QString parent = parentPath(entry.relativePath);
            // When the parent is unsafe too, it cannot name a place in the tree, so the empty
            // path, the root, is blocked and with it the whole side.
            cleaned.blockedParents.insert(isSafeRelativePath(parent) ? parent : QString());
            continue;
        }
        const QString name = entry.name();
        if (!isTemporaryName(name) && !name.endsWith(kTemporarySuffix))
            cleaned.entries.push_back(std::move(entry));
    }
    return cleaned;
}

ScanCount countEntries(const FileListing& entries) {
    ScanCount count;
    for (const FileEntry& entry : entries)
        (entry.isDirectory ? count.folders : count.files) += 1;
    return count;
}

// Takes `a` by value, so that += changes the copy and the caller's baseline stays as it is.
ScanCount plus(ScanCount a, const ScanCount& b) {
    return a += b;
}

void disconnectQuietly(SyncProvider* provider) {
    if (!provider)
        return;
    // The PairBackends destructor comes through here, and an exception leaving a destructor would
    // end the process.
    try {
        provider->disconnect();
    } catch (const std::exception&) {
    }
}

bool isLocalType(EndpointType type) {
    return type == EndpointType::local || type == EndpointType::smb;
}

/// Names that differ only in letter case collide only on a local side whose file system
/// ignores case; elsewhere both are ordinary files and sync as such.
bool ignoresLetterCase(const Endpoint& side) {
    // The type is tested first, so a path on this machine is asked for only when the side has one.
    return isLocalType(side.type) && isCaseInsensitiveFileSystem(side.localPath());
}

// Hours are neither padded nor wrapped: 3725 seconds give 1:02:05 and 90000 give 25:00:00.
QString durationText(qint64 seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}


} // namespace

// Links callbacks held by backends and engines to the orchestrator. They keep a weak pointer to
// this object, and the destructor clears `orchestrator` under `mutex`, so a late callback finds
// nothing to call.
struct SyncOrchestrator::Lifeline {
    std::mutex mutex;
    SyncOrchestrator* orchestrator = nullptr;

    /// Runs `work` on the orchestrator when it still exists.
    template <typename Work>
    static void reach(const std::weak_ptr<Lifeline>& weak, Work&& work) {
        if (const auto lifeline = weak.lock()) {
            // Held while `work` runs, so the orchestrator cannot be destroyed in the middle of it.
            // `work` may take mutex_ inside, which fixes the order: this mutex first, mutex_
            // second.
            std::lock_guard lock(lifeline->mutex);
            if (lifeline->orchestrator)
                work(*lifeline->orchestrator);
        }
    }
};

/// The two backends of one pair; disconnected (failures ignored) when dropped.
struct SyncOrchestrator::PairBackends {
    std::unique_ptr<SyncProvider> source;
    std::unique_ptr<SyncProvider> target;

    ~PairBackends() { disconnectBoth(); }
    void disconnectBoth() {
        disconnectQuietly(source.get());
        disconnectQuietly(target.get());
        // Leaves both pointers null, so the destructor does not disconnect a second time after an
        // explicit call.
        drop();
    }
    /// Forgets the backends without disconnecting them.
    void drop() {
        source.reset();
        target.reset();
    }
};

// Without a given `makeBackend`, backends come from makeProvider with this object's own remotes;
// that fallback captures `this` and is valid only as long as the orchestrator.
SyncOrchestrator::SyncOrchestrator(SyncJob job, std::vector<RcloneRemote> rcloneRemotes, ProviderMaker makeBackend)
    : job_(std::move(job)), rcloneRemotes_(std::move(rcloneRemotes)),
      makeBackend_(makeBackend ? std::move(makeBackend)
                               : [this](const Endpoint& endpoint, SymlinkMode symlinkMode, int scanConcurrency) {
                                     return makeProvider(endpoint, symlinkMode, scanConcurrency, rcloneRemotes_);
                                 }),
      lifeline_(std::make_shared<Lifeline>()),
      flusher_([this](std::stop_token stop) { runFlusher(stop); }) {
    // Until this is set, Lifeline::reach finds a null pointer and drops the call.
    lifeline_->orchestrator = this;
}

SyncOrchestrator::~SyncOrchestrator() {
    {
        // Waits for a callback that is already inside Lifeline::reach; those that come later do
        // nothing.
        std::lock_guard lock(lifeline_->mutex);
        lifeline_->orchestrator = nullptr;
    }
    // The flusher returns only once no flush is due, so lines still queued are delivered to
    // onLogEntry during the join.
    flusher_.request_stop();
    flusher_.join();
}

OrchestratorState SyncOrchestrator::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

ComparisonTrees SyncOrchestrator::comparisonTrees() const {
    std::lock_guard lock(mutex_);
    return comparisonTrees_;
}

QHash<QUuid, PathSet> SyncOrchestrator::lastApplied() const {
    std::lock_guard lock(mutex_);
    return lastApplied_;
}

std::optional<SyncResult> SyncOrchestrator::lastResult() const {
    std::lock_guard lock(mutex_);
    return lastResult_;
}

SyncProgress SyncOrchestrator::currentProgress() const {
    std::lock_guard lock(mutex_);
    return currentProgress_;
}

ScanInfo SyncOrchestrator::scanInfo() const {
    std::lock_guard lock(mutex_);
    return scanInfo_;
}

// Run log

void SyncOrchestrator::log(const QString& text, LogLine::Kind kind) {
    // For callers that do not hold mutex_; code that already holds it uses logLocked.
    std::lock_guard lock(mutex_);
    logLocked(text, kind);
}

void SyncOrchestrator::logLocked(const QString& text, LogLine::Kind kind) {
    // Only errors keep their level in the log service: a warning is written there as info, while
    // the queued line keeps its own kind.
    LogService::log(text, kind == LogLine::Kind::error ? LogLevel::error : LogLevel::info, kCategory);
    queueLocked(text, kind);
}

// Queues a line for onLogEntry without writing it to the log service; the engine's lines arrive
// this way.
void SyncOrchestrator::queueUILog(const QString& text, LogLine::Kind kind) {
    std::lock_guard lock(mutex_);
    queueLocked(text, kind);
}

void SyncOrchestrator::queueLocked(const QString& text, LogLine::Kind kind) {
    pendingUILogs_.push_back(LogLine{text, kind});
    // One flush serves all lines queued before it. Lines at 0, 50 and 190 ms share the deadline
    // set by the first and go out together at about 200 ms.
    if (uiLogFlushScheduled_)
        return;
    uiLogFlushScheduled_ = true;
    flushDue_.push_back(std::chrono::steady_clock::now() + kLogBatchDelay);
    flushWake_.notify_all();
}

void SyncOrchestrator::flushUILogs() {
    std::lock_guard lock(mutex_);
    flushLocked();
}

void SyncOrchestrator::flushLocked() {
    // Cleared even when nothing is pending, so the next line schedules a flush of its own. An
    // early flush by setState leaves its old deadline in flushDue_, which at worst delivers later
    // lines sooner or finds nothing to send.
    uiLogFlushScheduled_ = false;
    if (pendingUILogs_.empty())
        return;
    std::vector<LogLine> lines;
    // The swap empties the queue before the handler sees the batch. Without a handler the batch is
    // dropped here.
    lines.swap(pendingUILogs_);
    pendingUILogs_.reserve(lines.capacity());
    if (onLogEntry)
        onLogEntry(lines);
}

// Body of the flusher thread. It holds mutex_ except while waiting, and works through the
// deadlines in the order they were queued, which is also their order in time because each lies the
// same delay ahead.
void SyncOrchestrator::runFlusher(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        if (flushDue_.empty()) {
            // A stop is honoured only when no deadline is left, so queued lines go out first.
            if (stop.stop_requested())
                return;
            flushWake_.wait(lock, stop, [this] { return !flushDue_.empty(); });
            continue;
        }
        // An interrupted wait still flushes: no line is ever left behind.
        flushWake_.wait_until(lock, stop, flushDue_.front(), [] { return false; });
        // The deadline leaves the queue only after its wait; queueLocked may have added others
        // behind it meanwhile.
        flushDue_.pop_front();
        flushLocked();
    }
}

void SyncOrchestrator::setState(OrchestratorState state) {
    std::lock_guard lock(mutex_);
    state_ = state;
    // Lines logged before a state change reach the listener before the new state does.
    flushLocked();
    if (onStateChanged)
        onStateChanged(state_);
}

void SyncOrchestrator::updateScanCount(Side side, ScanCount count) {
    std::lock_guard lock(mutex_);
    const bool isSource = side == Side::source;
    // The baseline holds the totals of the pairs scanned earlier, so the sum covers the job so far
    // and not just this pair.
    const ScanCount total = plus(isSource ? sourceBaseline_ : targetBaseline_, count);
    ScanCount& shownTotal = isSource ? scanInfo_.totalSource : scanInfo_.totalTarget;
    // Files and folders are compared as one sum. With a baseline of 100 and a report of 20 the
    // total is 120; a report of 15 arriving afterwards gives 115 and is ignored.
    if (total.files + total.folders < shownTotal.files + shownTotal.folders)
        return; // a late report must not lower the displayed total
    (isSource ? scanInfo_.source : scanInfo_.target) = count;
    shownTotal = total;
    if (onScanInfoChanged)
        onScanInfoChanged(scanInfo_);
}

// The handler holds only a weak reference, so a backend may report from a scan thread even after
// the orchestrator is gone.
ScanProgressHandler SyncOrchestrator::scanHandler(Side side) const {
    return [weak = std::weak_ptr<Lifeline>(lifeline_), side](ScanCount count) {
        Lifeline::reach(weak, [&](SyncOrchestrator& self) { self.updateScanCount(side, count); });
    };
}

// Comparison

void SyncOrchestrator::runComparison(std::stop_token stop) {
    // Ends in one of three ways: readyToSync with the trees handed over, an error state after the
    // first failing pair, or a CancellationError passed to the caller with the state left as it
    // was.
    setState({Case::connecting});
    const QList<FolderPair> pairs = job_.activePairs();
    {
        std::lock_guard lock(mutex_);
        // Trees and counts of an earlier comparison go first, so they cannot mix with those of
        // this one.
        comparisonTrees_.clear();
        scanInfo_ = ScanInfo{};
        scanInfo_.pairCount = int(pairs.size());
    }
    for (const QString& name : mountMissingShares(pairs, kMountWaitSeconds, stop))
        log(localized("log.mount.requested %@", {name}), LogLine::Kind::info);
    // Checked after the mount attempt, so a share that has just been mounted counts as available.
    const QStringList unavailable = endpointAvailabilityErrors(pairs);
    if (!unavailable.isEmpty()) {
        for (const QString& text : unavailable)
            log(text, LogLine::Kind::error);
        setState(OrchestratorState::error(unavailable.join(QLatin1Char('\n'))));
        return;
    }
    for (int index = 0; index < pairs.size(); ++index) {
        throwIfCancelled(stop);
        // On false, comparePair has already logged and set the error state; the remaining pairs
        // are not compared and onComparisonReady is not called.
        if (!comparePair(pairs[index], index, stop))
            return;
    }
    setState({Case::readyToSync});
    std::lock_guard lock(mutex_);
    if (onComparisonReady)
        onComparisonReady(comparisonTrees_);
}

// Returns false after setting an error state, and throws CancellationError on a stop. The tree is
// stored only at the very end, so a failed pair leaves none behind.
bool SyncOrchestrator::comparePair(const FolderPair& pair, int index, std::stop_token stop) {
    PairBackends backends;
    try {
        const auto& options = job_.options;
        backends.source = makeBackend_(pair.source, options.symlinkMode, hostThreadCount(options, pair.source));
        backends.target = makeBackend_(pair.target, options.symlinkMode, hostThreadCount(options, pair.target));
        backends.source->connect(stop);
        backends.target->connect(stop);
    } catch (const CancellationError&) {
        // Forgetting the backends keeps the destructor from calling disconnect on them, so a
        // cancelled connection attempt ends without waiting for that.
        backends.drop();
        throw;
    } catch (const std::exception& error) {
        backends.disconnectBoth();
        const QString description = errorText(error);
        log(localized("log.connection.failed %@", {description}), LogLine::Kind::error);
        setState(OrchestratorState::error(localized("error.connection %@", {description})));
        return false;
    }
    bool exists = false;
    try {
        // A check that throws leaves `exists` false and is reported as a missing source. Only the
        // source root is required here; the target's is not checked.
        exists = backends.source->rootExists();
    } catch (const std::exception&) {
    }
    if (!exists) {
        backends.disconnectBoth();
        const QString text = localized("error.source.missing %@", {pair.source.displayString()});
        log(text, LogLine::Kind::error);
        setState(OrchestratorState::error(text));
        return false;
    }

    setState({Case::scanning});
    {
        std::lock_guard lock(mutex_);
        scanInfo_.pairIndex = index;
        scanInfo_.sourceLabel = shortDisplayString(pair.source);
        scanInfo_.targetLabel = shortDisplayString(pair.target);
        scanInfo_.source = scanInfo_.target = ScanCount{};
        // The totals still describe the earlier pairs at this point. If those held 100 source
        // files, this pair's live counts are added to 100. Must be set before the scan starts
        // reporting.
        sourceBaseline_ = scanInfo_.totalSource;
        targetBaseline_ = scanInfo_.totalTarget;
        if (onScanInfoChanged)
            onScanInfoChanged(scanInfo_);
    }
    log(localized("log.scan %@", {pair.source.displayString()}), LogLine::Kind::info);
    const FilterSet filters = FilterEngine::effectiveFilters(pair.pairFilters, job_.globalFilters);
    // Filters and progress handlers have to be in place before scan() is called below.
    backends.source->setScanFilters(filters);
    backends.target->setScanFilters(filters);
    backends.source->setOnScanProgress(scanHandler(Side::source));
    backends.target->setOnScanProgress(scanHandler(Side::target));

    // Both sides are listed at once; the source's result is awaited first.
    struct Listing {
        FileListing entries;
        double seconds = 0;
        std::exception_ptr failure;
    };
    // Keeps a failure in the listing instead of throwing: on the target's thread an escaping
    // exception would end the process, and on the source's side it would skip the choice of which
    // failure to report.
    const auto scanSide = [](SyncProvider& provider, std::stop_token sideStop, Listing& listing) {
        QElapsedTimer timer;
        timer.start();
        try {
            listing.entries = provider.scan(QString(), sideStop);
        } catch (...) {
            listing.failure = std::current_exception();
        }
        listing.seconds = double(timer.nsecsElapsed()) / 1e9;
    };
    Listing sourceListing, targetListing;
    {
        // The target gets a stop source of its own, so it can be stopped by the caller's token or
        // by a failed source without cancelling the whole run.
        std::stop_source targetStop;
        const std::stop_callback forward(stop, [&targetStop] { targetStop.request_stop(); });
        // Declared last in the block, so it is joined first when the block ends, while `forward`
        // and `targetStop` still exist. After the block both listings are complete.
        std::jthread targetScan([&] { scanSide(*backends.target, targetStop.get_token(), targetListing); });
        scanSide(*backends.source, stop, sourceListing);
        if (sourceListing.failure)
            targetStop.request_stop(); // a failed source cancels the target's listing
    }
    // The source comes first because its failure stops the target, whose own failure may then be a
    // mere cancellation that would hide the cause.
    for (const std::exception_ptr& failure : {sourceListing.failure, targetListing.failure}) {
        if (!failure)
            continue;
        backends.disconnectBoth();
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            setState(OrchestratorState::error(localized("error.scan %@", {errorText(error)})));
            return false;
        }
    }

    {
        std::lock_guard lock(mutex_);
        // Kept until a sync of this pair takes them in removeStaleTemporariesOfPair; a new
        // comparison replaces them.
        staleTemporaries_.insert(pair.id, {backends.source->staleTemporaryPaths(), backends.target->staleTemporaryPaths()});
    }
    CleanedListing source = filterScannedEntries(std::move(sourceListing.entries));
    CleanedListing target = filterScannedEntries(std::move(targetListing.entries));
    PathMap<QString> supersededBy;
    // The newest-only reduction thins out the source listing alone, so it is applied only when
    // files flow one way. If 10 entries shrink to 7, the log reports 3.
    if (job_.syncMode != SyncMode::twoWay) {
        const std::size_t before = source.entries.size();
        FilterEngine::NewestOnlyReduction reduced =
            FilterEngine::applyNewestOnly(source.entries, target.entries, filters.newestOnly);
        source.entries = std::move(reduced.source);
        supersededBy = std::move(reduced.supersededBy);
        if (source.entries.size() < before)
            log(localized("log.newestOnly %lld", {qint64(before - source.entries.size())}),
                LogLine::Kind::info);
    }
    if (stop.stop_requested()) {
        backends.disconnectBoth();
        throw CancellationError();
    }
    {
        std::lock_guard lock(mutex_);
        // The final counts are those left after filtering. They are assigned directly, so the
        // shown total may drop here, which updateScanCount would refuse.
        scanInfo_.source = countEntries(source.entries);
        scanInfo_.target = countEntries(target.entries);
        scanInfo_.totalSource = plus(sourceBaseline_, scanInfo_.source);
        scanInfo_.totalTarget = plus(targetBaseline_, scanInfo_.target);
        if (onScanInfoChanged)
            onScanInfoChanged(scanInfo_);
    }
    log(localized("log.scan.sides %lld %@ %lld %@",
                  {qint64(source.entries.size()), secondsText(sourceListing.seconds), qint64(target.entries.size()),
                   secondsText(targetListing.seconds)}),
        LogLine::Kind::info);

    setState({Case::comparing});
    QElapsedTimer comparing;
    comparing.start();
    // The returned function refers to the backend, so both backends must stay connected until
    // buildComparison returns.
    const auto digest = [stop](SyncProvider& provider) {
        return [&provider, stop](const FileEntry& entry) { return provider.contentHash(entry.relativePath, stop); };
    };
    ComparisonTree tree = CompareEngine::buildComparison(source.entries, target.entries, job_.comparison, job_.syncMode,
                                                         pair, digest(*backends.source), digest(*backends.target));
    tree.supersededBy = supersededBy;
    if (job_.syncMode == SyncMode::twoWay) {
        // Without a stored baseline the tree stays as the plain comparison made it.
        if (const std::optional<BaselineRecords> memory = BaselineStore::loadBaseline(pair))
            CompareEngine::applyBaseline(tree, *memory, source.entries.empty(), target.entries.empty());
    }
    // Runs after the baseline has been applied, so its blocks act on the final choice of actions,
    // and before the summary, so the logged counts reflect them.
    refineTree(tree, pair, *backends.source, *backends.target, source.blockedParents, target.blockedParents);

    const ComparisonSummary summary = tree.summary();
    QString done = localized("log.compare.done %@ %lld %lld %lld",
                             {secondsText(double(comparing.nsecsElapsed()) / 1e9), summary.toCopy, summary.toDelete,
                              summary.identical});
    if (summary.caseConflicts > 0)
        done += localized("log.compare.caseConflicts %lld", {summary.caseConflicts});
    {
        // The tree and its summary line are published under one lock, hence logLocked rather than
        // log.
        std::lock_guard lock(mutex_);
        comparisonTrees_.insert(pair.id, std::move(tree));
        logLocked(done, LogLine::Kind::info);
    }
    return true;
}

// Takes actions out of the tree that cannot be carried out reliably: type clashes, skipped links,
// items below linked folders, incompletely listed paths and case conflicts.
void SyncOrchestrator::refineTree(ComparisonTree& tree, const FolderPair& pair, SyncProvider& source,
                                  SyncProvider& target, const PathSet& sourceBlocked, const PathSet& targetBlocked) {
    const bool twoWay = job_.syncMode == SyncMode::twoWay;
    // Adds the paths to the tree's incomplete ones, has the tree skip what they cover, and logs
    // one warning with the full count and the first few names. An empty set logs nothing.
    const auto block = [&](const PathSet& paths, const QString& key) {
        if (paths.isEmpty())
            return;
        tree.incompletePaths.unite(paths);
        tree.skipIncompletePaths();
        log(localized(key, {qint64(paths.size()), pathList(paths)}), LogLine::Kind::warning);
    };

    // A folder on one side where the other holds a file cannot be synced either way.
    PathSet typeClashes;
    for (const ComparisonEntry& entry : tree.entries) {
        if (!entry.sourceEntry || !entry.targetEntry)
            continue;
        const bool sourceFolder = entry.sourceEntry->isDirectory, targetFolder = entry.targetEntry->isDirectory;
        // A source folder against a target file clashes in all modes. The reverse, a source file
        // against a target folder, is blocked only in two-way mode.
        if ((sourceFolder && !targetFolder) || (twoWay && targetFolder && !sourceFolder))
            typeClashes.insert(entry.relativePath());
    }
    block(typeClashes, QStringLiteral("log.compare.typeConflict %lld %@"));

    PathSet skippedLinks = source.skippedLinkPaths();
    skippedLinks.unite(target.skippedLinkPaths());
    block(skippedLinks, QStringLiteral("log.scan.skippedLinks %lld %@"));

    if (const qint64 throughLinks = tree.skipThroughSymlinkedDirectories(); throughLinks > 0)
        log(localized("log.compare.throughLinks %lld", {throughLinks}), LogLine::Kind::warning);

    // What the backends could not list and what filterScannedEntries blocked are merged, so a path
    // found by both is counted once in a single warning.
    PathSet incomplete = source.incompletePaths();
    incomplete.unite(target.incompletePaths());
    incomplete.unite(sourceBlocked);
    incomplete.unite(targetBlocked);
    block(incomplete, QStringLiteral("log.scan.incomplete.blocked %lld %@"));

    // Only sides that are written to matter: the target in all modes, the source in two-way mode
    // alone. The flag tells the two apart, true standing for the target.
    if (ignoresLetterCase(pair.target))
        CompareEngine::detectCaseConflicts(tree, true);
    if (twoWay && ignoresLetterCase(pair.source))
        CompareEngine::detectCaseConflicts(tree, false);
}

// Sync

PathMap<QString> SyncOrchestrator::diskPathsOf(const ComparisonTree& tree, Side side) {
    // The reference return type matters: pointers taken through these lambdas are kept in
    // `arriving` and must point into the tree, not at a temporary copy.
    const auto own = [side](const ComparisonEntry& entry) -> const std::optional<FileEntry>& {
        return side == Side::source ? entry.sourceEntry : entry.targetEntry;
    };
    const auto other = [side](const ComparisonEntry& entry) -> const std::optional<FileEntry>& {
        return side == Side::source ? entry.targetEntry : entry.sourceEntry;
    };
    PathMap<QString> diskPaths;
    std::vector<const FileEntry*> arriving;
    for (const ComparisonEntry& entry : tree.entries) {
        // An item this side holds keeps its own spelling, and one found only on the other side
        // waits for the second pass. Entries without a diskPath add nothing to the map.
        if (own(entry) && own(entry)->diskPath)
            diskPaths.insert(own(entry)->relativePath, *own(entry)->diskPath);
        else if (!own(entry) && other(entry) && other(entry)->diskPath)
            arriving.push_back(&*other(entry));
    }
    // An item this side lacks is written under the name as the other side spells it, below
    // the folders as this side spells them; only the matching of names goes by NFC.
    std::sort(arriving.begin(), arriving.end(),
              [](const FileEntry* a, const FileEntry* b) { return pathLess(a->relativePath, b->relativePath); });
    for (const FileEntry* entry : arriving) {
        // If this side spells the folder "é" decomposed and the other side brings "é/ñ.txt", the
        // result is this side's spelling of the folder followed by the other side's spelling of
        // the file name.
        const QString parent = parentPath(entry->relativePath);
        const QString name = lastPathComponent(*entry->diskPath);
        diskPaths.insert(entry->relativePath,
                         parent.isEmpty() ? name : ordel::diskRelativePath(diskPaths, parent) + u'/' + name);
    }
    return diskPaths;
}

qint64 SyncOrchestrator::skipNamesSidesCannotHold(ComparisonTree& tree, const FolderPair& pair) {
    // Names that are not UTF-8 are bytes a local disk or an SFTP server holds as they are; an
    // rclone remote cannot. Only such items are held back; the rest of their folder syncs.
    const auto cannotHold = [](const Endpoint& side) { return side.type == EndpointType::rclone; };
    // Returns how many copies were turned into skips. It changes the tree, so runSync calls it
    // before planning the progress.
    qint64 skipped = 0;
    for (ComparisonEntry& entry : tree.entries) {
        // Only the side a copy would write to counts; deletions and copies away from an rclone
        // remote are left alone.
        const bool toTarget = entry.action == FileAction::copyToTarget && cannotHold(pair.target);
        const bool toSource = entry.action == FileAction::copyToSource && cannotHold(pair.source);
        if ((!toTarget && !toSource) || !holdsRawBytes(entry.relativePath()))
            continue;
        entry.action = FileAction::skip;
        skipped += 1;
        // The name is escaped because raw bytes cannot be shown as ordinary text.
        log(localized("log.name.notStorable %@", {escapedFileName(entry.relativePath())}),
            LogLine::Kind::warning);
    }
    return skipped;
}

void SyncOrchestrator::removeStaleTemporariesOfPair(const QUuid& pairId, SyncProvider& source, SyncProvider& target) {
    StaleTemporaries stale;
    {
        std::lock_guard lock(mutex_);
        // Taking removes the record, so a second sync without a new comparison has no paths left
        // to clean up. The lock ends before the removal, whose log lines need mutex_ themselves.
        stale = staleTemporaries_.take(pairId);
    }
    const RunLogger logLine = [this](const QString& text, LogLine::Kind kind) { log(text, kind); };
    // Only the sides this run writes to: a one-way run leaves its source untouched.
    removeStaleTemporaries(target, stale.target, logLine);
    if (job_.syncMode == SyncMode::twoWay)
        removeStaleTemporaries(source, stale.source, logLine);
}

// Works on the trees it is given and leaves them unchanged. Failures end up in the result's
// errors, and a pair that cannot connect does not keep the next from running.
SyncResult SyncOrchestrator::runSync(const ComparisonTrees& trees, std::stop_token stop) {
    setState({Case::syncing});
    SyncResult result;
    result.startDate = result.endDate = QDateTime::currentDateTimeUtc();
    {
        std::lock_guard lock(mutex_);
        lastApplied_.clear();
    }
    const QList<FolderPair> pairs = job_.activePairs();
    // Checked again, since a side may have gone away since the comparison. Nothing has been
    // changed yet when this returns.
    const QStringList unavailable = endpointAvailabilityErrors(pairs);
    if (!unavailable.isEmpty()) {
        for (const QString& text : unavailable) {
            log(text, LogLine::Kind::error);
            result.errors.push_back(SyncError{QUuid::createUuid(), QString(), text, QDateTime::currentDateTimeUtc()});
        }
        setState(OrchestratorState::error(unavailable.join(QLatin1Char('\n'))));
        result.endDate = QDateTime::currentDateTimeUtc();
        return result;
    }

    // All pairs are prepared before the first one runs, so the progress starts with the totals of
    // the whole job.
    struct PlannedPair {
        FolderPair pair;
        ComparisonTree prepared;
        SyncProgress planned;
    };
    std::vector<PlannedPair> plan;
    SyncProgress jobProgress;
    jobProgress.startDate = result.startDate;
    for (const FolderPair& pair : pairs) {
        const auto tree = trees.constFind(pair.id);
        // A pair without a comparison tree is passed over, as there is no plan to carry out for
        // it.
        if (tree == trees.cend())
            continue;
        ComparisonTree prepared = tree->preparedForSync(job_.syncMode);
        result.filesSkipped += skipNamesSidesCannotHold(prepared, pair);
        const SyncProgress planned = SyncProgress::planned(prepared);
        jobProgress.totalFiles += planned.totalFiles;
        jobProgress.totalFolders += planned.totalFolders;
        jobProgress.totalBytes += planned.totalBytes;
        plan.push_back({pair, std::move(prepared), planned});
    }
    {
        std::lock_guard lock(mutex_);
        currentProgress_ = jobProgress;
        if (onProgressChanged)
            onProgressChanged(currentProgress_);
    }
    std::vector<RateSample> rateSamples;
    for (const PlannedPair& element : plan) {
        // Pairs not yet started are left out after a stop; the one in progress gets the same token
        // and ends by itself.
        if (stop.stop_requested())
            break;
        syncPair(element.pair, element.prepared, element.planned, result, jobProgress, rateSamples, stop);
    }

    result.endDate = QDateTime::currentDateTimeUtc();
    if (stop.stop_requested()) {
        log(localized("sync.cancelled"), LogLine::Kind::info);
        result.cancelled = true;
    } else {
        // Rounded to the nearest second: 1499 ms count as 1, 1500 ms as 2.
        const qint64 seconds = qRound64(double(result.startDate.msecsTo(result.endDate)) / 1000.0);
        // Skipped items keep a run from reading as a clean success.
        const QString done = result.filesSkipped > 0
            ? localized("log.sync.done.skipped %@ %lld %lld %lld %lld",
                        {durationText(seconds), result.filesCopied, result.filesDeleted, result.filesSkipped,
                         qint64(result.errors.size())})
            : localized("log.sync.done %@ %lld %lld %lld",
                        {durationText(seconds), result.filesCopied, result.filesDeleted, qint64(result.errors.size())});
        log(done, result.errors.empty() && result.filesSkipped == 0 ? LogLine::Kind::info : LogLine::Kind::warning);
    }
    {
        std::lock_guard lock(mutex_);
        // Stored before the state changes, so the result is in place once listeners learn that the
        // run is completed. A cancelled run ends in that state as well.
        lastResult_ = result;
    }
    setState({Case::completed});
    return result;
}

// Runs one prepared pair and adds its outcome to `result`, `jobProgress` and `rateSamples`, which
// runSync passes on to the next pair.
void SyncOrchestrator::syncPair(const FolderPair& pair, const ComparisonTree& prepared, const SyncProgress& planned,
                                SyncResult& result, SyncProgress& jobProgress, std::vector<RateSample>& rateSamples,
                                std::stop_token stop) {
    const SyncOptions& options = job_.options;
    PairBackends backends;
    try {
        // The 1 is the scan concurrency; the work here follows the prepared tree, and threads for
        // transfers are set up separately below.
        backends.source = makeBackend_(pair.source, options.symlinkMode, 1);
        backends.target = makeBackend_(pair.target, options.symlinkMode, 1);
        backends.source->connect(stop);
        backends.target->connect(stop);
    } catch (const std::exception& error) {
        // One error for the pair; the run goes on with the next one.
        const QString description = errorText(error);
        log(localized("log.connection.failed.sync %@", {description}), LogLine::Kind::error);
        backends.disconnectBoth();
        result.errors.push_back(
            SyncError{QUuid::createUuid(), pair.source.displayString(), description, QDateTime::currentDateTimeUtc()});
        // The pair's share leaves the totals, or the progress could not reach its end: of 30
        // planned files, 10 in this pair, 20 remain.
        jobProgress.totalFiles -= planned.totalFiles;
        jobProgress.totalFolders -= planned.totalFolders;
        jobProgress.totalBytes -= planned.totalBytes;
        std::lock_guard lock(mutex_);
        currentProgress_ = jobProgress;
        if (onProgressChanged)
            onProgressChanged(currentProgress_);
        return;
    }

    // Must precede the cleanup and the transfers, so that relative paths lead to the names as each
    // side spells them on disk.
    backends.source->setDiskPaths(diskPathsOf(prepared, Side::source));
    backends.target->setDiskPaths(diskPathsOf(prepared, Side::target));
    const int sourceThreads = hostThreadCount(options, pair.source);
    const int targetThreads = hostThreadCount(options, pair.target);
    backends.source->prepareTransfers(sourceThreads);
    backends.target->prepareTransfers(targetThreads);

    removeStaleTemporariesOfPair(pair.id, *backends.source, *backends.target);

    const std::weak_ptr<Lifeline> weak = lifeline_;
    // The fields are filled by position and must follow the order in SyncEngineSetup. A copy
    // occupies both sides, so the lower thread count wins: 8 and 3 give 3. The engine gets plain
    // pointers, and `backends`, declared earlier, outlives it.
    SyncEngine engine(SyncEngineSetup{
        backends.source.get(), backends.target.get(), options, options.deletePolicy,
        std::min(sourceThreads, targetThreads), jobProgress, rateSamples,
        [weak](const SyncProgress& progress) {
            Lifeline::reach(weak, [&](SyncOrchestrator& self) {
                // Locks are taken in the order engine guard, lifeline, mutex_; calling into the
                // engine with mutex_ held would reverse it.
                std::lock_guard lock(self.mutex_);
                self.currentProgress_ = progress;
                if (self.onProgressChanged)
                    self.onProgressChanged(progress);
            });
        },
        [weak](const LogLine& line) {
            Lifeline::reach(weak, [&](SyncOrchestrator& self) { self.queueUILog(line.text, line.kind); });
        }});
    // A cancelled or partly failed run returns normally too, so the bookkeeping below still
    // records what was done.
    const SyncResult pairResult = engine.execute(prepared, stop);

    const PathSet applied = engine.appliedPaths();
    jobProgress.merge(planned, engine.progress());
    rateSamples = engine.rateSamples();
    {
        std::lock_guard lock(mutex_);
        lastApplied_.insert(pair.id, applied);
    }
    if (job_.syncMode == SyncMode::twoWay) {
        try {
            // The new records are built from the previous ones, the prepared tree and the paths
            // actually applied. If loading or saving fails, the error goes to the log service only
            // and the sync result is unaffected.
            const BaselineRecords previous = BaselineStore::loadBaseline(pair).value_or(BaselineRecords{});
            BaselineStore::saveBaseline(BaselineStore::makeBaselineRecords(previous, prepared, applied), pair);
        } catch (const std::exception& error) {
            LogService::log(QStringLiteral("Two-way memory not saved for pair ") + pair.id.toString(QUuid::WithoutBraces)
                                + QStringLiteral(": ") + errorText(error),
                            LogLevel::error, kCategory);
        }
    } else {
        try {
            // A one-way run makes the remembered two-way state outdated; with it deleted, a later
            // two-way comparison does not apply old records. A failure here is ignored.
            BaselineStore::deleteBaseline(pair);
        } catch (const std::exception&) {
        }
    }
    // Added rather than assigned: `result` already holds the earlier pairs and the items runSync
    // held back because of their names.
    result.filesCopied += pairResult.filesCopied;
    result.filesDeleted += pairResult.filesDeleted;
    result.filesIdentical += pairResult.filesIdentical;
    result.filesSkipped += pairResult.filesSkipped;
    result.bytesTransferred += pairResult.bytesTransferred;
    result.errors.insert(result.errors.end(), pairResult.errors.begin(), pairResult.errors.end());
}

} // namespace ordel

#pragma once

#include "compare/FileEntry.h"
#include "compare/RelativePath.h"
#include "model/LogLine.h"
#include "model/OrdelConfig.h"
#include "model/SyncJob.h"
#include "model/SyncResult.h"
#include "providers/SyncProvider.h"
#include "sync/OrchestratorState.h"
#include "sync/ProviderFactory.h"
#include "sync/SyncProgress.h"

#include <QHash>
#include <QUuid>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace ordel {

using ComparisonTrees = QHash<QUuid, ComparisonTree>;

/// Runs one job: the comparison, then on request the sync, both on the same object.
/// Guarded by mutex_ (its serial executor); backend calls and engines run outside it. The
/// callbacks are called under it, so they copy what they need, hand it on, and never call back.
class SyncOrchestrator {
public:
    enum class Side { source, target };

    /// `makeBackend` builds each side's backend; without it, `makeProvider` does.
    SyncOrchestrator(SyncJob job, std::vector<RcloneRemote> rcloneRemotes, ProviderMaker makeBackend = {});
    /// Hands out pending run-log lines; reports that arrive later are dropped.
    ~SyncOrchestrator();
    SyncOrchestrator(const SyncOrchestrator&) = delete;
    SyncOrchestrator& operator=(const SyncOrchestrator&) = delete;

    std::function<void(const OrchestratorState&)> onStateChanged;
    /// Sync only: planned totals at the start, each engine report, reduced totals after a pair
    /// that failed to connect.
    std::function<void(const SyncProgress&)> onProgressChanged;
    /// Batches of run-log lines, oldest first, never empty.
    std::function<void(const std::vector<LogLine>&)> onLogEntry;
    /// Once, when a comparison ends ready to sync (also with no trees).
    std::function<void(const ComparisonTrees&)> onComparisonReady;
    std::function<void(const ScanInfo&)> onScanInfoChanged;

    /// Compares every enabled pair; ends in `readyToSync` or `error`. Throws only
    /// `CancellationError`, leaving the state as it was.
    void runComparison(std::stop_token stop);
    /// Syncs every enabled pair that has a tree, one after the other. Never throws; a cancelled
    /// run stops at the next pair boundary and returns a result marked cancelled.
    SyncResult runSync(const ComparisonTrees& trees, std::stop_token stop);

    const SyncJob& job() const { return job_; }
    OrchestratorState state() const;
    ComparisonTrees comparisonTrees() const;
    /// Per pair, the relative paths the last sync applied.
    QHash<QUuid, PathSet> lastApplied() const;
    std::optional<SyncResult> lastResult() const;
    SyncProgress currentProgress() const;
    ScanInfo scanInfo() const;

    /// One run-log line: to the file log (category "Orchestrator") and to the window.
    void log(const QString& text, LogLine::Kind kind);
    /// One line for the window only; a batch goes out 0.2 s after its first line.
    void queueUILog(const QString& text, LogLine::Kind kind);
    /// Hands the pending lines out now.
    void flushUILogs();
    /// Applies one scan-progress report; one that would lower the side's total is ignored.
    void updateScanCount(Side side, ScanCount count);

private:
    struct Lifeline;
    struct PairBackends;
    /// Our temporary files each side's scan found left behind by runs that died.
    struct StaleTemporaries {
        PathSet source;
        PathSet target;
    };

    void setState(OrchestratorState state);
    void flushLocked();
    void queueLocked(const QString& text, LogLine::Kind kind);
    void logLocked(const QString& text, LogLine::Kind kind);
    void runFlusher(std::stop_token stop);

    bool comparePair(const FolderPair& pair, int index, std::stop_token stop);
    void syncPair(const FolderPair& pair, const ComparisonTree& prepared, const SyncProgress& planned,
                  SyncResult& result, SyncProgress& jobProgress, std::vector<RateSample>& rateSamples,
                  std::stop_token stop);
    void refineTree(ComparisonTree& tree, const FolderPair& pair, SyncProvider& source, SyncProvider& target,
                    const PathSet& sourceBlocked, const PathSet& targetBlocked);
    /// The stored spellings the side's backend works with during the sync.
    static PathMap<QString> diskPathsOf(const ComparisonTree& tree, Side side);
    /// Holds back copies of names that are not UTF-8 to a side that cannot store them; the count.
    qint64 skipNamesSidesCannotHold(ComparisonTree& tree, const FolderPair& pair);
    void removeStaleTemporariesOfPair(const QUuid& pairId, SyncProvider& source, SyncProvider& target);
    ScanProgressHandler scanHandler(Side side) const;

    const SyncJob job_;
    const std::vector<RcloneRemote> rcloneRemotes_;
    const ProviderMaker makeBackend_;

    mutable std::mutex mutex_;
    OrchestratorState state_;
    ComparisonTrees comparisonTrees_;
    SyncProgress currentProgress_;
    std::optional<SyncResult> lastResult_;
    QHash<QUuid, PathSet> lastApplied_;
    QHash<QUuid, StaleTemporaries> staleTemporaries_;
    std::vector<LogLine> pendingUILogs_;
    bool uiLogFlushScheduled_ = false;
    ScanInfo scanInfo_;
    ScanCount sourceBaseline_;
    ScanCount targetBaseline_;

    /// When each scheduled delayed flush fires, earliest first.
    std::deque<std::chrono::steady_clock::time_point> flushDue_;
    std::condition_variable_any flushWake_;
    /// Lets handlers given to backends and engines reach the orchestrator only while it exists.
    std::shared_ptr<Lifeline> lifeline_;
    std::jthread flusher_;
};

} // namespace ordel

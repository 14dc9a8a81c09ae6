#pragma once

#include "compare/FileEntry.h"
#include "compare/RelativePath.h"
#include "model/Error.h"
#include "model/LogLine.h"
#include "model/SyncOptions.h"
#include "model/SyncResult.h"
#include "providers/SyncProvider.h"
#include "sync/InactivityWatchdog.h"
#include "sync/RateEstimator.h"
#include "sync/SyncProgress.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace ordel {

class LocalProvider;

/// The destination of a copy, or the file to delete, no longer matches what the comparison saw.
class ChangedSinceComparisonError : public Error {
public:
    ChangedSinceComparisonError();
};

/// The outcome of one file task.
struct FileActionResult {
    enum class ActionType { error, copied, deleted, skipped };

    QString path;
    ActionType action = ActionType::skipped;
    /// The error's text, for `error`.
    QString message;
    qint64 bytes = 0;
};

/// What the sync run hands to the engine of one pair.
struct SyncEngineSetup {
    SyncProvider* sourceProvider = nullptr;
    SyncProvider* targetProvider = nullptr;
    SyncOptions options;
    /// How files are deleted in this run; the engine never reads `options.deletePolicy`.
    DeletePolicy deletePolicy = DeletePolicy::permanent;
    /// Bound on parallel work, clamped to 1…50.
    qint64 threadCount = 10;
    /// The job-wide progress as this pair starts.
    SyncProgress jobProgress;
    /// Throughput samples carried over from the previous pair.
    std::vector<RateSample> rateSamples;
    /// Called with a copy of the progress at each emission, under the engine's guard: it must
    /// not call back into the engine.
    std::function<void(const SyncProgress&)> onProgress;
    /// Called with each run-log line, under the engine's guard.
    std::function<void(const LogLine&)> onLogEntry;
};

/// Carries out the prepared plan of one folder pair in five phases that never overlap: file
/// deletions, folder removal, folder creation depth by depth, copies and links, deferred
/// newest-only deletions; then the extended attributes of folders present on both sides.
/// Guarded by mutex_; backend calls run outside it on up to `threadCount` worker threads.
class SyncEngine {
public:
    /// Thrown into an attempt that made no progress for longer than its limit.
    class OperationTimeoutError : public Error {
    public:
        OperationTimeoutError() : Error(QStringLiteral("Timeout")) {}
    };

    explicit SyncEngine(SyncEngineSetup setup);
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    /// Runs the plan once; never throws. A cancelled run returns what it gathered so far. The
    /// result counts the tree's identical files, excluded ones aside, beside what was done.
    SyncResult execute(const ComparisonTree& tree, std::stop_token stop);

    /// Relative paths whose action was carried out.
    PathSet appliedPaths() const;
    SyncProgress progress() const;
    std::vector<RateSample> rateSamples() const;

    /// Seconds of silence granted on top of `operationTimeout`: one per megabyte for a copy
    /// between two local folders, which reports nothing while it runs.
    double timeoutAllowance(const ComparisonEntry& entry) const;

private:
    struct Plan;

    void runFileTasks(const std::vector<const ComparisonEntry*>& planOrder, std::stop_token stop);
    void removeFolders(const std::vector<const ComparisonEntry*>& folders, std::stop_token stop);
    void createFolders(const std::vector<const ComparisonEntry*>& folders, std::stop_token stop);
    std::optional<QString> createDirectoryEntry(const ComparisonEntry& entry);
    void runDeferredDeletions(const ComparisonTree& tree, const std::vector<const ComparisonEntry*>& deferred,
                              std::stop_token stop);

    FileActionResult processEntry(const ComparisonEntry& entry, std::stop_token stop);
    FileActionResult attempt(const ComparisonEntry& entry, std::stop_token stop);
    FileActionResult perform(const ComparisonEntry& entry, std::stop_token stop);
    qint64 copyFile(const QString& path, SyncProvider& from, SyncProvider& to, const FileAttributes& attributes,
                    const std::optional<FileEntry>& fromEntry, std::stop_token stop);
    void deleteEntry(const QString& path, SyncProvider& provider, const std::optional<FileEntry>& compared);
    /// `verifyUnchanged` on the side a copy writes.
    void verifyDestination(const ComparisonEntry& entry);
    void verifyUnchanged(const QString& path, SyncProvider& destination, const std::optional<FileEntry>& compared);
    /// What a copy applies from `entry`; `comparedDestination` is what the comparison saw where it goes.
    FileAttributes makeAttributes(const std::optional<FileEntry>& entry,
                                  const std::optional<FileEntry>& comparedDestination) const;
    void copyExtendedAttributes(const QString& path, SyncProvider& from, SyncProvider& to);
    void syncDirectoryAttributes(const std::vector<const ComparisonEntry*>& folders);
    void recordWriteProgress(const QString& path, qint64 written);

    // The members below run with mutex_ held.
    void applyResult(const FileActionResult& result);
    void recordError(const QString& path, const QString& message);
    void log(const QString& text, LogLine::Kind kind);
    void emitProgress(bool force);
    void noteItemDone(const QString& path);

    const SyncEngineSetup setup_;
    SyncProvider& source_;
    SyncProvider& target_;
    LocalProvider* const localSource_;
    LocalProvider* const localTarget_;
    const std::size_t bound_;

    mutable std::mutex mutex_;
    SyncResult result_;
    SyncProgress progress_;
    PathSet appliedPaths_;
    QHash<QString, qint64> writeProgressTracker_;
    std::optional<SyncClock::time_point> lastProgressEmit_;
    RateEstimator rate_;
    bool finished_ = false;
    /// Present while a run with a positive `operationTimeout` executes.
    std::unique_ptr<InactivityWatchdog> watchdog_;
};

} // namespace ordel

#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace ordel {

struct ComparisonTree;

/// The clock of rate samples, watchdog deadlines and progress throttling.
using SyncClock = std::chrono::steady_clock;

/// One throughput sample of the remaining-time estimate.
struct RateSample {
    SyncClock::time_point at;
    double work = 0;
};

/// The progress of one job's sync, passed by copy.
struct SyncProgress {
    QDateTime startDate = QDateTime::currentDateTimeUtc();
    int64_t totalFiles = 0;
    int64_t completedFiles = 0;
    int64_t totalFolders = 0;
    int64_t completedFolders = 0;
    int64_t totalBytes = 0;
    int64_t completedBytes = 0;
    QString currentFile;
    int64_t threads = 0;
    std::optional<QDateTime> estimatedEnd;

    /// Weighted work: a file weighs 1,000,000, a folder 500,000, a byte 1.
    double completedWork() const;
    double totalWork() const;
    /// Completed work over total work, in 0…1; 0 when there is nothing to do.
    double fraction() const;

    /// The work a prepared tree plans: files to copy, link or delete, folders to create, bytes to move.
    static SyncProgress planned(const ComparisonTree& tree);
    /// Folds a pair's outcome into this job progress: the part of the plan not done leaves the
    /// totals, and the completed counters take the engine's job-wide values.
    void merge(const SyncProgress& plan, const SyncProgress& engineFinal);
};

} // namespace ordel

#pragma once

#include "sync/SyncProgress.h"

#include <optional>
#include <vector>

namespace ordel {

/// Remaining time from a sliding window of throughput samples: at most one sample a second,
/// samples older than 60 s pruned whenever one is added, no estimate before they span 5 s.
/// A plain value; the engine guards it and hands the samples on from pair to pair.
class RateEstimator {
public:
    explicit RateEstimator(std::vector<RateSample> samples = {}) : samples_(std::move(samples)) {}

    /// Seconds left at `now` for the given work measures, or nothing when no estimate can be made.
    std::optional<double> estimateRemaining(SyncClock::time_point now, double completedWork, double totalWork);

    const std::vector<RateSample>& samples() const { return samples_; }

private:
    void addSample(SyncClock::time_point now, double work);

    std::vector<RateSample> samples_;
};

} // namespace ordel

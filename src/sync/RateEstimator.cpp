/*
 * Estimates the seconds left by dividing the remaining work by the average rate between the oldest
 * and the newest sample of the window. The estimate call feeds the window itself.
 */
#include "sync/RateEstimator.h"

#include <algorithm>

namespace ordel {

namespace {

constexpr auto kSampleSpacing = std::chrono::seconds(1);
constexpr auto kWindow = std::chrono::seconds(60);
constexpr auto kMinimumSpan = std::chrono::seconds(5);

double seconds(SyncClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

void RateEstimator::addSample(SyncClock::time_point now, double work) {
    samples_.push_back({now, work});
    std::erase_if(samples_, [now](const RateSample& sample) { return now - sample.at > kWindow; });
}

std::optional<double> RateEstimator::estimateRemaining(SyncClock::time_point now, double completedWork,
                                                       double totalWork) {
    if (completedWork > 0) {
        // While the work does not grow the window stays as it is, so a stall keeps the old rate.
        if (samples_.empty()
            || (now - samples_.back().at >= kSampleSpacing && completedWork > samples_.back().work))
            addSample(now, completedWork);
    }
    if (samples_.empty())
        return std::nullopt;
    const RateSample& first = samples_.front();
    const RateSample& last = samples_.back();
    if (last.at - first.at < kMinimumSpan)
        return std::nullopt;
    // With samples of 100 at 0 s and 600 at 10 s the rate is 50 a second; at 600 done of 1600 this
    // gives 20 s.
    const double rate = (last.work - first.work) / seconds(last.at - first.at);
    // Written as a negation so that a NaN is refused as well.
    if (!(rate > 0))
        return std::nullopt;
    const double remaining = totalWork - completedWork;
    if (!(remaining > 0))
        return std::nullopt;
    return remaining / rate;
}

} // namespace ordel

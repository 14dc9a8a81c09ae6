#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>

namespace ordel {

/// Runs `work` for the indexes 0…count-1 in order with at most `bound` of them at once (a
/// sliding window: an index starts as soon as an earlier one finishes). Once `stop` is
/// requested no further index starts; returns when every started one has finished.
/// `work` must not throw.
void runBounded(std::size_t count, std::size_t bound, std::stop_token stop,
                const std::function<void(std::size_t)>& work);

} // namespace ordel

/*
 * Spreads indexed work over the calling thread and helper threads, which draw their next index
 * from one shared atomic counter.
 */
#include "sync/BoundedRunner.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace ordel {

void runBounded(std::size_t count, std::size_t bound, std::stop_token stop,
                const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        while (!stop.stop_requested()) {
            const std::size_t index = next.fetch_add(1);
            if (index >= count)
                return;
            work(index);
        }
    };
    // A bound of 4 with 2 indexes gives 2 workers: the caller and one helper.
    const std::size_t workers = std::min(std::max<std::size_t>(bound, 1), count);
    if (workers == 0)
        return;
    // Destroyed before the counter and lambda it refers to, joining the helpers.
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i)
        helpers.emplace_back(worker);
    worker();
}

} // namespace ordel

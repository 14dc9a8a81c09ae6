#pragma once

#include <QThreadPool>

#include <exception>
#include <future>
#include <memory>
#include <type_traits>

namespace ordel {

/// The process-wide pool for blocking local file work, created on first use.
QThreadPool& localIOQueue();

/// Runs blocking work on `localIOQueue` and waits for it, returning its result or rethrowing
/// its failure. The work is not interrupted once started.
template <typename Work>
auto blockingIO(Work&& work) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    // Shared, so that the pool thread may finish with the task after the caller has resumed.
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Work>(work));
    std::future<Result> result = task->get_future();
    localIOQueue().start([task] { (*task)(); });
    return result.get();
}

} // namespace ordel

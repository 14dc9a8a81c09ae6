#pragma once

#include <QThreadPool>

#include <exception>
#include <future>
#include <type_traits>

namespace ordel {

/// The process-wide pool for blocking local file work, created on first use.
QThreadPool& localIOQueue();

/// Runs blocking work on `localIOQueue` and waits for it, returning its result or rethrowing
/// its failure. The work is not interrupted once started.
template <typename Work>
auto blockingIO(Work&& work) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    std::packaged_task<Result()> task(std::forward<Work>(work));
    std::future<Result> result = task.get_future();
    localIOQueue().start([&task] { task(); });
    return result.get();
}

} // namespace ordel

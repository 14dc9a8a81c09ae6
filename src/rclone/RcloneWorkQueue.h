#pragma once

#include <functional>
#include <optional>
#include <stop_token>

namespace ordel {

/// The one process-wide pool on which every blocking call into the rclone library runs. It
/// starts a thread whenever no idle thread can take an item, so a call never waits behind other
/// calls that block (listings, reads held back by their consumers, server round trips).
class RcloneWorkQueue {
public:
    static void submit(std::function<void()> item);
};

/// Runs `body` on the rclone work queue and waits for it. A stop request while it runs calls
/// `onCancel` (which interrupts the library call, `OrdelCancel`) and still waits for the body to
/// return, so the body may use the caller's state. The body's exception is rethrown. A stop
/// already requested before the start throws `CancellationError` without running the body.
void blockingCall(const std::function<void()>& body, const std::stop_token& stop = {},
                  const std::function<void()>& onCancel = {});

/// `blockingCall` for a body with a result.
template <typename Result>
Result blocking(const std::function<Result()>& body, const std::stop_token& stop = {},
                const std::function<void()>& onCancel = {}) {
    std::optional<Result> result;
    blockingCall([&] { result.emplace(body()); }, stop, onCancel);
    return std::move(*result);
}

/// `blockingCall` for a body that cannot fail: closing handles. Never throws.
void blockingNoThrow(const std::function<void()>& body) noexcept;

} // namespace ordel

/*
 * Passes entries from many threads to one reader in arrival order, through a deque guarded by a
 * mutex.
 */
#include "model/LogStream.h"

namespace ordel {

LogStream& LogStream::shared() {
    static LogStream stream;
    return stream;
}

void LogStream::append(LogEntry entry) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    available_.notify_one();
}

std::optional<LogEntry> LogStream::next(std::chrono::milliseconds timeout) {
    return next(timeout, std::stop_token());
}

std::optional<LogEntry> LogStream::next(std::chrono::milliseconds timeout, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // An entry already queued is returned at once, even with a zero timeout or after a stop
    // request.
    if (!available_.wait_for(lock, stop, timeout, [this] { return !entries_.empty(); }))
        return std::nullopt;
    LogEntry entry = std::move(entries_.front());
    entries_.pop_front();
    return entry;
}

} // namespace ordel

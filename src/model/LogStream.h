#pragma once

#include "model/LogLevel.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace ordel {

struct LogEntry {
    QString message;
    LogLevel level = LogLevel::info;
    QString category;
    QDateTime date;
    /// Set only on the marker the file logger sends itself to learn that everything before it
    /// was consumed; such an entry is no line.
    std::function<void()> barrier;
};

/// The process-wide log queue: unbounded, many producers, one consumer (the file logger).
/// Guarded by mutex_; an append never waits on the consumer.
class LogStream {
public:
    static LogStream& shared();

    void append(LogEntry entry);
    /// Waits up to `timeout` for the next entry; nothing when none arrived in time.
    std::optional<LogEntry> next(std::chrono::milliseconds timeout);
    /// The same, also ending the wait when `stop` is requested.
    std::optional<LogEntry> next(std::chrono::milliseconds timeout, std::stop_token stop);

private:
    std::mutex mutex_;
    std::condition_variable_any available_;
    std::deque<LogEntry> entries_;
};

} // namespace ordel

#pragma once

#include "model/LogLevel.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace ordel {

struct LogEntry {
    QString message;
    LogLevel level = LogLevel::info;
    QString category;
    QDateTime date;
};

/// The process-wide log queue: unbounded, many producers, one consumer (the file logger).
/// Guarded by mutex_; an append never waits on the consumer.
class LogStream {
public:
    static LogStream& shared();

    void append(LogEntry entry);
    /// Waits up to `timeout` for the next entry; nothing when none arrived in time.
    std::optional<LogEntry> next(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<LogEntry> entries_;
};

} // namespace ordel

#pragma once

#include "model/LogLevel.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace ordel {

class LogStream;
struct LogEntry;

/// The file logger and the one logging operation of every component.
/// Writes the log stream to Ordel.log: lines below the threshold are dropped when consumed,
/// debug and info lines are written in batches (1 s after the first, or at 64 KiB), warnings
/// and errors at once; a file above 10 MiB is moved to Ordel.old.log at start.
/// One consumer thread drains the stream; its state is guarded by mutex_.
class LogService {
public:
    static constexpr qint64 maxFileSize = 10'485'760;
    static constexpr qsizetype flushThreshold = 65'536;
    static constexpr std::chrono::milliseconds defaultFlushDelay{1000};

    /// Stamps the entry and appends it to the process-wide log stream.
    /// Never waits, never throws, callable from any thread.
    static void log(const QString& message, LogLevel level, const QString& category) noexcept;

    static LogService& shared();
    /// $XDG_STATE_HOME/ordel/Ordel.log, by default ~/.local/state/ordel/Ordel.log.
    static QString defaultLogFilePath();

    /// `flushDelay` is the deferred write's delay; only tests choose another one.
    explicit LogService(QString logFilePath = defaultLogFilePath(),
                        std::chrono::milliseconds flushDelay = defaultFlushDelay);
    ~LogService();
    LogService(const LogService&) = delete;
    LogService& operator=(const LogService&) = delete;

    QString logFilePath() const { return logFilePath_; }
    /// The predecessor beside the log file: Ordel.old.log.
    QString rotatedFilePath() const;

    /// Prepares the folder and the file, rotates, (re)opens the file and starts the one
    /// consumer if it is not running. Never throws; a file that cannot be opened is reported
    /// once on standard error and logging goes on without it.
    void start();
    void setMinLevel(LogLevel level);
    LogLevel minLevel() const;

    /// Returns once every entry appended before the call has been consumed (dropped,
    /// buffered or written by the rules above); at once when no consumer runs.
    void waitUntilConsumed();
    /// Consumes what was appended before the call, writes everything buffered, closes the
    /// file and ends the consumer. A later `start` begins again.
    void stop();

private:
    void consume(std::stop_token stop);
    void handle(const LogEntry& entry);
    void flushLocked();
    void rotateLogIfNeeded();
    void openFile();
    void closeFile();
    static QByteArray formatLine(const LogEntry& entry);

    const QString logFilePath_;
    const std::chrono::milliseconds flushDelay_;
    LogStream& stream_;
    std::mutex lifecycleMutex_; // start and stop, one at a time
    std::jthread consumer_;

    mutable std::mutex mutex_;
    int fileDescriptor_ = -1;
    LogLevel minLevel_ = LogLevel::info;
    QByteArray pending_;
    /// When the deferred write of buffered lines is due; absent while none is scheduled.
    std::optional<std::chrono::nanoseconds> flushDue_;
};

} // namespace ordel

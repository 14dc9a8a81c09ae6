/*
 * Moves log entries from the shared stream into a file through one background thread. `log` only
 * queues; the consumer filters and formats each entry into `pending_`, which is flushed when it is
 * large, urgent or due. `start` rotates, opens and then launches the consumer, while `stop`
 * drains, joins and then closes. `lifecycleMutex_` serialises those two and is taken before
 * `mutex_`, which guards the descriptor, level, buffer and due time.
 */
#include "model/LogService.h"

#include "model/LogStream.h"
#include "model/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace ordel {

namespace {

// The deferred write is timed on a clock that keeps running while the computer sleeps.
std::chrono::nanoseconds bootTime() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Without O_TRUNC in `extraFlags`, existing content is left alone. A failure stays silent here
// because `openFile` reports it.
void createEmptyFile(const QString& path, int extraFlags) {
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | extraFlags, 0644);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

void LogService::log(const QString& message, LogLevel level, const QString& category) noexcept {
    try {
        // The time is taken on the calling thread, so a slow consumer does not shift it.
        LogStream::shared().append({message, level, category, QDateTime::currentDateTimeUtc(), {}});
    } catch (...) {
        // Logging must never fail its caller.
    }
}

LogService& LogService::shared() {
    static LogService service;
    return service;
}

QString LogService::defaultLogFilePath() {
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable reads as empty, which is not absolute, so it falls back just as a relative
    // path does.
    if (!QDir::isAbsolutePath(stateHome))
        stateHome = QDir::homePath() + QStringLiteral("/.local/state");
    return stateHome + QStringLiteral("/ordel/Ordel.log");
}

// The stream is touched here so that it outlives the shared logger at exit.
LogService::LogService(QString logFilePath, std::chrono::milliseconds flushDelay)
    : logFilePath_(std::move(logFilePath)), flushDelay_(flushDelay), stream_(LogStream::shared()) {}

LogService::~LogService() {
    stop();
}

QString LogService::rotatedFilePath() const {
    const QFileInfo file(logFilePath_);
    // Only the last suffix is replaced: "run.1.log" gives "run.1.old.log".
    return file.dir().filePath(file.completeBaseName() + QStringLiteral(".old.log"));
}

void LogService::start() {
    std::lock_guard lifecycle(lifecycleMutex_);
    try {
        makeFolder(QFileInfo(logFilePath_).absolutePath(), 0700);
    } catch (const FileError&) {
        // The open below fails and says so.
    }
    if (!QFileInfo::exists(logFilePath_))
        createEmptyFile(logFilePath_, 0);
    // Must precede `openFile`: a descriptor follows its file through a rename, so one opened
    // earlier would write to the rotated log.
    rotateLogIfNeeded();
    openFile();
    // A repeated `start` keeps the running consumer; after `stop` has joined it, a new one is
    // launched.
    if (!consumer_.joinable())
        consumer_ = std::jthread([this](std::stop_token stop) { consume(stop); });
}

void LogService::rotateLogIfNeeded() {
    struct stat info {};
    // A file of exactly 10,485,760 bytes stays; one byte more rotates it.
    if (::stat(native(logFilePath_).constData(), &info) != 0 || info.st_size <= maxFileSize)
        return;
    ::unlink(native(rotatedFilePath()).constData());
    if (::rename(native(logFilePath_).constData(), native(rotatedFilePath()).constData()) != 0) {
        try {
            writeFileAtomically(logFilePath_, {}, 0644);
        } catch (const FileError&) {
            // Rotation is best effort; the log goes on in the large file.
        }
    }
    // After a successful rename nothing is left at the log path, and `openFile` does not create
    // files.
    createEmptyFile(logFilePath_, O_TRUNC);
}

void LogService::openFile() {
    const int fd = ::open(native(logFilePath_).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        const QByteArray line = QByteArray("[Ordel] File logging disabled — cannot open ") + native(logFilePath_)
                                + ": " + std::strerror(errno) + "\n";
        writeAll(STDERR_FILENO, line);
        return;
    }
    // Locked only for the swap, because on a repeated `start` the consumer may be writing through
    // the old descriptor.
    std::lock_guard lock(mutex_);
    if (fileDescriptor_ >= 0)
        ::close(fileDescriptor_);
    fileDescriptor_ = fd;
}

void LogService::closeFile() {
    std::lock_guard lock(mutex_);
    // Flushed first, as the buffered lines need the descriptor that is closed next.
    flushLocked();
    if (fileDescriptor_ >= 0)
        ::close(fileDescriptor_);
    fileDescriptor_ = -1;
}

void LogService::setMinLevel(LogLevel level) {
    std::lock_guard lock(mutex_);
    minLevel_ = level;
}

LogLevel LogService::minLevel() const {
    std::lock_guard lock(mutex_);
    return minLevel_;
}

void LogService::consume(std::stop_token stop) {
    constexpr std::chrono::milliseconds idleWait{500};
    while (!stop.stop_requested()) {
        std::chrono::milliseconds wait = idleWait;
        {
            // The lock ends with this block, so setters are not held up during the wait below.
            std::lock_guard lock(mutex_);
            if (flushDue_)
                wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(*flushDue_ - bootTime(), {}));
        }
        // The wait is capped at 500 ms so that the boot clock is read again soon after a sleep.
        // With a 1000 ms delay, an idle consumer waits about twice and then flushes. Rounding up
        // keeps a remainder of 0.4 ms from becoming a zero wait that spins.
        if (const std::optional<LogEntry> entry = stream_.next(std::min(wait, idleWait), stop))
            handle(*entry);
        std::lock_guard lock(mutex_);
        if (flushDue_ && bootTime() >= *flushDue_)
            flushLocked();
    }
}

void LogService::handle(const LogEntry& entry) {
    // Checked before the level, since the marker is sent as debug and the default threshold would
    // drop it.
    if (entry.barrier) {
        entry.barrier();
        return;
    }
    std::lock_guard lock(mutex_);
    // Filtering happens here, so a changed threshold also applies to entries already queued.
    if (entry.level < minLevel_)
        return;
    pending_ += formatLine(entry);
    // An urgent line takes the earlier buffered ones with it, in order. Otherwise only the first
    // buffered line sets the due time, so steady logging cannot keep postponing the write.
    if (entry.level >= LogLevel::warning || pending_.size() >= flushThreshold)
        flushLocked();
    else if (!flushDue_)
        flushDue_ = bootTime() + flushDelay_;
}

// The caller must hold `mutex_`. With no open file the buffer is still cleared, so it cannot grow
// without end.
void LogService::flushLocked() {
    flushDue_.reset();
    if (pending_.isEmpty())
        return;
    // Whatever a failing disk does, the consumer goes on: the unwritten rest is dropped.
    if (fileDescriptor_ >= 0)
        writeAll(fileDescriptor_, pending_);
    pending_.clear();
}

QByteArray LogService::formatLine(const LogEntry& entry) {
    const QString date = entry.date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return (QLatin1Char('[') + date + QStringLiteral("Z] [") + logFileForm(entry.level) + QStringLiteral("] [")
            + entry.category + QStringLiteral("] ") + entry.message + QLatin1Char('\n'))
        .toUtf8();
}

void LogService::waitUntilConsumed() {
    if (!consumer_.joinable())
        return;
    std::promise<void> reached;
    std::future<void> done = reached.get_future();
    // The queue is first in, first out, so once the marker runs, everything queued earlier has
    // been handled. It refers to a local promise, hence the wait before returning. Calling this on
    // the consumer thread would block forever.
    stream_.append({{}, LogLevel::debug, {}, {}, [&reached] { reached.set_value(); }});
    done.wait();
}

void LogService::stop() {
    std::lock_guard lifecycle(lifecycleMutex_);
    if (consumer_.joinable()) {
        // Drained before the stop request, because the consumer leaves its loop on that request
        // even if entries remain.
        waitUntilConsumed();
        consumer_.request_stop();
        consumer_.join();
    }
    closeFile();
}

} // namespace ordel

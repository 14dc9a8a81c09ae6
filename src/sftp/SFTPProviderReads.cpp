// The operations of SFTPProvider that read single files: stat, read streams, remote hashing.
#include "sftp/SFTPProvider.h"

#include "model/Cancellation.h"
#include "providers/HexPairs.h"
#include "providers/ProviderErrors.h"
#include "sftp/FindCommand.h"
#include "sftp/SFTPProviderError.h"

#include <QCryptographicHash>

#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>

namespace ordel {

namespace {

constexpr qsizetype readChunkSize = 262144;
constexpr qsizetype hashChunkSize = 1048576;
constexpr qsizetype hashOutputLimit = 4096;
/// Chunks a read stream may hold ahead of its consumer.
constexpr std::size_t readAheadChunks = 4;

/// Only regular files are read: opening a pipe or a device on the server would hang its
/// session (and the hash commands with it).
RemoteAttributes requireRegularFile(SftpSession& session, const QByteArray& path) {
    const RemoteAttributes attributes = session.stat(path);
    if (attributes.fileType() != regularFileType)
        throw NotRegularFileError();
    return attributes;
}

bool isHexDigest(const QString& text) {
    if (text.size() != 64)
        return false;
    for (QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return false;
    return true;
}

/// Chunks of one remote file, read ahead by a producer thread into a queue of a few chunks:
/// the producer waits while the queue is full, so memory stays bounded whatever the pace of
/// the consumer. Dropping the stream stops the producer, which closes the file and gives its
/// session back. Guarded by mutex_.
class RemoteReadStream : public ByteStream {
public:
    using Open = std::function<std::unique_ptr<SessionLease>(std::stop_token)>;

    RemoteReadStream(Open open, QByteArray path) : open_(std::move(open)), path_(std::move(path)) {}
    ~RemoteReadStream() override {
        producer_.request_stop();
        if (producer_.joinable())
            producer_.join();
    }

    std::optional<QByteArray> next(std::stop_token stop) override {
        if (!producer_.joinable())
            producer_ = std::jthread([this, stop](std::stop_token own) { produce(own, stop); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, stop, [&] { return !chunks_.empty() || ended_; });
        throwIfCancelled(stop);
        if (!chunks_.empty()) {
            QByteArray chunk = std::move(chunks_.front());
            chunks_.pop_front();
            changed_.notify_all();
            return chunk;
        }
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
        return std::nullopt;
    }

    /// As the server described the file when it was opened.
    std::optional<ReadFileStatus> readFileStatus() const override {
        std::lock_guard lock(mutex_);
        return status_;
    }

private:
    /// Reads until the end, a failure or `stop` (the stream dropped); the stop of the consumer
    /// also ends a read the server sits on, instead of waiting for it.
    void produce(std::stop_token stop, std::stop_token consumerStop) {
        try {
            const std::unique_ptr<SessionLease> session = open_(stop);
            const StopReachesRequests stopReaches(**session, std::move(consumerStop));
            const RemoteAttributes opened = requireRegularFile(**session, path_);
            if (opened.size && opened.modificationDate) {
                std::lock_guard lock(mutex_);
                status_ = ReadFileStatus{qint64(std::min<quint64>(*opened.size, quint64(INT64_MAX))),
                                         *opened.modificationDate};
            }
            std::unique_ptr<RemoteFile> file = (*session)->openForReading(path_);
            for (;;) {
                throwIfCancelled(stop);
                QByteArray chunk = file->read(readChunkSize);
                if (chunk.isEmpty())
                    break;
                std::unique_lock lock(mutex_);
                changed_.wait(lock, stop, [&] { return chunks_.size() < readAheadChunks; });
                throwIfCancelled(stop);
                chunks_.push_back(std::move(chunk));
                changed_.notify_all();
            }
            file->close();
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    Open open_;
    QByteArray path_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<QByteArray> chunks_;
    std::optional<ReadFileStatus> status_;
    bool ended_ = false;
    std::exception_ptr failure_;
    std::jthread producer_;
};

} // namespace

FileEntry SFTPProvider::stat(const QString& relativePath) {
    // On a pooled session while transfers run: the checks before every copy of a run would
    // otherwise queue on the one primary session.
    SessionLease session(copyPool(), primary());
    const StopReachesRequests stopReaches(*session, runStop());
    const QByteArray path = remotePath(relativePath);
    // Follow mode reports links as their targets in scans, so the checks before a change do too.
    const RemoteAttributes attributes = symlinkMode_ == SymlinkMode::follow ? session->stat(path) : session->lstat(path);
    FileEntry entry;
    entry.relativePath = relativePath;
    entry.isDirectory = attributes.fileType() == directoryType;
    entry.isSymlink = attributes.fileType() == symlinkType;
    entry.size = entry.isDirectory ? 0 : qint64(std::min<quint64>(attributes.size.value_or(0), quint64(INT64_MAX)));
    entry.modificationDate = attributes.modificationDate.value_or(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    const quint32 mode = attributes.permissions.value_or(0);
    if (mode != 0)
        entry.permissions = quint16(mode & 0xFFF);
    return entry;
}

std::unique_ptr<ByteStream> SFTPProvider::readStream(const QString& relativePath) {
    // Nothing is opened before the first pull. The stream holds the sessions themselves, so
    // that it stays safe to use after the provider went.
    std::shared_ptr<SFTPConnectionPool> pool = copyPool();
    std::shared_ptr<SftpSession> session;
    {
        std::lock_guard lock(mutex_);
        session = primary_;
    }
    auto open = [pool = std::move(pool), session = std::move(session)](std::stop_token stop) {
        if (!pool && !session)
            throw SFTPProviderError::notConnected();
        return std::make_unique<SessionLease>(pool, session, stop);
    };
    return std::make_unique<RemoteReadStream>(std::move(open), remotePath(relativePath));
}

QString SFTPProvider::contentHash(const QString& relativePath, std::stop_token stop) {
    try {
        return remoteHash(relativePath, stop);
    } catch (const std::exception&) {
        throwIfCancelled(stop); // a request the stop cut short failed because of it
        throw;
    }
}

QString SFTPProvider::remoteHash(const QString& relativePath, std::stop_token stop) {
    const std::shared_ptr<SftpSession> session = primary();
    const QByteArray path = remotePath(relativePath);
    {
        const StopReachesRequests stopReaches(*session, stop);
        requireRegularFile(*session, path);
    }
    // "--" and a quoted word: no name can become an option or change the command.
    for (const QByteArray& tool : {QByteArray("sha256sum"), QByteArray("shasum -a 256")}) {
        throwIfCancelled(stop);
        try {
            // A hash prints nothing until it has read the whole file, so it gets no silence
            // limit; a stopped one is ended on the server with its channel.
            const QString output = QString::fromUtf8(session->runCommand(
                tool + " -- " + shellQuoted(path), hashOutputLimit, stop, std::nullopt, CommandEnd::withChannel));
            const QStringList fields = splitOnBlanks(output.trimmed(), std::nullopt, true);
            if (!fields.isEmpty() && isHexDigest(fields.first()))
                return fields.first().toLower();
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
            // No such tool or no shell on the server: the next way is tried.
        }
    }
    // A command sees the stop itself within a moment; a read the server sits on needs it brought.
    const StopReachesRequests stopReaches(*session, stop);
    std::unique_ptr<RemoteFile> file = session->openForReading(path);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (;;) {
        throwIfCancelled(stop);
        const QByteArray chunk = file->read(hashChunkSize);
        if (chunk.isEmpty())
            break;
        digest.addData(chunk);
    }
    file->close();
    return hexPairs(digest.result()).join(QString());
}

} // namespace ordel

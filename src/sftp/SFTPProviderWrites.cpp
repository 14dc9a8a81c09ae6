// The operations of SFTPProvider that change the server.
#include "sftp/SFTPProvider.h"

#include "model/Cancellation.h"
#include "model/LogService.h"
#include "platform/FileNameCodec.h"
#include "providers/PathRules.h"
#include "providers/ProviderErrors.h"
#include "sftp/FindCommand.h"
#include "sftp/SFTPProviderError.h"
#include "sftp/SshErrors.h"

#include <QScopeGuard>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ordel {

namespace {

/// Concurrent write requests of one session while a chunk is sent.
constexpr int writeRequestsInFlight = 16;
/// A file of at least this size is sent over idle sessions of the transfer pool at once: one
/// session encrypts on one core, which limits a large upload well below the link.
constexpr qint64 spreadWriteThreshold = qint64(64) << 20;
/// Sessions one write uses at most, its own included.
constexpr int maxSessionsPerWrite = 4;
/// Chunks read ahead for each session of a spread write.
constexpr std::size_t queuedChunksPerSession = 2;
/// How long a stopped write may take to remove its temporary file over a fresh connection.
constexpr auto kRemovalAfterStop = std::chrono::seconds(2);

/// One chunk of a spread write and where it goes in the file.
struct PlacedChunk {
    qint64 offset = 0;
    QByteArray bytes;
};

/// The chunks of one write on their way from the reading thread to the sessions that send
/// them, each session on a thread of its own and at the chunk's offset. Bounded, so a slow
/// server holds back the reading. The first failure of a sender stops them all.
class ChunkQueue {
public:
    ChunkQueue(std::size_t capacity, int senders) : capacity_(capacity), activeSenders_(senders) {}

    /// Waits for room; false once a sender failed or the write was given up.
    bool push(PlacedChunk chunk) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped() || queue_.size() < capacity_; });
        if (stopped())
            return false;
        queue_.push_back(std::move(chunk));
        changed_.notify_all();
        return true;
    }
    /// No more chunks: the senders end once the queue is empty.
    void finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }
    /// The write is given up: the senders end after the chunk they are sending.
    void abandon() {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        queue_.clear();
        changed_.notify_all();
    }
    /// The loop of one sender's thread; the write's stop ends a request under way.
    void send(RemoteFile& file, std::stop_token stop) {
        const StopReachesRequests stopReaches(file.session(), std::move(stop));
        while (std::optional<PlacedChunk> chunk = take()) {
            try {
                file.seek(quint64(chunk->offset));
                file.write(chunk->bytes, writeRequestsInFlight);
            } catch (...) {
                std::lock_guard lock(mutex_);
                if (!failure_)
                    failure_ = std::current_exception();
                break;
            }
            std::lock_guard lock(mutex_);
            sent_ += chunk->bytes.size();
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        --activeSenders_;
        changed_.notify_all();
    }
    /// Bytes the server has acknowledged so far.
    qint64 sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    /// Waits until more than `known` bytes are sent or every sender has ended; the bytes sent.
    qint64 waitBeyond(qint64 known) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return sent_ > known || activeSenders_ == 0; });
        return sent_;
    }
    bool sending() const {
        std::lock_guard lock(mutex_);
        return activeSenders_ > 0;
    }
    void rethrowFailure() const {
        std::lock_guard lock(mutex_);
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    bool stopped() const { return abandoned_ || failure_; }
    std::optional<PlacedChunk> take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped() || finished_ || !queue_.empty(); });
        if (stopped() || queue_.empty())
            return std::nullopt;
        PlacedChunk chunk = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();
        return chunk;
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PlacedChunk> queue_;
    qint64 sent_ = 0;
    int activeSenders_;
    bool finished_ = false;
    bool abandoned_ = false;
    std::exception_ptr failure_;
};

/// Idle sessions of the pool, at most `maximum`, without waiting for busy ones: an acquire
/// whose stop is already requested takes an idle session or gives up at once.
std::vector<std::unique_ptr<SessionLease>> borrowIdle(const std::shared_ptr<SFTPConnectionPool>& pool, int maximum) {
    std::stop_source givenUp;
    givenUp.request_stop();
    std::vector<std::unique_ptr<SessionLease>> leases;
    try {
        while (int(leases.size()) < maximum)
            leases.push_back(std::make_unique<SessionLease>(pool, nullptr, givenUp.get_token()));
    } catch (const CancellationError&) {
    }
    return leases;
}

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash);
}

QByteArray temporarySibling(const QByteArray& path) {
    return encodeFileName(temporaryPath(decodeFileName(path)));
}

/// A write that was stopped, or that did not bring the size the comparison saw, is not committed.
void requireComplete(qint64 written, const FileAttributes& attributes, std::stop_token stop) {
    throwIfCancelled(stop);
    if (attributes.expectedSize && *attributes.expectedSize != written)
        throw IncompleteTransferError(written, *attributes.expectedSize);
}

/// Removal on the way out of a failure: its own failure must not hide the first one.
void removeQuietly(SftpSession& session, const QByteArray& path) {
    try {
        session.unlink(path);
    } catch (const std::exception&) {
    }
}

/// Whole seconds for the SFTP time fields, or none outside their unsigned 32-bit range.
std::optional<quint32> sftpTime(const std::optional<QDateTime>& date) {
    if (!date)
        return std::nullopt;
    const qint64 seconds = date->toSecsSinceEpoch();
    if (seconds < 0 || seconds > qint64(0xFFFFFFFFu))
        return std::nullopt;
    return quint32(seconds);
}

std::optional<quint32> sftpPermissions(const FileAttributes& attributes) {
    if (!attributes.permissions)
        return std::nullopt;
    return quint32(*attributes.permissions);
}

void removeReplaced(SftpSession& session, const QByteArray& aside) {
    try {
        session.unlink(aside);
    } catch (const std::exception& error) {
        // A replaced version left under a temporary name: scans leave it out, folder removals sweep it.
        LogService::log(QStringLiteral("SFTP could not remove the replaced %1: %2")
                            .arg(QString::fromUtf8(aside), QString::fromUtf8(error.what())),
                        LogLevel::warning, QStringLiteral("SFTPProvider"));
    }
}

/// The server answered and refused; anything else (a lost connection, a timeout) leaves open
/// whether the request was carried out.
bool isServerRefusal(const std::exception& error) {
    const auto* request = dynamic_cast<const SFTPRequestError*>(&error);
    return request && request->status != 0;
}

/// Printed by the replacing command: first that a shell runs it, then that the move was made.
constexpr char shellMarker[] = "__ORDEL_SHELL__";
constexpr char movedMarker[] = "__ORDEL_MOVED__";

} // namespace

/// A temporary file on its way to its path, and the versions moved aside for it (oldest first).
struct SFTPProvider::Placement {
    QByteArray temp;
    QByteArray path;
    std::vector<QByteArray> asides;
    /// A move of `temp` onto `path` was sent and its answer lost: it may have been made.
    bool outcomeUnknown = false;
};

qint64 SFTPProvider::write(const QString& relativePath, ByteStream& stream, const FileAttributes& attributes,
                           const WriteProgressHandler& progress, std::stop_token stop) {
    SessionLease session(copyPool(), primary(), stop);
    const QByteArray path = remotePath(relativePath);
    const QByteArray temp = temporarySibling(path);
    std::unique_ptr<RemoteFile> file;
    bool committing = false;
    qint64 written = 0;
    std::exception_ptr attributesFailure;
    try {
        const StopReachesRequests stopReaches(*session, stop);
        file = createTemporary(*session, temp, parentOf(path));
        std::vector<std::unique_ptr<SessionLease>> helpers;
        if (const std::shared_ptr<SFTPConnectionPool> pool = copyPool();
            pool && attributes.expectedSize.value_or(0) >= spreadWriteThreshold) {
            waitForCopyPool(stop); // a large file is worth the wait for the sessions still logging in
            helpers = borrowIdle(pool, maxSessionsPerWrite - 1);
        }
        if (helpers.empty()) {
            written = sendInOrder(*file, stream, attributes, progress, stop);
        } else {
            written = sendSpread(*file, temp, helpers, stream, progress, stop);
            requireComplete(written, attributes, stop);
            file->close();
        }
        committing = true;
        // The times go by path once the file is closed: a server may still be carrying out a
        // write when later requests of the handle arrive, and that write would stamp the file
        // with "now". They ride with the commit's first request, which costs no round trip.
        attributesFailure = session->setstatAlong(temp, sftpPermissions(attributes), sftpTime(attributes.modificationDate),
                                                  [&] { commitUpload(*session, temp, path, attributes.expectAbsent, stop); });
    } catch (const DestinationAppearedError&) {
        throw; // the commit cleaned up, and says what stands at the path
    } catch (const PreviousVersionAsideError&) {
        throw;
    } catch (...) {
        // Past the stop's reach: a session it left intact still removes the temporary file.
        if (file && !committing) {
            file.reset();
            try {
                session->unlink(temp);
            } catch (const std::exception&) {
                if (stop.stop_requested())
                    removeAfterStop(temp);
            }
        }
        throwIfCancelled(stop); // a request the stop cut short failed because of it
        throw;
    }
    // The content is in place; attributes that could not be set still fail the write.
    if (attributesFailure)
        std::rethrow_exception(attributesFailure);
    return written;
}

void SFTPProvider::removeAfterStop(const QByteArray& temp) const {
    std::stop_source giveUp;
    const std::jthread deadline([&giveUp](std::stop_token removed) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, removed, kRemovalAfterStop, [] { return false; });
        giveUp.request_stop();
    });
    if (const std::shared_ptr<SftpSession> fresh = openExtraConnection(giveUp.get_token())) {
        {
            const StopReachesRequests stopReaches(*fresh, giveUp.get_token());
            removeQuietly(*fresh, temp);
        }
        fresh->close();
    }
}

std::unique_ptr<RemoteFile> SFTPProvider::createTemporary(SftpSession& session, const QByteArray& temp,
                                                          const QByteArray& parent) {
    // The folder is made only when the open says it is missing: most writes go to a folder
    // that exists, and then cost no request for it.
    try {
        return session.createExclusive(temp);
    } catch (const SFTPRequestError& error) {
        if (error.status != sftpNoSuchFile)
            throw;
    }
    createDirectoryWithParents(session, parent);
    return session.createExclusive(temp);
}

qint64 SFTPProvider::sendInOrder(RemoteFile& file, ByteStream& stream, const FileAttributes& attributes,
                                 const WriteProgressHandler& progress, std::stop_token stop) {
    qint64 written = 0;
    const auto sent = [&](const QByteArray& chunk) {
        written += chunk.size();
        if (progress)
            progress(written);
    };
    // One chunk is held back: the last goes out together with the close.
    std::optional<QByteArray> held = stream.next(stop);
    for (std::optional<QByteArray> next = held ? stream.next(stop) : std::nullopt; next; next = stream.next(stop)) {
        file.write(*held, writeRequestsInFlight);
        sent(*held);
        throwIfCancelled(stop);
        held = std::move(next);
    }
    const QByteArray last = held.value_or(QByteArray());
    if (attributes.expectedSize && *attributes.expectedSize != written + last.size()) {
        // Not the size the comparison saw: sent like the others, then refused unfinished.
        if (held) {
            file.write(last, writeRequestsInFlight);
            sent(last);
        }
        requireComplete(written, attributes, stop);
    }
    throwIfCancelled(stop);
    file.finish(last, writeRequestsInFlight);
    if (held)
        sent(last);
    throwIfCancelled(stop); // a stop that came while the last batch was out is still no commit
    return written;
}

qint64 SFTPProvider::sendSpread(RemoteFile& file, const QByteArray& temp,
                                const std::vector<std::unique_ptr<SessionLease>>& helpers, ByteStream& stream,
                                const WriteProgressHandler& progress, std::stop_token stop) {
    // Also this thread's requests on the helpers' sessions (the opens and closes) see the stop.
    std::vector<std::unique_ptr<StopReachesRequests>> stopReaches;
    for (const auto& helper : helpers)
        stopReaches.push_back(std::make_unique<StopReachesRequests>(**helper, stop));
    std::vector<std::unique_ptr<RemoteFile>> files;
    for (const auto& helper : helpers)
        files.push_back((*helper)->openForWriting(temp));
    std::vector<RemoteFile*> senders{&file};
    for (const auto& other : files)
        senders.push_back(other.get());

    LogService::log(QStringLiteral("SFTP write of %1 over %2 sessions").arg(QString::fromUtf8(temp)).arg(senders.size()),
                    LogLevel::debug, QStringLiteral("SFTPProvider"));
    ChunkQueue queue(queuedChunksPerSession * senders.size(), int(senders.size()));
    std::vector<std::jthread> threads;
    // Every way out ends the senders before their files and sessions go.
    const auto joinSenders = qScopeGuard([&] {
        queue.abandon();
        threads.clear();
    });
    for (RemoteFile* sender : senders)
        threads.emplace_back([&queue, sender, stop] { queue.send(*sender, stop); });

    qint64 queued = 0;
    qint64 reported = 0;
    const auto report = [&](qint64 sent) {
        if (sent > reported && progress)
            progress(sent);
        reported = std::max(reported, sent);
    };
    while (std::optional<QByteArray> chunk = stream.next(stop)) {
        const qint64 size = chunk->size();
        if (!queue.push({queued, std::move(*chunk)}))
            break;
        queued += size;
        report(queue.sent());
        throwIfCancelled(stop);
    }
    queue.finish();
    while (queue.sending()) {
        report(queue.waitBeyond(reported));
        throwIfCancelled(stop);
    }
    queue.rethrowFailure();
    report(queue.sent());
    for (const auto& other : files)
        other->close();
    return queued;
}

void SFTPProvider::commitUpload(SftpSession& session, const QByteArray& temp, const QByteArray& path,
                                bool expectAbsent, std::stop_token stop) {
    Placement placement{temp, path, {}};
    try {
        if (expectAbsent && placeByLink(session, placement, stop))
            return;
        // A plain rename is the whole commit of a new file where the server refuses an
        // existing target, and it then refuses a file that appeared since the comparison.
        try {
            session.rename(temp, path);
            return;
        } catch (const std::exception& error) {
            if (!isServerRefusal(error)) {
                placement.outcomeUnknown = true;
                throw;
            }
        }
        if (expectAbsent)
            refuseAppeared(session, placement);
        replaceExisting(session, placement);
    } catch (const DestinationAppearedError&) {
        throw;
    } catch (...) {
        if (settle(session, placement, stop))
            return; // the unanswered move went through: the new version is in place
        throw;
    }
}

void SFTPProvider::refuseAppeared(SftpSession& session, const Placement& placement) {
    if (!session.lstatIfExists(placement.path))
        return;
    removeQuietly(session, placement.temp);
    throw DestinationAppearedError();
}

bool SFTPProvider::placeByLink(SftpSession& session, Placement& placement, std::stop_token stop) {
    switch (newFilePlacement(session, parentOf(placement.path), stop)) {
    case NewFilePlacement::renameRefuses:
        return false;
    case NewFilePlacement::lookThenRename:
        // No way to refuse in one step: what appears between this look and the rename is replaced.
        refuseAppeared(session, placement);
        return false;
    case NewFilePlacement::hardlink:
        break;
    }
    try {
        session.hardlink(placement.temp, placement.path);
    } catch (const std::exception& error) {
        if (!isServerRefusal(error)) {
            placement.outcomeUnknown = true;
            throw;
        }
        // Refused with nothing there: this folder takes no links; the rename after a look.
        refuseAppeared(session, placement);
        return false;
    }
    try {
        session.unlink(placement.temp);
    } catch (const std::exception& error) {
        // The file is in place; the second name is a temporary one, which scans leave out.
        LogService::log(QStringLiteral("SFTP could not remove the temporary %1: %2")
                            .arg(QString::fromUtf8(placement.temp), QString::fromUtf8(error.what())),
                        LogLevel::warning, QStringLiteral("SFTPProvider"));
    }
    return true;
}

SFTPProvider::NewFilePlacement SFTPProvider::newFilePlacement(SftpSession& session, const QByteArray& folder,
                                                              std::stop_token stop) {
    std::unique_lock lock(mutex_);
    placementLearned_.wait(lock, stop, [&] { return !probingPlacement_; });
    throwIfCancelled(stop);
    if (newFilePlacement_)
        return *newFilePlacement_;
    probingPlacement_ = true;
    lock.unlock();
    std::optional<NewFilePlacement> learned;
    try {
        learned = probeNewFilePlacement(session, folder);
    } catch (const std::exception&) {
        // Asked again by the next new file; this one takes the careful way.
    }
    lock.lock();
    probingPlacement_ = false;
    newFilePlacement_ = learned;
    placementLearned_.notify_all();
    return learned.value_or(NewFilePlacement::lookThenRename);
}

SFTPProvider::NewFilePlacement SFTPProvider::probeNewFilePlacement(SftpSession& session, const QByteArray& folder) {
    // Two empty temporary files; the first is renamed onto the second. A server that refuses
    // keeps both. One that replaces keeps the second, which then shows whether hard links
    // keep what is there: a link to a free name must appear, a second one to it must be refused.
    const QByteArray first = temporarySibling(folder + "/probe");
    const QByteArray second = temporarySibling(folder + "/probe");
    const auto removeBoth = qScopeGuard([&] {
        removeQuietly(session, first);
        removeQuietly(session, second);
    });
    session.createExclusive(first)->close();
    session.createExclusive(second)->close();
    NewFilePlacement learned = NewFilePlacement::lookThenRename;
    try {
        session.rename(first, second);
    } catch (const std::exception& error) {
        if (!isServerRefusal(error))
            throw;
        learned = NewFilePlacement::renameRefuses;
    }
    if (learned != NewFilePlacement::renameRefuses && session.offers("hardlink@openssh.com") &&
        linksRefuseExisting(session, second, first))
        learned = NewFilePlacement::hardlink;
    const char* way = learned == NewFilePlacement::renameRefuses ? "its rename refuses an existing file"
                      : learned == NewFilePlacement::hardlink
                          ? "its rename replaces an existing file: new files are placed by hard links"
                          : "its rename replaces an existing file and it has no hard links: new files are "
                            "placed after a last look";
    LogService::log(QStringLiteral("SFTP server %1:%2: %3").arg(host_).arg(port_).arg(QLatin1String(way)),
                    LogLevel::info, QStringLiteral("SFTPProvider"));
    return learned;
}

bool SFTPProvider::linksRefuseExisting(SftpSession& session, const QByteArray& file, const QByteArray& freeName) {
    try {
        session.hardlink(file, freeName);
    } catch (const std::exception& error) {
        if (!isServerRefusal(error))
            throw;
        return false;
    }
    if (!session.lstatIfExists(freeName))
        return false; // a success that made no link
    try {
        session.hardlink(file, freeName);
    } catch (const std::exception& error) {
        if (!isServerRefusal(error))
            throw;
        return true;
    }
    return false;
}

void SFTPProvider::replaceExisting(SftpSession& session, Placement& placement) {
    // What is at the path is replaced in one step by the server's shell where there is one.
    // Without it, it is moved aside first and deleted only once the new file is in place, so
    // that a failure at any step leaves a complete version at the path or in a temporary file.
    // A write that lands in between (two writes to one path) is moved aside in turn: the later
    // rename wins.
    const QByteArray& path = placement.path;
    for (int attempt = 0;; ++attempt) {
        const std::optional<RemoteAttributes> existing = session.lstatIfExists(path);
        if (existing && existing->fileType() == directoryType) {
            if (!tryRemoveDirectory(session, path)) {
                removeQuietly(session, placement.temp); // the folder stays as it was
                throw DirectoryInTheWayError();
            }
        } else if (existing) {
            if (replaceByShell(session, placement))
                return;
            // Listed before the move, so that a move whose answer is lost is still put back.
            placement.asides.push_back(temporarySibling(path));
            try {
                session.rename(path, placement.asides.back());
            } catch (const std::exception& error) {
                if (!isServerRefusal(error))
                    throw;
                placement.asides.pop_back();
                if (!isNoSuchFile(error))
                    throw;
            }
        }
        try {
            session.rename(placement.temp, path);
            break;
        } catch (const std::exception& error) {
            if (!isServerRefusal(error)) {
                placement.outcomeUnknown = true;
                throw;
            }
            if (attempt < 3 && session.lstatIfExists(path))
                continue;
            throw;
        }
    }
    for (const QByteArray& aside : placement.asides)
        removeReplaced(session, aside);
}

bool SFTPProvider::replaceByShell(SftpSession& session, Placement& placement) {
    {
        std::lock_guard lock(mutex_);
        if (shellReplaces_ == false)
            return false;
    }
    // rename(2) through mv: the path holds the old or the new file at every moment. -T keeps
    // a folder that appeared at the path from taking the file in.
    const QByteArray command = QByteArray("printf ") + shellMarker + "; mv -f -T -- " + shellQuoted(placement.temp) +
                               ' ' + shellQuoted(placement.path) + " && printf " + movedMarker;
    QByteArray output;
    try {
        output = session.runCommand(command, 256, {});
    } catch (const SSHSessionError& error) {
        if (error.code != LIBSSH2_ERROR_CHANNEL_REQUEST_DENIED && error.code != LIBSSH2_ERROR_CHANNEL_FAILURE) {
            placement.outcomeUnknown = true;
            throw;
        }
        output.clear(); // the server runs no commands
    }
    if (output.contains(movedMarker))
        return true;
    if (!output.contains(shellMarker)) {
        std::lock_guard lock(mutex_);
        shellReplaces_ = false; // an SFTP-only server: the move-aside from now on
    }
    return false; // mv refused this one: the move-aside says why, or manages
}

bool SFTPProvider::settle(SftpSession& session, Placement& placement, std::stop_token stop) {
    try {
        return settleOn(session, placement);
    } catch (const std::exception&) {
        // The connection in use is gone: the restoring is done on a fresh one. A stopped
        // write waits for its login only when an old version is to be put back.
    }
    const std::shared_ptr<SftpSession> fresh = openExtraConnection(placement.asides.empty() ? stop : std::stop_token());
    try {
        if (!fresh)
            throw SFTPProviderError::notConnected();
        const bool inPlace = settleOn(*fresh, placement);
        fresh->close();
        return inPlace;
    } catch (const std::exception& error) {
        if (fresh)
            fresh->close();
        if (placement.asides.empty())
            return false; // nothing of the old version is at stake; the first failure stands
        LogService::log(QStringLiteral("SFTP could not restore %1 from %2: %3")
                            .arg(QString::fromUtf8(placement.path), QString::fromUtf8(placement.asides.back()),
                                 QString::fromUtf8(error.what())),
                        LogLevel::error, QStringLiteral("SFTPProvider"));
        throw PreviousVersionAsideError(QString::fromUtf8(placement.path), QString::fromUtf8(placement.asides.back()));
    }
}

bool SFTPProvider::settleOn(SftpSession& session, Placement& placement) {
    const bool tempThere = session.lstatIfExists(placement.temp).has_value();
    const bool pathThere = session.lstatIfExists(placement.path).has_value();
    if (placement.outcomeUnknown && !tempThere && pathThere) {
        for (const QByteArray& aside : placement.asides)
            removeReplaced(session, aside);
        placement.asides.clear();
        return true;
    }
    if (!pathThere && !placement.asides.empty()) {
        session.rename(placement.asides.back(), placement.path);
        placement.asides.pop_back();
    }
    // Earlier versions moved aside were replaced by a later write; the last one is back.
    for (const QByteArray& superseded : placement.asides)
        removeReplaced(session, superseded);
    placement.asides.clear();
    if (tempThere)
        removeQuietly(session, placement.temp);
    return false;
}

std::optional<quint32> remoteFileType(SftpSession& session, const QByteArray& path) {
    const std::optional<RemoteAttributes> attributes = session.lstatIfExists(path);
    if (!attributes)
        return std::nullopt;
    return attributes->fileType();
}

void SFTPProvider::deleteFile(const QString& relativePath) {
    const std::shared_ptr<SftpSession> session = primary();
    const StopReachesRequests stopReaches(*session, runStop());
    const QByteArray path = remotePath(relativePath);
    if (session->lstat(path).fileType() == directoryType)
        throw DirectoryInTheWayError();
    session->unlink(path);
}

bool SFTPProvider::tryRemoveDirectory(SftpSession& session, const QByteArray& path) {
    try {
        session.rmdir(path);
        return true;
    } catch (const std::exception&) {
    }
    std::vector<RemoteDirectoryEntry> names;
    try {
        names = session.listDirectory(path);
    } catch (const SFTPRequestError& error) {
        if (error.status == sftpNoSuchFile)
            return true; // gone meanwhile
        throw;
    }
    std::erase_if(names, [](const RemoteDirectoryEntry& e) { return e.name == "." || e.name == ".."; });
    for (const RemoteDirectoryEntry& entry : names) {
        const quint32 type = entry.attributes.fileType();
        if (!isJunkName(QString::fromUtf8(entry.name)) || (type != regularFileType && type != symlinkType))
            return false;
    }
    for (const RemoteDirectoryEntry& entry : names)
        session.unlink(path + '/' + entry.name);
    session.rmdir(path);
    return true;
}

void SFTPProvider::removeDirectory(const QString& relativePath) {
    const std::shared_ptr<SftpSession> session = primary();
    const StopReachesRequests stopReaches(*session, runStop());
    const QByteArray path = remotePath(relativePath);
    const std::optional<quint32> type = remoteFileType(*session, path);
    if (!type)
        return;
    if (*type == symlinkType) {
        session->unlink(path);
        return;
    }
    if (tryRemoveDirectory(*session, path))
        return;
    QStringList leftovers;
    try {
        for (const RemoteDirectoryEntry& entry : session->listDirectory(path)) {
            const QString name = QString::fromUtf8(entry.name);
            if (name != u"." && name != u".." && !isJunkName(name))
                leftovers << name;
        }
    } catch (const std::exception&) {
        leftovers.clear();
    }
    throw DirectoryNotEmptyError(leftovers);
}

void SFTPProvider::createDirectoryWithParents(SftpSession& session, const QByteArray& path) {
    try {
        session.mkdir(path);
        return;
    } catch (const std::exception&) {
        std::exception_ptr firstFailure = std::current_exception();
        std::optional<RemoteAttributes> existing;
        try {
            existing = session.stat(path);
        } catch (const std::exception&) {
        }
        if (existing) {
            // Something is there: a folder is success, anything else stands in the way.
            if (existing->fileType() != directoryType && existing->permissions)
                throw DirectoryInTheWayError();
            return;
        }
        const QByteArray parent = parentOf(path);
        if (parent.isEmpty() || parent == "/" || parent == path)
            std::rethrow_exception(firstFailure);
    }
    createDirectoryWithParents(session, parentOf(path));
    session.mkdir(path);
}

void SFTPProvider::createDirectory(const QString& relativePath) {
    const std::shared_ptr<SftpSession> session = primary();
    const StopReachesRequests stopReaches(*session, runStop());
    createDirectoryWithParents(*session, remotePath(relativePath));
}

void SFTPProvider::createSymlink(const QString& relativePath, const QString& target) {
    const std::shared_ptr<SftpSession> session = primary();
    const StopReachesRequests stopReaches(*session, runStop());
    const QByteArray link = remotePath(relativePath);
    createDirectoryWithParents(*session, parentOf(link));
    if (const std::optional<quint32> type = remoteFileType(*session, link)) {
        if (*type == directoryType) {
            if (!tryRemoveDirectory(*session, link))
                throw DirectoryInTheWayError();
        } else {
            session->unlink(link);
        }
    }
    session->symlink(link, encodeFileName(target));
}

} // namespace ordel

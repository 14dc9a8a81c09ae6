/*
 * Runs file operations and shell commands over one SSH connection that threads may share. An SFTP
 * operation takes the connection with lockOpen, queues its encoded fields on the channel under a
 * request id and decodes the answer it awaits; file reads and writes keep several requests in
 * flight, and InFlight clears up what a failure leaves unanswered. streamCommand drives an exec
 * channel of its own on the same connection, in non-blocking mode. The session's mutex_ is held
 * for a whole request or batch, stopMutex_ for moments; where both are needed mutex_ comes first,
 * so a stop can reach a thread blocked in a request.
 */
#include "sftp/SftpSession.h"

#include "model/Cancellation.h"
#include "sftp/SFTPProviderError.h"
#include "sftp/SshErrors.h"

#include <QScopeGuard>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>

namespace ordel {

namespace {

/// Bytes of one read or write request: with its header (a handle of up to 256 bytes) it fits
/// one 32 KiB channel packet, so no request is split in two packets of the connection.
constexpr qsizetype requestSize = 32768 - 512;
// The longest single wait of streamCommand on the socket, and so the longest gap between two of
// its checks for a stop or for silence.
constexpr int pollIntervalMs = 100;
/// The mode of folders we make, before the server's umask.
constexpr quint32 folderMode = 0755;
/// The mode of files we create, before the server's umask (as for a file created locally).
constexpr quint32 fileMode = 0666;

// Lets faultAt return without taking the mutex while no hook is set. Relaxed order is enough, as
// the hook itself is read under faultHookMutex.
std::atomic<bool> faultHookInstalled{false};
std::mutex faultHookMutex;
ConnectionFaultHook faultHook;

/// Whether the fault-injection hook drops the connection at this point.
bool faultAt(std::string_view request, bool answered) {
    if (!faultHookInstalled.load(std::memory_order_relaxed))
        return false;
    // The hook runs with this mutex held, so it must not call setFaultHook itself.
    std::lock_guard lock(faultHookMutex);
    return faultHook && faultHook(request, answered);
}

/// The simple command `command` run in the background with an empty input, beside a watcher
/// that ends it once the channel's input closes; the shell waits for it and exits with its
/// status. libssh2 1.10 cannot send a signal request, and a terminal would log a login on the
/// server for every command.
QByteArray endedWithInput(const QByteArray& command) {
    // Descriptor 3 keeps the channel's input for the watcher, since the command reads /dev/null.
    // The status is saved in s before the watcher is killed, as that kill would overwrite $?. The
    // command must be a simple one: in "a; b" the redirection, the background run and $! would
    // apply to b alone.
    return "exec 3<&0; " + command +
           " </dev/null & p=$!; { cat <&3 >/dev/null 2>&1; kill $p 2>/dev/null; } 2>/dev/null & w=$!; "
           "wait $p; s=$?; kill $w 2>/dev/null; exit $s";
}

/// The SFTP attributes with the fields that are given.
QByteArray encodedAttributes(std::optional<quint32> permissions, std::optional<quint32> accessAndModification) {
    SshWireWriter attributes;
    // The flags come first and tell the server which fields follow, so they must match the writes
    // below, in this order. Permissions 0755 alone give the flags 4 and then 493, eight bytes in
    // all; with nothing given, the flags 0 stand alone.
    attributes.uint32((permissions ? LIBSSH2_SFTP_ATTR_PERMISSIONS : 0) |
                      (accessAndModification ? LIBSSH2_SFTP_ATTR_ACMODTIME : 0));
    if (permissions)
        attributes.uint32(*permissions);
    // The protocol has one flag for both times, the access time first; both get the same value
    // here.
    if (accessAndModification)
        attributes.uint32(*accessAndModification).uint32(*accessAndModification);
    return attributes.bytes();
}

/// The attributes at the reader's position; none when they are cut short.
std::optional<RemoteAttributes> decodedAttributes(SshWireReader& reader) {
    const std::optional<std::uint32_t> flags = reader.readUInt32();
    if (!flags)
        return std::nullopt;
    RemoteAttributes result;
    bool complete = true;
    // A missing field counts as 0 and clears `complete`, so the fields can be read in a row with
    // one check at the end; the zeros never reach the caller.
    const auto take = [&](auto value) {
        complete = complete && value.has_value();
        return value.value_or(0);
    };
    if (*flags & LIBSSH2_SFTP_ATTR_SIZE)
        result.size = take(reader.readUInt64());
    // The owner and group are not kept, but must be read to bring the reader to the next field.
    if (*flags & LIBSSH2_SFTP_ATTR_UIDGID) {
        take(reader.readUInt32());
        take(reader.readUInt32());
    }
    if (*flags & LIBSSH2_SFTP_ATTR_PERMISSIONS)
        result.permissions = take(reader.readUInt32());
    if (*flags & LIBSSH2_SFTP_ATTR_ACMODTIME) {
        take(reader.readUInt32());
        result.modificationDate = QDateTime::fromSecsSinceEpoch(qint64(take(reader.readUInt32())), Qt::UTC);
    }
    if (*flags & LIBSSH2_SFTP_ATTR_EXTENDED) {
        const std::uint32_t count = take(reader.readUInt32());
        // The count comes from the server. Checking `complete` in each round ends the loop at the
        // first missing string, however large the count is; a missing count reads as 0 and skips
        // the loop.
        for (std::uint32_t i = 0; complete && i < count; ++i)
            complete = reader.readString() && reader.readString();
    }
    if (!complete)
        return std::nullopt;
    return result;
}

// Status 0 keeps this apart from a refusal by the server, so lstatIfExists passes it on and does
// not take it for a missing file.
SFTPRequestError malformedAnswer(const char* request, const QByteArray& path) {
    return requestFailure(request, path, 0, QStringLiteral("a malformed SFTP answer"));
}

// Also used for handles and extension names, which are encoded as the same kind of string.
QByteArray pathField(const QByteArray& path) { return SshWireWriter().string(path).bytes(); }

// The message stays the property of the libssh2 session (the last argument 0 asks for no copy), so
// it is converted at once and not freed.
QString lastLibraryMessage(LIBSSH2_SESSION* ssh) {
    char* message = nullptr;
    libssh2_session_last_error(ssh, &message, nullptr, 0);
    return QString::fromUtf8(message ? message : "");
}

/// Requests of a batch still unanswered: on the way out of a failure or a batch ended early
/// their answers are taken, so that the next batch starts with none in flight.
class InFlight {
public:
    explicit InFlight(SftpChannel& channel) : channel_(channel) {}
    // Declare an InFlight after the request lock: it is then destroyed first, and the answers are
    // read while the connection is still held. An id whose answer was taken must be removed from
    // `ids` by the user of the batch.
    ~InFlight() {
        for (std::uint32_t id : ids)
            channel_.drop(id);
    }
    std::deque<std::uint32_t> ids;

private:
    SftpChannel& channel_;
};

} // namespace

bool isNoSuchFile(const std::exception& error) {
    const auto* request = dynamic_cast<const SFTPRequestError*>(&error);
    return request && request->status == sftpNoSuchFile;
}

// --- RemoteFile

RemoteFile::RemoteFile(SftpSession& session, QByteArray handle, QByteArray path)
    : session_(session), handle_(std::move(handle)), path_(std::move(path)) {}

// The session must outlive the file: when the handle is still open, the close locks the session
// and sends a request on it.
RemoteFile::~RemoteFile() {
    try {
        close();
    } catch (...) {
        // A file that cannot be closed on the way out of a failure: the first failure counts.
    }
}

// Splits the read into pieces of requestSize and joins the answers in file order. With a maximum
// of 65536, pieces of 32256, 32256 and 1024 bytes are asked for at offsets 0, 32256 and 64512 from
// the position.
QByteArray RemoteFile::read(qsizetype maximum) {
    auto lock = session_.lockOpen();
    session_.sending("read");
    SftpChannel& channel = *session_.sftp_;
    // The whole buffer is asked for at once, a request per packet's worth.
    InFlight reads(channel);
    std::vector<qsizetype> sizes;
    for (qsizetype at = 0; at < maximum; at += requestSize) {
        sizes.push_back(std::min(requestSize, maximum - at));
        reads.ids.push_back(channel.queue(sftp::read, SshWireWriter()
                                                          .string(handle_)
                                                          .uint64(offset_ + quint64(at))
                                                          .uint32(std::uint32_t(sizes.back()))
                                                          .bytes()));
    }
    QByteArray bytes;
    for (qsizetype size : sizes) {
        std::optional<SshWireReader> answer =
            channel.awaitUnlessEnd(reads.ids.front(), sftp::data, "read", path_);
        reads.ids.pop_front();
        // End of file: the later pieces lie beyond it, and `reads` drops their answers.
        if (!answer)
            break;
        const std::optional<QByteArray> piece = answer->readString();
        // A piece longer than asked for would overlap the next one, so it is refused.
        if (!piece || piece->size() > size)
            throw malformedAnswer("read", path_);
        bytes += *piece;
        // A short piece would leave a gap before the later ones: they are asked again next time.
        if (piece->size() < size)
            break;
    }
    // The position moves by the bytes returned, so an earlier throw leaves it unchanged. If the
    // second piece of the example brings 1000 bytes, it moves by 32256 + 1000 = 33256 and the
    // third piece is dropped.
    offset_ += quint64(bytes.size());
    session_.answered("read");
    return bytes;
}

// The caller holds the request lock and owns `inFlight` through an InFlight, which drops the ids
// left there when a wait throws. Requests are only queued here; the next await sends them, here or
// in the caller.
void RemoteFile::queueWrites(QByteArrayView data, int maxInFlight, std::deque<std::uint32_t>& inFlight) {
    SftpChannel& channel = *session_.sftp_;
    for (qsizetype at = 0; at < data.size(); at += requestSize) {
        // The window is at least 1, as a limit of 0 or less would take the front of an empty
        // queue. With a limit of 2 and four pieces, the third waits for the answer to the first
        // and the fourth for the second.
        if (int(inFlight.size()) >= std::max(1, maxInFlight)) {
            channel.await(inFlight.front(), sftp::status, "write", path_);
            inFlight.pop_front();
        }
        const QByteArrayView piece = data.sliced(at, std::min(requestSize, data.size() - at));
        inFlight.push_back(
            channel.queue(sftp::write, SshWireWriter().string(handle_).uint64(offset_ + quint64(at)).bytes(), piece));
    }
    // Moved once after the loop, since each piece adds its own `at` to the old position. It counts
    // bytes queued, whose answers may still be out.
    offset_ += quint64(data.size());
}

void RemoteFile::write(QByteArrayView data, int maxInFlight) {
    auto lock = session_.lockOpen();
    session_.sending("write");
    SftpChannel& channel = *session_.sftp_;
    InFlight writes(channel);
    queueWrites(data, maxInFlight, writes.ids);
    // The id is removed after its wait succeeded; one whose wait throws stays in the batch for the
    // InFlight destructor.
    for (; !writes.ids.empty(); writes.ids.pop_front())
        channel.await(writes.ids.front(), sftp::status, "write", path_);
    session_.answered("write");
}

void RemoteFile::finish(QByteArrayView data, int maxInFlight) {
    auto lock = session_.lockOpen();
    SftpChannel& channel = *session_.sftp_;
    InFlight writes(channel);
    if (!data.isEmpty())
        session_.sending("write");
    // A refusal met here, while the window is full, is thrown before the close is queued. The
    // handle is then still set, so a later close or the destructor sends it.
    queueWrites(data, maxInFlight, writes.ids);
    session_.sending("close");
    InFlight closing(channel);
    // The handle is emptied as the close is queued, so neither close() nor the destructor sends a
    // second one, whatever the answer is.
    closing.ids.push_back(channel.queue(sftp::close, SshWireWriter().string(std::exchange(handle_, {})).bytes()));

    // Every answer is waited for, so that the first failure in request order is the one thrown.
    std::exception_ptr writeFailure;
    for (; !writes.ids.empty(); writes.ids.pop_front()) {
        try {
            channel.await(writes.ids.front(), sftp::status, "write", path_);
        } catch (const SFTPRequestError& error) {
            // Status 0 means the outcome is unknown, not that the server refused, so the remaining
            // answers are not sorted through and the failure goes out at once.
            if (error.status == 0)
                throw;
            if (!writeFailure)
                writeFailure = std::current_exception();
        }
    }
    if (!data.isEmpty() && !writeFailure)
        session_.answered("write");
    try {
        channel.await(closing.ids.front(), sftp::status, "close", path_);
        closing.ids.clear();
    } catch (const std::exception&) {
        // The wait for the close is over, so `closing` must not drop the id again. The failure
        // itself gives way to an earlier write failure.
        closing.ids.clear();
        if (!writeFailure)
            throw;
    }
    if (writeFailure)
        std::rethrow_exception(writeFailure);
    session_.answered("close");
}

void RemoteFile::close() {
    if (handle_.isEmpty())
        return;
    auto lock = session_.lockOpen();
    // The handle is emptied before the request goes out, so a close that the server refuses is not
    // repeated by the destructor.
    session_.call(sftp::close, pathField(std::exchange(handle_, {})), sftp::status, "close", path_);
}

// --- SftpSession

namespace {

// Runs before the session's other members are set, so that the channel pointer read from the
// connection afterwards is there.
SshConnection withSftp(SshConnection connection) {
    if (!connection.sftp())
        connection.openSftp();
    return connection;
}

} // namespace

// connection_ is declared ahead of ssh_, sftp_ and socket_, so these are read from the connection
// in its final place. Keep that order of the members.
SftpSession::SftpSession(SshConnection connection)
    : connection_(withSftp(std::move(connection))), ssh_(connection_.session()), sftp_(connection_.sftp()),
      socket_(connection_.socket()) {}

SftpSession::~SftpSession() { close(); }

// Waits for a request under way, as that holds mutex_. ssh_ keeps its value afterwards, so code
// may use it only once lockOpen has found sftp_ set.
void SftpSession::close() noexcept {
    std::lock_guard lock(mutex_);
    {
        std::lock_guard stopLock(stopMutex_);
        socket_ = -1; // no stop request shuts down a socket number that may be reused
    }
    connection_.close();
    sftp_ = nullptr;
}

// Waits while another thread's request runs, and the answer may be outdated once the lock is
// released; requests rely on the check in lockOpen instead.
bool SftpSession::isOpen() const {
    std::lock_guard lock(mutex_);
    return sftp_ != nullptr;
}

void SftpSession::setFaultHook(ConnectionFaultHook hook) {
    std::lock_guard lock(faultHookMutex);
    faultHook = std::move(hook);
    faultHookInstalled = bool(faultHook);
}

SftpSession::RequestLock SftpSession::lockOpen() const {
    std::unique_lock lock(mutex_);
    if (!sftp_)
        throw SFTPProviderError::notConnected();
    {
        std::lock_guard stopLock(stopMutex_);
        const std::thread::id thread = std::this_thread::get_id();
        // An operation may be registered more than once for a thread, so the search goes on past
        // an entry that is not stopped.
        for (const auto& [watchedThread, stop] : watched_)
            if (watchedThread == thread && stop.stop_requested())
                throw CancellationError();
        // Set under the same hold of stopMutex_ as the check above. A stop is therefore either
        // seen by the check or, coming later, finds this thread as the requester and shuts the
        // connection down; none falls in between.
        requester_ = thread;
    }
    return RequestLock(std::move(lock), *this);
}

// Called from the body of RequestLock's destructor, before its mutex is released. Clearing the
// requester after that could erase the entry of the next thread.
void SftpSession::endRequest() const {
    std::lock_guard stopLock(stopMutex_);
    requester_.reset();
}

void SftpSession::stopRequestsOf(std::thread::id thread) const {
    std::lock_guard stopLock(stopMutex_);
    // mutex_ is not taken here, because the request to be ended holds it. The socket is shut down
    // and not closed, so its number still belongs to the connection when the blocked call wakes.
    if (requester_ == thread && socket_ >= 0)
        ::shutdown(socket_, SHUT_RDWR);
}

StopReachesRequests::StopReachesRequests(SftpSession& session, std::stop_token stop)
    : session_(session), thread_(std::this_thread::get_id()) {
    {
        // The entry is added before the callback is registered, and the lock is released in
        // between: if the stop was already requested, the callback runs at once on this thread and
        // takes stopMutex_ itself.
        std::lock_guard stopLock(session_.stopMutex_);
        session_.watched_.emplace_back(thread_, stop);
    }
    onStop_.emplace(std::move(stop), std::function<void()>([this] { session_.stopRequestsOf(thread_); }));
}

StopReachesRequests::~StopReachesRequests() {
    // This must come before stopMutex_ is locked: the callback needs that mutex, and waiting for
    // it with the mutex held would deadlock.
    onStop_.reset(); // waits for a stop request running it on another thread
    std::lock_guard stopLock(session_.stopMutex_);
    const auto mine = std::find_if(session_.watched_.begin(), session_.watched_.end(),
                                   [&](const auto& watched) { return watched.first == thread_; });
    if (mine != session_.watched_.end())
        session_.watched_.erase(mine);
}

// Nothing is thrown here: the request goes on and fails on the dead socket as it would in a real
// loss.
void SftpSession::sending(std::string_view request) const {
    if (faultAt(request, false))
        ::shutdown(connection_.socket(), SHUT_RDWR);
}

// The answer has already been read, so no later call would notice the loss; the error is thrown
// here for that reason.
void SftpSession::answered(std::string_view request) const {
    if (!faultAt(request, true))
        return;
    ::shutdown(connection_.socket(), SHUT_RDWR);
    throw SSHSessionError(QString::fromLatin1(request.data(), qsizetype(request.size())), LIBSSH2_ERROR_SOCKET_DISCONNECT,
                          QStringLiteral("the connection was lost before the answer came"));
}

SshWireReader SftpSession::call(std::uint8_t type, const QByteArray& fields, std::uint8_t expected, const char* name,
                                const QByteArray& path) {
    sending(name);
    SshWireReader answer = sftp_->await(sftp_->queue(type, fields), expected, name, path);
    answered(name);
    return answer;
}

void SftpSession::pathRequest(std::uint8_t type, const QByteArray& path, const char* name,
                              const QByteArray& attributes) {
    auto lock = lockOpen();
    call(type, pathField(path) + attributes, sftp::status, name, path);
}

RemoteAttributes SftpSession::attributes(const QByteArray& path, std::uint8_t type, const char* name) {
    auto lock = lockOpen();
    SshWireReader answer = call(type, pathField(path), sftp::attrs, name, path);
    const std::optional<RemoteAttributes> attributes = decodedAttributes(answer);
    if (!attributes)
        throw malformedAnswer(name, path);
    return *attributes;
}

RemoteAttributes SftpSession::stat(const QByteArray& path) { return attributes(path, sftp::stat, "stat"); }

RemoteAttributes SftpSession::lstat(const QByteArray& path) { return attributes(path, sftp::lstat, "lstat"); }

std::optional<RemoteAttributes> SftpSession::lstatIfExists(const QByteArray& path) {
    try {
        return lstat(path);
    } catch (const SFTPRequestError& error) {
        if (error.status == sftpNoSuchFile)
            return std::nullopt;
        throw;
    }
}

void SftpSession::setstat(const QByteArray& path, std::optional<quint32> permissions,
                          std::optional<quint32> accessAndModification) {
    pathRequest(sftp::setstat, path, "setstat", encodedAttributes(permissions, accessAndModification));
}

std::exception_ptr SftpSession::setstatAlong(const QByteArray& path, std::optional<quint32> permissions,
                                             std::optional<quint32> accessAndModification,
                                             const std::function<void()>& then) {
    // With nothing to set no request is made, and a failure of `then` passes straight through.
    if (!permissions && !accessAndModification) {
        then();
        return nullptr;
    }
    std::uint32_t id = 0;
    {
        // The lock ends with this block, since the requests of `then` take the same mutex, which
        // is not recursive. The setstat is only queued and goes out with the next wait on the
        // channel.
        auto lock = lockOpen();
        sending("setstat");
        id = sftp_->queue(sftp::setstat, pathField(path) + encodedAttributes(permissions, accessAndModification));
    }
    std::exception_ptr thenFailure;
    try {
        then();
    } catch (...) {
        // Kept for later, so that the answer to the setstat is still taken before the failure
        // leaves this method.
        thenFailure = std::current_exception();
    }
    std::exception_ptr setstatFailure;
    try {
        auto lock = lockOpen();
        // If `then` made no request, this wait is what sends the setstat.
        sftp_->await(id, sftp::status, "setstat", path);
        answered("setstat");
    } catch (const CancellationError&) {
        // mutex_ is taken directly, as lockOpen would throw the cancellation again. The channel is
        // checked because the session may have been closed meanwhile.
        std::lock_guard lock(mutex_);
        if (sftp_)
            sftp_->forget(id); // stopped: its answer is not waited for
    } catch (const std::exception&) {
        setstatFailure = std::current_exception();
    }
    // A failure of `then` wins, and one of the setstat is discarded with it.
    if (thenFailure)
        std::rethrow_exception(thenFailure);
    return setstatFailure;
}

void SftpSession::mkdir(const QByteArray& path) {
    pathRequest(sftp::mkdir, path, "mkdir", encodedAttributes(folderMode, std::nullopt));
}

void SftpSession::rmdir(const QByteArray& path) { pathRequest(sftp::rmdir, path, "rmdir"); }

void SftpSession::unlink(const QByteArray& path) { pathRequest(sftp::remove, path, "remove"); }

void SftpSession::rename(const QByteArray& from, const QByteArray& to) {
    auto lock = lockOpen();
    call(sftp::rename, pathField(from) + pathField(to), sftp::status, "rename", from);
}

bool SftpSession::offers(const QByteArray& name) const {
    auto lock = lockOpen();
    return sftp_->offers(name);
}

void SftpSession::hardlink(const QByteArray& from, const QByteArray& to) {
    auto lock = lockOpen();
    // An extended request carries the extension's name first and then that extension's own fields.
    call(sftp::extended, pathField("hardlink@openssh.com") + pathField(from) + pathField(to), sftp::status, "hardlink", to);
}

void SftpSession::symlink(const QByteArray& linkPath, const QByteArray& target) {
    // In the order OpenSSH reads them: the link's content, then where the link is made (the
    // protocol draft has them the other way round).
    auto lock = lockOpen();
    call(sftp::symlink, pathField(target) + pathField(linkPath), sftp::status, "symlink", linkPath);
}

QByteArray SftpSession::readlink(const QByteArray& path) { return resolve(sftp::readlink, path, "readlink"); }

QByteArray SftpSession::realpath(const QByteArray& path) { return resolve(sftp::realpath, path, "realpath"); }

QByteArray SftpSession::resolve(std::uint8_t type, const QByteArray& path, const char* name) {
    auto lock = lockOpen();
    // The channel's resolve sends and waits by itself, so both fault-injection points are placed
    // around it here.
    sending(name);
    QByteArray resolved = sftp_->resolve(type, path, name);
    answered(name);
    return resolved;
}

std::vector<RemoteDirectoryEntry> SftpSession::listDirectory(const QByteArray& path) {
    // Held from opendir to the close of the folder, so other threads wait for the whole listing.
    // The requests below go through `call`, which does not lock.
    auto lock = lockOpen();
    const std::optional<QByteArray> handle = call(sftp::opendir, pathField(path), sftp::handle, "opendir", path).readString();
    if (!handle)
        throw malformedAnswer("opendir", path);
    const auto closeHandle = qScopeGuard([&] {
        try {
            call(sftp::close, pathField(*handle), sftp::status, "close", path);
        } catch (const std::exception&) {
            // The listing's own answer counts; a folder handle left open goes with the session.
        }
    });
    std::vector<RemoteDirectoryEntry> entries;
    // Each readdir brings a batch of names, until the end-of-file status ends the loop. The names
    // are kept as they come, with "." and ".." when the server lists them.
    for (;;) {
        sending("readdir");
        std::optional<SshWireReader> names =
            sftp_->awaitUnlessEnd(sftp_->queue(sftp::readdir, pathField(*handle)), sftp::name, "readdir", path);
        answered("readdir");
        if (!names)
            break;
        const std::uint32_t count = names->readUInt32().value_or(0);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::optional<QByteArray> name = names->readString();
            // The long name is read to get past it to the attributes. Each step runs only if the
            // one before succeeded, so one check covers all three.
            const std::optional<QByteArray> longName = name ? names->readString() : std::nullopt;
            const std::optional<RemoteAttributes> attributes = longName ? decodedAttributes(*names) : std::nullopt;
            if (!attributes)
                throw malformedAnswer("readdir", path);
            entries.push_back({*name, *attributes});
        }
    }
    return entries;
}

std::unique_ptr<RemoteFile> SftpSession::open(const QByteArray& path, quint32 flags, std::optional<quint32> permissions) {
    auto lock = lockOpen();
    const std::optional<QByteArray> handle =
        call(sftp::open, SshWireWriter().string(path).uint32(flags).raw(encodedAttributes(permissions, std::nullopt)).bytes(),
             sftp::handle, "open", path)
            .readString();
    // An empty handle marks a RemoteFile as closed, so one from the server cannot be accepted.
    if (!handle || handle->isEmpty())
        throw malformedAnswer("open", path);
    return std::make_unique<RemoteFile>(*this, *handle, path);
}

std::unique_ptr<RemoteFile> SftpSession::openForReading(const QByteArray& path) {
    return open(path, LIBSSH2_FXF_READ, std::nullopt);
}

std::unique_ptr<RemoteFile> SftpSession::createExclusive(const QByteArray& path) {
    return open(path, LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL, fileMode);
}

// No truncate flag is given, so bytes already in the file stay until they are written over.
std::unique_ptr<RemoteFile> SftpSession::openForWriting(const QByteArray& path) {
    return open(path, LIBSSH2_FXF_WRITE, std::nullopt);
}

namespace {

/// Switches a session to non-blocking calls for as long as it lives.
class NonBlocking {
public:
    // The destructor sets blocking mode whatever the mode was before, so these must not be nested.
    // The SFTP requests rely on blocking mode.
    explicit NonBlocking(LIBSSH2_SESSION* ssh) : ssh_(ssh) { libssh2_session_set_blocking(ssh_, 0); }
    ~NonBlocking() { libssh2_session_set_blocking(ssh_, 1); }

private:
    LIBSSH2_SESSION* ssh_;
};

} // namespace

void SftpSession::streamCommand(const QByteArray& command, const CommandOutputHandler& output, std::stop_token stop,
                                std::optional<std::chrono::seconds> silenceLimit, CommandEnd endsWithChannel) {
    // The whole command holds the connection: its channel is read without blocking, so
    // standard output and standard error are both drained and a stop is seen within 0.1 s.
    auto lock = lockOpen();
    sending("exec");
    // The order of declarations matters: on the way out the channel is freed while calls are still
    // non-blocking, then blocking mode returns, and the lock goes last.
    NonBlocking nonBlocking(ssh_);
    // Restarted by output on either stream, so the silence limit also covers opening the channel
    // and starting the command.
    auto lastHeard = std::chrono::steady_clock::now();
    const auto pollSocket = [&](short events) {
        pollfd fd{connection_.socket(), events, 0};
        ::poll(&fd, 1, pollIntervalMs);
    };
    const auto waitForSocket = [&] {
        if (silenceLimit && std::chrono::steady_clock::now() - lastHeard > *silenceLimit)
            throw SSHSessionError(QStringLiteral("exec"), LIBSSH2_ERROR_TIMEOUT, QStringLiteral("the command went silent"));
        // libssh2 tells which direction held up its last call; polling for writing without need
        // would return at once and make the loop spin.
        const int directions = libssh2_session_block_directions(ssh_);
        pollSocket(short(((directions & LIBSSH2_SESSION_BLOCK_INBOUND) ? POLLIN : 0) |
                         ((directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) ? POLLOUT : 0)));
        throwIfCancelled(stop);
    };
    const auto fail = [&](const char* operation, int code) {
        throw SSHSessionError(QString::fromLatin1(operation), code, lastLibraryMessage(ssh_));
    };
    /// Repeats a step of the channel's ending a bounded number of times: a broken connection
    /// must not hold the caller.
    const auto boundedRetry = [&](const std::function<int()>& step) {
        // At most 50 waits of 100 ms, about 5 s, and less when the socket is ready sooner. It does
        // not check the stop or throw, as it runs in a scope guard's destructor.
        for (int attempt = 0; attempt < 50 && step() == LIBSSH2_ERROR_EAGAIN; ++attempt)
            pollSocket(POLLIN | POLLOUT);
    };

    LIBSSH2_CHANNEL* channel = nullptr;
    // A null channel means either "not yet" or a failure, and the session's last error tells them
    // apart.
    while (!(channel = libssh2_channel_open_session(ssh_))) {
        const int code = libssh2_session_last_errno(ssh_);
        if (code != LIBSSH2_ERROR_EAGAIN)
            fail("channel", code);
        waitForSocket();
    }
    const auto release = qScopeGuard([&] {
        // Also after a stop: the channel is closed before the connection serves anyone else.
        boundedRetry([&] { return libssh2_channel_free(channel); });
    });
    const bool watched = endsWithChannel == CommandEnd::withChannel;
    const QByteArray sent = watched ? endedWithInput(command) : command;
    int rc;
    while ((rc = libssh2_channel_process_startup(channel, "exec", 4, sent.constData(), unsigned(sent.size()))) ==
           LIBSSH2_ERROR_EAGAIN)
        waitForSocket();
    if (rc != 0)
        fail("exec", rc);
    // Nothing is sent to the command: one that reads its input ends instead of waiting. A
    // watched command keeps its input open: its end is the sign that we closed the channel.
    while (!watched && (rc = libssh2_channel_send_eof(channel)) == LIBSSH2_ERROR_EAGAIN)
        waitForSocket();

    char buffer[65536];
    for (;;) {
        bool progressed = false;
        // Both streams are read in each round: one left unread would use up the channel's window
        // and could block the command.
        for (int stream : {0, SSH_EXTENDED_DATA_STDERR}) {
            const ssize_t got = libssh2_channel_read_ex(channel, stream, buffer, sizeof buffer);
            if (got > 0) {
                progressed = true;
                lastHeard = std::chrono::steady_clock::now();
                (stream == 0 ? output.standardOutput : output.standardError)(QByteArrayView(buffer, got));
            } else if (got < 0 && got != LIBSSH2_ERROR_EAGAIN) {
                fail("read", int(got));
            }
        }
        // Data may already lie in libssh2's own buffers, where polling the socket would not show
        // it, so the streams are read until both are empty before any wait.
        if (progressed)
            continue;
        // Asked after a round without data, so that output still buffered is delivered first. The
        // command's exit status is not read: one that ends with an error returns normally here.
        if (libssh2_channel_eof(channel))
            break;
        waitForSocket();
    }
    while (libssh2_channel_close(channel) == LIBSSH2_ERROR_EAGAIN)
        waitForSocket();
    answered("exec");
}

QByteArray SftpSession::runCommand(const QByteArray& command, qsizetype limit, std::stop_token stop,
                                   std::optional<std::chrono::seconds> silenceLimit, CommandEnd endsWithChannel) {
    QByteArray collected;
    bool overflowed = false;
    streamCommand(command,
                  {[&](QByteArrayView chunk) {
                       // With a limit of 100000, chunks of 65536 and 40000 bytes make 105536, so
                       // the second is left out and the call fails. The command still runs to its
                       // end first, its further output being drained.
                       if (collected.size() + chunk.size() > limit)
                           overflowed = true;
                       else
                           collected.append(chunk);
                   },
                   [](QByteArrayView) {}},
                  stop, silenceLimit, endsWithChannel);
    if (overflowed)
        throw SSHSessionError(QStringLiteral("exec"), 0, QStringLiteral("output above the limit"));
    return collected;
}

} // namespace ordel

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

/// libssh2 splits writes into packets of this many bytes.
constexpr qsizetype sftpPacketSize = 30000;
constexpr qsizetype nameBufferSize = 4096;
constexpr int pollIntervalMs = 100;

RemoteAttributes fromLibrary(const LIBSSH2_SFTP_ATTRIBUTES& attrs) {
    RemoteAttributes result;
    if (attrs.flags & LIBSSH2_SFTP_ATTR_SIZE)
        result.size = attrs.filesize;
    if (attrs.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS)
        result.permissions = quint32(attrs.permissions);
    if (attrs.flags & LIBSSH2_SFTP_ATTR_ACMODTIME)
        result.modificationDate = QDateTime::fromSecsSinceEpoch(qint64(attrs.mtime), Qt::UTC);
    return result;
}

std::atomic<bool> faultHookInstalled{false};
std::mutex faultHookMutex;
ConnectionFaultHook faultHook;

/// Whether the fault-injection hook drops the connection at this point.
bool faultAt(std::string_view request, bool answered) {
    if (!faultHookInstalled.load(std::memory_order_relaxed))
        return false;
    std::lock_guard lock(faultHookMutex);
    return faultHook && faultHook(request, answered);
}

/// The simple command `command` run in the background with an empty input, beside a watcher
/// that ends it once the channel's input closes; the shell waits for it and exits with its
/// status. libssh2 1.10 cannot send a signal request, and a terminal would log a login on the
/// server for every command.
QByteArray endedWithInput(const QByteArray& command) {
    return "exec 3<&0; " + command +
           " </dev/null & p=$!; { cat <&3 >/dev/null 2>&1; kill $p 2>/dev/null; } 2>/dev/null & w=$!; "
           "wait $p; s=$?; kill $w 2>/dev/null; exit $s";
}

/// Fills the SFTP attribute fields that are given.
LIBSSH2_SFTP_ATTRIBUTES toLibrary(std::optional<quint32> permissions, std::optional<quint32> accessAndModification) {
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    if (permissions) {
        attrs.flags |= LIBSSH2_SFTP_ATTR_PERMISSIONS;
        attrs.permissions = *permissions;
    }
    if (accessAndModification) {
        attrs.flags |= LIBSSH2_SFTP_ATTR_ACMODTIME;
        attrs.atime = attrs.mtime = *accessAndModification;
    }
    return attrs;
}

QString lastLibraryMessage(LIBSSH2_SESSION* ssh) {
    char* message = nullptr;
    libssh2_session_last_error(ssh, &message, nullptr, 0);
    return QString::fromUtf8(message ? message : "");
}

} // namespace

bool isNoSuchFile(const std::exception& error) {
    const auto* request = dynamic_cast<const SFTPRequestError*>(&error);
    return request && request->status == sftpNoSuchFile;
}

// --- RemoteFile

RemoteFile::RemoteFile(SftpSession& session, LIBSSH2_SFTP_HANDLE* handle, QByteArray path)
    : session_(session), handle_(handle), path_(std::move(path)) {}

RemoteFile::~RemoteFile() {
    try {
        close();
    } catch (...) {
        // A file that cannot be closed on the way out of a failure: the first failure counts.
    }
}

QByteArray RemoteFile::read(qsizetype maximum) {
    QByteArray buffer(maximum, Qt::Uninitialized);
    auto lock = session_.lockOpen("read");
    const ssize_t got = libssh2_sftp_read(handle_, buffer.data(), size_t(maximum));
    if (got < 0)
        throw session_.requestError("read", path_);
    buffer.truncate(got);
    return buffer;
}

void RemoteFile::write(QByteArrayView data, int maxInFlight) {
    const qsizetype window = sftpPacketSize * std::max(1, maxInFlight);
    auto lock = session_.lockOpen("write");
    while (!data.isEmpty()) {
        const ssize_t acknowledged =
            libssh2_sftp_write(handle_, data.data(), size_t(std::min(data.size(), window)));
        if (acknowledged < 0)
            throw session_.requestError("write", path_);
        data = data.sliced(acknowledged);
    }
    session_.answered("write");
}

void RemoteFile::seek(quint64 offset) {
    auto lock = session_.lockOpen("seek");
    libssh2_sftp_seek64(handle_, offset);
}

void RemoteFile::setAttributes(std::optional<quint32> permissions, std::optional<quint32> accessAndModification) {
    LIBSSH2_SFTP_ATTRIBUTES attrs = toLibrary(permissions, accessAndModification);
    auto lock = session_.lockOpen("fsetstat");
    if (libssh2_sftp_fsetstat(handle_, &attrs) != 0)
        throw session_.requestError("fsetstat", path_);
    session_.answered("fsetstat");
}

void RemoteFile::close() {
    if (!handle_)
        return;
    auto lock = session_.lockOpen("close");
    LIBSSH2_SFTP_HANDLE* handle = std::exchange(handle_, nullptr);
    if (libssh2_sftp_close_handle(handle) != 0)
        throw session_.requestError("close", path_);
    session_.answered("close");
}

// --- SftpSession

namespace {

SshConnection withSftp(SshConnection connection) {
    if (!connection.sftp())
        connection.openSftp();
    return connection;
}

} // namespace

SftpSession::SftpSession(SshConnection connection)
    : connection_(withSftp(std::move(connection))), ssh_(connection_.session()), sftp_(connection_.sftp()) {}

SftpSession::~SftpSession() { close(); }

void SftpSession::close() noexcept {
    std::lock_guard lock(mutex_);
    connection_.close();
    sftp_ = nullptr;
}

bool SftpSession::isOpen() const {
    std::lock_guard lock(mutex_);
    return sftp_ != nullptr;
}

void SftpSession::setFaultHook(ConnectionFaultHook hook) {
    std::lock_guard lock(faultHookMutex);
    faultHook = std::move(hook);
    faultHookInstalled = bool(faultHook);
}

std::unique_lock<std::mutex> SftpSession::lockOpen(std::string_view request) const {
    std::unique_lock lock(mutex_);
    if (!sftp_)
        throw SFTPProviderError::notConnected();
    if (faultAt(request, false))
        ::shutdown(connection_.socket(), SHUT_RDWR);
    return lock;
}

void SftpSession::answered(std::string_view request) const {
    if (!faultAt(request, true))
        return;
    ::shutdown(connection_.socket(), SHUT_RDWR);
    throw SSHSessionError(QString::fromLatin1(request.data(), qsizetype(request.size())), LIBSSH2_ERROR_SOCKET_DISCONNECT,
                          QStringLiteral("the connection was lost before the answer came"));
}

SFTPRequestError SftpSession::requestError(const char* request, const QByteArray& path) const {
    const int code = libssh2_session_last_errno(ssh_);
    const unsigned long status = code == LIBSSH2_ERROR_SFTP_PROTOCOL ? libssh2_sftp_last_error(sftp_) : 0;
    return SFTPRequestError(QString::fromLatin1(request), QString::fromUtf8(path), status, lastLibraryMessage(ssh_));
}

RemoteAttributes SftpSession::attributes(const QByteArray& path, int request, const char* name) {
    auto lock = lockOpen(name);
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    if (libssh2_sftp_stat_ex(sftp_, path.constData(), unsigned(path.size()), request, &attrs) != 0)
        throw requestError(name, path);
    return fromLibrary(attrs);
}

RemoteAttributes SftpSession::stat(const QByteArray& path) { return attributes(path, LIBSSH2_SFTP_STAT, "stat"); }

RemoteAttributes SftpSession::lstat(const QByteArray& path) { return attributes(path, LIBSSH2_SFTP_LSTAT, "lstat"); }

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
    LIBSSH2_SFTP_ATTRIBUTES attrs = toLibrary(permissions, accessAndModification);
    auto lock = lockOpen("setstat");
    if (libssh2_sftp_stat_ex(sftp_, path.constData(), unsigned(path.size()), LIBSSH2_SFTP_SETSTAT, &attrs) != 0)
        throw requestError("setstat", path);
    answered("setstat");
}

void SftpSession::mkdir(const QByteArray& path) {
    auto lock = lockOpen("mkdir");
    if (libssh2_sftp_mkdir_ex(sftp_, path.constData(), unsigned(path.size()), LIBSSH2_SFTP_DEFAULT_MODE) != 0)
        throw requestError("mkdir", path);
    answered("mkdir");
}

void SftpSession::rmdir(const QByteArray& path) {
    auto lock = lockOpen("rmdir");
    if (libssh2_sftp_rmdir_ex(sftp_, path.constData(), unsigned(path.size())) != 0)
        throw requestError("rmdir", path);
    answered("rmdir");
}

void SftpSession::unlink(const QByteArray& path) {
    auto lock = lockOpen("remove");
    if (libssh2_sftp_unlink_ex(sftp_, path.constData(), unsigned(path.size())) != 0)
        throw requestError("remove", path);
    answered("remove");
}

void SftpSession::rename(const QByteArray& from, const QByteArray& to) {
    auto lock = lockOpen("rename");
    if (libssh2_sftp_rename_ex(sftp_, from.constData(), unsigned(from.size()), to.constData(), unsigned(to.size()), 0) != 0)
        throw requestError("rename", from);
    answered("rename");
}

void SftpSession::symlink(const QByteArray& linkPath, const QByteArray& target) {
    std::optional<SFTPRequestError> failure;
    {
        auto lock = lockOpen("symlink");
        // The first path is the link's content, the second where the link is made.
        QByteArray where = linkPath;
        if (libssh2_sftp_symlink_ex(sftp_, target.constData(), unsigned(target.size()), where.data(),
                                    unsigned(where.size()), LIBSSH2_SFTP_SYMLINK) >= 0)
            return;
        failure = requestError("symlink", linkPath);
    }
    // libssh2 1.10 misreads the server's answer to this request: a link it reports as failed
    // may well be there. What counts is whether the link now holds the target.
    try {
        if (readlink(linkPath) == target)
            return;
    } catch (const std::exception&) {
    }
    throw *failure;
}

QByteArray SftpSession::resolve(const QByteArray& path, int request, const char* name) {
    QByteArray buffer(nameBufferSize, Qt::Uninitialized);
    auto lock = lockOpen(name);
    const int length =
        libssh2_sftp_symlink_ex(sftp_, path.constData(), unsigned(path.size()), buffer.data(), unsigned(buffer.size()), request);
    if (length < 0)
        throw requestError(name, path);
    buffer.truncate(length);
    return buffer;
}

QByteArray SftpSession::readlink(const QByteArray& path) { return resolve(path, LIBSSH2_SFTP_READLINK, "readlink"); }

QByteArray SftpSession::realpath(const QByteArray& path) { return resolve(path, LIBSSH2_SFTP_REALPATH, "realpath"); }

std::vector<RemoteDirectoryEntry> SftpSession::listDirectory(const QByteArray& path) {
    auto lock = lockOpen("opendir");
    LIBSSH2_SFTP_HANDLE* handle =
        libssh2_sftp_open_ex(sftp_, path.constData(), unsigned(path.size()), 0, 0, LIBSSH2_SFTP_OPENDIR);
    if (!handle)
        throw requestError("opendir", path);
    std::vector<RemoteDirectoryEntry> entries;
    char name[nameBufferSize];
    for (;;) {
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        const int length = libssh2_sftp_readdir_ex(handle, name, sizeof name, nullptr, 0, &attrs);
        if (length == 0)
            break;
        if (length < 0) {
            libssh2_sftp_close_handle(handle);
            throw requestError("readdir", path);
        }
        entries.push_back({QByteArray(name, length), fromLibrary(attrs)});
    }
    libssh2_sftp_close_handle(handle);
    return entries;
}

std::unique_ptr<RemoteFile> SftpSession::open(const QByteArray& path, unsigned long flags, long mode) {
    auto lock = lockOpen("open");
    LIBSSH2_SFTP_HANDLE* handle =
        libssh2_sftp_open_ex(sftp_, path.constData(), unsigned(path.size()), flags, mode, LIBSSH2_SFTP_OPENFILE);
    if (!handle)
        throw requestError("open", path);
    return std::make_unique<RemoteFile>(*this, handle, path);
}

std::unique_ptr<RemoteFile> SftpSession::openForReading(const QByteArray& path) {
    return open(path, LIBSSH2_FXF_READ, 0);
}

std::unique_ptr<RemoteFile> SftpSession::createExclusive(const QByteArray& path) {
    // 0666: the server's umask decides, as for a file created locally.
    return open(path, LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL, 0666);
}

std::unique_ptr<RemoteFile> SftpSession::openForWriting(const QByteArray& path) {
    return open(path, LIBSSH2_FXF_WRITE, 0);
}

namespace {

/// Switches a session to non-blocking calls for as long as it lives.
class NonBlocking {
public:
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
    auto lock = lockOpen("exec");
    NonBlocking nonBlocking(ssh_);
    auto lastHeard = std::chrono::steady_clock::now();
    const auto pollSocket = [&](short events) {
        pollfd fd{connection_.socket(), events, 0};
        ::poll(&fd, 1, pollIntervalMs);
    };
    const auto waitForSocket = [&] {
        if (silenceLimit && std::chrono::steady_clock::now() - lastHeard > *silenceLimit)
            throw SSHSessionError(QStringLiteral("exec"), LIBSSH2_ERROR_TIMEOUT, QStringLiteral("the command went silent"));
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
        for (int attempt = 0; attempt < 50 && step() == LIBSSH2_ERROR_EAGAIN; ++attempt)
            pollSocket(POLLIN | POLLOUT);
    };

    LIBSSH2_CHANNEL* channel = nullptr;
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
        if (progressed)
            continue;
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

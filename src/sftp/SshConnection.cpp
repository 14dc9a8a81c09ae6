/*
 * Owns a libssh2 session running over an already connected socket, plus an optional SFTP channel
 * on top of it. The constructor creates the session without a handshake; openSftp adds the
 * channel, and realpath throws until that has happened. untilDone drives non-blocking calls by
 * polling the same socket the session uses. Teardown goes from channel to session to socket in
 * close, which move assignment also runs before taking over another connection.
 */
#include "sftp/SshConnection.h"

#include "model/Cancellation.h"
#include "sftp/SFTPProviderError.h"
#include "sftp/SshErrors.h"

#include <libssh2.h>

#include <mutex>
#include <poll.h>

namespace ordel {

namespace {

/// Closing a connection whose peer went silent must not hang.
constexpr std::chrono::milliseconds kCloseTimeout{2000};
constexpr std::chrono::milliseconds kPollSlice{100};

void initialiseLibrary() {
    // libssh2_init is not thread-safe, so call_once lets concurrent constructors share a single
    // call.
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

} // namespace

SshConnection::SshConnection(SocketHandle socket, QString host, int port)
    : socket_(std::move(socket)), host_(std::move(host)), port_(port) {
    initialiseLibrary();
    session_ = libssh2_session_init();
    if (!session_)
        throw SSHSessionError("session", LIBSSH2_ERROR_ALLOC, QStringLiteral("out of memory"));
    libssh2_session_set_timeout(session_, long(std::chrono::milliseconds(kSessionTimeout).count()));
}

SshConnection::SshConnection(SshConnection&& other) noexcept
    : socket_(std::move(other.socket_)), session_(std::exchange(other.session_, nullptr)),
      sftp_(std::move(other.sftp_)), host_(std::move(other.host_)), port_(other.port_) {}

SshConnection& SshConnection::operator=(SshConnection&& other) noexcept {
    if (this != &other) {
        // The old session must say goodbye on its own socket, so it ends before either is
        // replaced.
        close();
        socket_ = std::move(other.socket_);
        session_ = std::exchange(other.session_, nullptr);
        sftp_ = std::move(other.sftp_);
        host_ = std::move(other.host_);
        port_ = other.port_;
    }
    return *this;
}

void SshConnection::openSftp(const std::stop_token& stop) {
    if (!sftp_)
        sftp_ = std::make_unique<SftpChannel>(*this, stop);
}

QString SshConnection::realpath(const QString& path) {
    if (!sftp_)
        throw SFTPProviderError::notConnected();
    return QString::fromUtf8(sftp_->resolve(sftp::realpath, path.toUtf8(), "realpath"));
}

void SshConnection::close() noexcept {
    if (session_) {
        // A session left non-blocking could stop at EAGAIN halfway through the goodbye; blocking
        // mode with the short timeout lets each step finish or give up.
        libssh2_session_set_blocking(session_, 1);
        libssh2_session_set_timeout(session_, long(kCloseTimeout.count()));
        sftp_.reset();
        libssh2_session_disconnect(session_, "closed");
        libssh2_session_free(session_);
    }
    session_ = nullptr;
    socket_.reset();
}

int SshConnection::untilDone(const std::function<int()>& call, std::chrono::milliseconds timeout,
                             const std::stop_token& stop) const {
    std::chrono::milliseconds waited{0};
    for (;;) {
        const int result = call();
        if (result != LIBSSH2_ERROR_EAGAIN)
            return result;
        // Looked at only after EAGAIN, so a call that has finished returns its result even if a
        // stop was requested meanwhile.
        throwIfCancelled(stop);
        if (waited >= timeout)
            return LIBSSH2_ERROR_TIMEOUT;
        const int directions = libssh2_session_block_directions(session_);
        short events = 0;
        if (directions & LIBSSH2_SESSION_BLOCK_INBOUND)
            events |= POLLIN;
        if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND)
            events |= POLLOUT;
        pollfd entry{socket_.fd(), events ? events : short(POLLIN), 0};
        // With a timeout of 250 ms and 200 ms already waited, this slice is 50 ms.
        const auto slice = std::min(timeout - waited, kPollSlice);
        const auto start = std::chrono::steady_clock::now();
        ::poll(&entry, 1, int(slice.count()));
        waited += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
}

QString SshConnection::lastErrorText() const {
    char* message = nullptr;
    int length = 0;
    // The final 0 leaves the buffer with the library, so the text is copied below and not freed
    // here.
    libssh2_session_last_error(session_, &message, &length, 0);
    return message ? QString::fromUtf8(message, length) : QString();
}

} // namespace ordel

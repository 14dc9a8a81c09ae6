#pragma once

#include "sftp/SftpChannel.h"
#include "sftp/TcpConnect.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

typedef struct _LIBSSH2_SESSION LIBSSH2_SESSION;

namespace ordel {

/// The session timeout of blocking calls: the handshake, each login, and every request later on.
inline constexpr std::chrono::seconds kSessionTimeout{30};

/// One SSH connection: our socket, the libssh2 session on it and, once opened, its SFTP channel;
/// all closed together when the object goes (or on `close`). Not thread-safe: one thread at a
/// time uses the socket and the session. After connect the session is in blocking mode with
/// `kSessionTimeout`; a caller may switch it to non-blocking for pipelined requests.
class SshConnection {
public:
    SshConnection() = default;
    /// A fresh libssh2 session over a connected socket; throws `SSHSessionError`.
    SshConnection(SocketHandle socket, QString host, int port);
    ~SshConnection() { close(); }
    SshConnection(SshConnection&& other) noexcept;
    SshConnection& operator=(SshConnection&& other) noexcept;
    SshConnection(const SshConnection&) = delete;
    SshConnection& operator=(const SshConnection&) = delete;

    LIBSSH2_SESSION* session() const { return session_; }
    /// Null until `openSftp`.
    SftpChannel* sftp() const { return sftp_.get(); }
    int socket() const { return socket_.fd(); }
    QString host() const { return host_; }
    int port() const { return port_; }
    bool isOpen() const { return session_ != nullptr; }

    /// Starts the SFTP subsystem; throws `SSHSessionError`, or `CancellationError` on a stop request.
    void openSftp(const std::stop_token& stop = {});
    /// The server's absolute form of `path`; throws `SFTPRequestError`.
    QString realpath(const QString& path);
    /// Ends the SFTP session and the connection; never throws; a closed connection stays closed.
    void close() noexcept;

    /// Repeats a non-blocking libssh2 call while it answers EAGAIN, waiting on the socket in the
    /// directions the library names; LIBSSH2_ERROR_TIMEOUT once the socket kept us waiting for
    /// `timeout` in all (time spent inside the call, such as an agent signing, does not count).
    /// Throws `CancellationError` on a stop request.
    int untilDone(const std::function<int()>& call, std::chrono::milliseconds timeout, const std::stop_token& stop) const;
    /// The library's message for its last error.
    QString lastErrorText() const;

private:
    SocketHandle socket_;
    LIBSSH2_SESSION* session_ = nullptr;
    std::unique_ptr<SftpChannel> sftp_;
    QString host_;
    int port_ = 0;
};

} // namespace ordel

#pragma once

#include "sftp/SshWire.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>

typedef struct _LIBSSH2_SESSION LIBSSH2_SESSION;
typedef struct _LIBSSH2_CHANNEL LIBSSH2_CHANNEL;

namespace ordel {

/// SFTP packet types (protocol version 3).
namespace sftp {
inline constexpr std::uint8_t init = 1, version = 2, open = 3, close = 4, read = 5, write = 6, lstat = 7,
                              fsetstat = 10, setstat = 9, opendir = 11, readdir = 12, remove = 13, mkdir = 14,
                              rmdir = 15, realpath = 16, stat = 17, rename = 18, readlink = 19, symlink = 20,
                              extended = 200;
inline constexpr std::uint8_t status = 101, handle = 102, data = 103, name = 104, attrs = 105;
} // namespace sftp

class SFTPRequestError;
class SshConnection;

/// The failure of request `request` about `path`: the server's status code, 0 when the
/// failure was not the server's answer.
SFTPRequestError requestFailure(const char* request, const QByteArray& path, unsigned long status,
                                const QString& message);

/// The SFTP protocol, version 3, on a channel of its own. Requests are written back to back
/// and their answers matched by request id, so a caller can keep requests of any kind in
/// flight together: libssh2 1.10 keeps one answer state per kind of request, and its calls
/// stall when interleaved. A failure of the channel itself ends it: every later request fails
/// with that failure and is not sent. Not thread-safe: the owner serialises every use of the
/// session, which stays in blocking mode, so each wait is bounded by the session timeout.
class SftpChannel {
public:
    /// Starts the "sftp" subsystem on a logged-in connection; throws `SSHSessionError`, or
    /// `CancellationError` on a stop request. A channel that does not start goes with the
    /// connection.
    SftpChannel(const SshConnection& connection, const std::stop_token& stop);
    ~SftpChannel();
    SftpChannel(const SftpChannel&) = delete;
    SftpChannel& operator=(const SftpChannel&) = delete;

    /// Adds one request to those the next wait sends at once; its id. `data`, when given,
    /// follows the fields as one more string (the bytes of a write, copied once).
    std::uint32_t queue(std::uint8_t type, const QByteArray& fields, std::optional<QByteArrayView> data = std::nullopt);
    /// Waits for the answer to request `id`, sending the queued requests first. Answers to other
    /// requests that come before it are kept for their own wait. A status answer of success
    /// gives an empty body; a failure status throws `SFTPRequestError` with its code. Any
    /// other answer than `expected`, and a channel that fails, throw it with status 0 (the
    /// outcome of the request is then unknown). `request` and `path` name it in the error.
    SshWireReader await(std::uint32_t id, std::uint8_t expected, const char* request, const QByteArray& path);
    /// As `await`, but the status "end of file" gives none.
    std::optional<SshWireReader> awaitUnlessEnd(std::uint32_t id, std::uint8_t expected, const char* request,
                                                const QByteArray& path);
    /// The name a readlink or realpath request of `path` answers.
    QByteArray resolve(std::uint8_t type, const QByteArray& path, const char* request);
    /// Whether the server's version answer named the extension `name`.
    bool offers(const QByteArray& name) const { return extensions_.contains(name); }
    /// Nobody waits for request `id` any more, and its answer is dropped when it comes.
    void forget(std::uint32_t id) {
        waiting_.remove(id);
        answers_.remove(id);
    }
    /// Nobody waits for request `id` any more: its answer is read now and dropped, so that no
    /// answer of a batch is left in flight once the batch is over.
    void drop(std::uint32_t id);

private:
    struct Answer {
        std::uint8_t type = 0;
        QByteArray body;
    };
    /// Sends the queued requests and reads until the answer to `id` is in.
    void receiveUntil(std::uint32_t id);
    void sendQueued();
    /// Reads one packet off the channel and keeps it when someone waits for it.
    void receive();
    Answer packet();
    /// The length of the packet at the read position once all of it is in, else 0.
    qsizetype bufferedPacketLength() const;
    /// Fills the input until it holds `count` bytes past the read position.
    void fill(qsizetype count);
    /// Appends what the channel holds, with room for at least `wanted` bytes; libssh2's result.
    ssize_t readMore(qsizetype wanted);
    [[noreturn]] void fail(const char* operation, int code) const;

    LIBSSH2_SESSION* session_;
    LIBSSH2_CHANNEL* channel_ = nullptr;
    std::uint32_t nextId_ = 1;
    QByteArray output_;
    QByteArray input_;
    qsizetype inputPosition_ = 0;
    QSet<std::uint32_t> waiting_;
    QHash<std::uint32_t, Answer> answers_;
    /// The failure that ended the channel.
    std::exception_ptr failure_;
    /// The extensions the server announced with its version.
    QSet<QByteArray> extensions_;
};

} // namespace ordel

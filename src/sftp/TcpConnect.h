#pragma once

#include "model/Error.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <stop_token>

namespace ordel {

/// An open socket, closed when the handle goes.
class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(int fd) : fd_(fd) {}
    ~SocketHandle() { reset(); }
    SocketHandle(SocketHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    SocketHandle& operator=(SocketHandle&& other) noexcept;
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset() noexcept;

private:
    int fd_ = -1;
};

/// No address of a host could be connected: the lookup failed, or every address tried failed.
class TcpConnectError : public Error {
public:
    struct AddressFailure {
        QString address;
        int errorNumber; ///< errno of the attempt; ETIMEDOUT when the deadline passed
    };
    TcpConnectError(QString host, int port, std::optional<QString> lookupError, QList<AddressFailure> failures);

    QString host;
    int port;
    std::optional<QString> lookupError;
    QList<AddressFailure> failures;
};

/// Resolves the host and connects to its addresses one after another, each without blocking, all
/// within `deadline`. Throws `TcpConnectError` or `CancellationError`.
SocketHandle connectTcp(const QString& host, int port, std::chrono::steady_clock::time_point deadline,
                        const std::stop_token& stop);

/// strerror's text for an errno.
QString systemErrorText(int errorNumber);

} // namespace ordel

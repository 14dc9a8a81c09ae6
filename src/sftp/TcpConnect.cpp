/*
 * Turns a host name and port into a connected, non-blocking socket. connectTcp looks the name up
 * and hands each address in turn to connectOnce, which waits in short poll slices so that a stop
 * request is noticed. All attempts share one deadline, and their errno values are gathered into
 * the TcpConnectError thrown when none succeeds. SocketHandle owns the descriptor throughout, so
 * failed attempts and exceptions close it.
 */
#include "sftp/TcpConnect.h"

#include "model/Cancellation.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ordel {

namespace {

/// Cancellation is looked at this often while a connect is pending.
constexpr std::chrono::milliseconds kPollSlice{100};

// The numeric flags avoid a reverse name lookup. Brackets keep the colons of an IPv6 address apart
// from the one before the port.
QString addressText(const addrinfo& info) {
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (::getnameinfo(info.ai_addr, info.ai_addrlen, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return QStringLiteral("?");
    const QString name = QString::fromLatin1(host);
    return (info.ai_family == AF_INET6 ? "[" + name + "]" : name) + ":" + QString::fromLatin1(service);
}

// Frees the lookup result on every way out of connectTcp, including the throws.
struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head)
            ::freeaddrinfo(head);
    }
};

/// The errno of one non-blocking connect to one address; 0 when it connected.
int connectOnce(const addrinfo& info, SocketHandle& socket, std::chrono::steady_clock::time_point deadline,
                const std::stop_token& stop) {
    socket = SocketHandle(::socket(info.ai_family, info.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, info.ai_protocol));
    if (!socket.isOpen())
        return errno;
    if (::connect(socket.fd(), info.ai_addr, info.ai_addrlen) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    for (;;) {
        throwIfCancelled(stop);
        // Measured anew in each round, so interrupted polls cannot stretch the deadline. With 40
        // ms left the poll below waits 40 ms, not a full slice.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pollfd entry{socket.fd(), POLLOUT, 0};
        const int ready = ::poll(&entry, 1, int(std::min(left, kPollSlice).count()));
        if (ready < 0 && errno != EINTR)
            return errno;
        if (ready > 0)
            break;
    }
    // Writable only means the connect has ended, well or badly; SO_ERROR holds its outcome, 0 for
    // success.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

} // namespace

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
    if (this != &other) {
        reset();
        // Leaving -1 behind ensures that only one handle closes the descriptor.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void SocketHandle::reset() noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// The base class is initialised before the members, so the lambda reads the parameters before they
// are moved away.
TcpConnectError::TcpConnectError(QString host, int port, std::optional<QString> lookupError, QList<AddressFailure> failures)
    : Error([&] {
          QStringList parts;
          if (lookupError)
              parts << "lookup: " + *lookupError;
          for (const auto& failure : failures)
              parts << failure.address + ": " + systemErrorText(failure.errorNumber);
          return "TcpConnectError(" + host + ":" + QString::number(port) + ", " + parts.join("; ") + ")";
      }()),
      host(std::move(host)), port(port), lookupError(std::move(lookupError)), failures(std::move(failures)) {}

QString systemErrorText(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

SocketHandle connectTcp(const QString& host, int port, std::chrono::steady_clock::time_point deadline,
                        const std::stop_token& stop) {
    throwIfCancelled(stop);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Asks only for address families configured on this machine, and takes the port as a number
    // without a service lookup.
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    AddressList addresses;
    const int lookup = ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &addresses.head);
    if (lookup != 0) {
        // EAI_SYSTEM means the real reason is in errno; other codes have their own texts.
        const QString reason = lookup == EAI_SYSTEM ? systemErrorText(errno) : QString::fromLocal8Bit(::gai_strerror(lookup));
        throw TcpConnectError(host, port, reason, {});
    }
    QList<TcpConnectError::AddressFailure> failures;
    for (const addrinfo* info = addresses.head; info; info = info->ai_next) {
        // A new handle per round closes a failed socket before the next address is tried.
        SocketHandle socket;
        const int error = connectOnce(*info, socket, deadline, stop);
        if (error == 0) {
            // Sends small packets at once instead of holding them back to be merged. The result is
            // ignored because the connection works without it.
            const int on = 1;
            ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return socket;
        }
        failures.append({addressText(*info), error});
        // The system can report ETIMEDOUT for one address before our deadline; the remaining
        // addresses then still get their turn.
        if (error == ETIMEDOUT && std::chrono::steady_clock::now() >= deadline)
            break;
    }
    throw TcpConnectError(host, port, std::nullopt, failures);
}

} // namespace ordel

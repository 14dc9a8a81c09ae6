/*
 * Talks to an SSH agent over a Unix domain socket to list its keys and have it sign data. Both
 * public operations build a message whose first byte is its type and pass it to agentRequest,
 * which opens a fresh connection, frames the message with a length prefix and returns the answer's
 * payload. They then check the answer's type byte before parsing the rest. Failures surface as an
 * empty optional or an empty list, without saying which step failed.
 */
#include "sftp/SSHAgentClient.h"

#include "sftp/SshWire.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ordel {

namespace {

constexpr std::uint8_t kRequestIdentities = 11;
constexpr std::uint8_t kIdentitiesAnswer = 12;
constexpr std::uint8_t kSignRequest = 13;
constexpr std::uint8_t kSignResponse = 14;

QString agentErrorText(SSHAgentError::Kind kind) {
    switch (kind) {
    case SSHAgentError::Kind::agentUnavailable: return QStringLiteral("SSH agent unavailable");
    case SSHAgentError::Kind::signFailed: return QStringLiteral("SSH agent signing failed");
    case SSHAgentError::Kind::invalidSignature: return QStringLiteral("Invalid signature from SSH agent");
    case SSHAgentError::Kind::invalidKey: return QStringLiteral("Invalid key from SSH agent");
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new kind lacks a text.
    return {};
}

/// A connected agent socket, closed on every path.
class AgentSocket {
public:
    AgentSocket(const QByteArray& path, std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {
        // Zero-filled, so the copied path is already followed by its NUL.
        sockaddr_un address{};
        // The path and its terminating NUL must fit the address's path field.
        if (path.size() >= qsizetype(sizeof address.sun_path))
            return;
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return;
        address.sun_family = AF_UNIX;
        std::copy(path.begin(), path.end(), address.sun_path);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            // Marks the socket as not open, and keeps the destructor from closing the same
            // descriptor twice.
            fd_ = -1;
        }
    }
    ~AgentSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would own the same descriptor and close it a second time.
    AgentSocket(const AgentSocket&) = delete;
    AgentSocket& operator=(const AgentSocket&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    bool sendAll(const QByteArray& bytes) {
        for (qsizetype sent = 0; sent < bytes.size();) {
            if (!waitFor(POLLOUT))
                return false;
            // MSG_NOSIGNAL: an agent that went away must fail the exchange, not end the process.
            const ssize_t n = ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            // A partial send is normal: the loop resumes at the first unsent byte.
            if (n < 1)
                return false;
            sent += n;
        }
        return true;
    }

    std::optional<QByteArray> receiveExactly(qsizetype count) {
        QByteArray buffer(count, Qt::Uninitialized);
        for (qsizetype received = 0; received < count;) {
            if (!waitFor(POLLIN))
                return std::nullopt;
            const ssize_t n = ::recv(fd_, buffer.data() + received, size_t(count - received), 0);
            // Zero means the agent closed the connection before count bytes arrived, so a short
            // answer is never returned.
            if (n < 1)
                return std::nullopt;
            received += n;
        }
        return buffer;
    }

private:
    // Polls for the time left until the shared deadline, so many small transfers don't each get a
    // full timeout. The cast truncates: with 0.9 ms left it yields 0 and counts as expired.
    bool waitFor(short events) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd entry{fd_, events, 0};
            const int ready = ::poll(&entry, 1, int(left.count()));
            // Also true for a hang-up or socket error, which the following send or recv then
            // reports.
            if (ready > 0)
                return true;
            // An interrupted poll goes round again with the remaining time recomputed.
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }

    int fd_ = -1;
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace

SSHAgentError::SSHAgentError(Kind kind) : Error(agentErrorText(kind)), kind(kind) {}

std::optional<QByteArray> SSHAgentClient::agentRequest(const QByteArray& message) const {
    AgentSocket socket(socketPath_.toUtf8(), std::chrono::steady_clock::now() + timeout_);
    if (!socket.isOpen())
        return std::nullopt;
    if (!socket.sendAll(SshWireWriter().uint32(std::uint32_t(message.size())).raw(message).bytes()))
        return std::nullopt;
    const auto prefix = socket.receiveExactly(4);
    if (!prefix)
        return std::nullopt;
    // The dereference relies on the prefix holding exactly four bytes.
    const std::uint32_t length = *SshWireReader(*prefix).readUInt32();
    // Checked before receiveExactly, which allocates the whole length up front.
    if (length == 0 || length >= kAnswerLimit)
        return std::nullopt;
    return socket.receiveExactly(qsizetype(length));
}

QList<SSHAgentClient::AgentKey> SSHAgentClient::listIdentities() const {
    const auto answer = agentRequest(QByteArray(1, char(kRequestIdentities)));
    if (!answer || answer->isEmpty() || std::uint8_t(answer->at(0)) != kIdentitiesAnswer)
        return {};
    // Offset 1 skips the type byte already checked.
    SshWireReader reader(*answer, 1);
    const auto count = reader.readUInt32();
    QList<AgentKey> keys;
    for (std::uint32_t i = 0; count && i < *count; ++i) {
        const auto blob = reader.readString();
        // The count comes from the agent, so a truncated answer ends the loop and keeps the keys
        // read so far.
        if (!blob)
            break;
        const auto comment = reader.readUtf8String();
        if (!comment)
            break;
        // The last field is the first string inside the key blob, left empty if it can't be read.
        keys.append({*blob, *comment, SshWireReader(*blob).readUtf8String().value_or(QString())});
    }
    return keys;
}

std::optional<QByteArray> SSHAgentClient::signWithAgent(const QByteArray& keyBlob, const QByteArray& data,
                                                        std::uint32_t flags) const {
    const QByteArray message = SshWireWriter().byte(kSignRequest).string(keyBlob).string(data).uint32(flags).bytes();
    const auto answer = agentRequest(message);
    if (!answer || answer->isEmpty() || std::uint8_t(answer->at(0)) != kSignResponse)
        return std::nullopt;
    return SshWireReader(*answer, 1).readString();
}

} // namespace ordel

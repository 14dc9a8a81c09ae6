#pragma once

#include "model/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace ordel {

/// Failures of everything agent-related, with fixed English texts.
class SSHAgentError : public Error {
public:
    enum class Kind { agentUnavailable, signFailed, invalidSignature, invalidKey };
    explicit SSHAgentError(Kind kind);
    Kind kind;
};

/// Client side of the SSH agent protocol, reduced to listing keys and signing. One socket
/// connection per exchange; never throws: failures give an empty list or nothing.
class SSHAgentClient {
public:
    struct AgentKey {
        QByteArray blob;  ///< the public-key blob as the agent sent it; names the key in sign requests
        QString comment;
        QString keyType;  ///< first string of the blob; empty when unreadable or not UTF-8
    };

    /// Largest accepted answer, exclusive.
    static constexpr std::uint32_t kAnswerLimit = 1'000'000;
    /// A dead agent must not block a connection for ever; a live one may wait for its user.
    static constexpr std::chrono::milliseconds kExchangeTimeout{60'000};

    explicit SSHAgentClient(QString socketPath, std::chrono::milliseconds timeout = kExchangeTimeout)
        : socketPath_(std::move(socketPath)), timeout_(timeout) {}

    /// One framed exchange; the answer without its length prefix.
    std::optional<QByteArray> agentRequest(const QByteArray& message) const;
    /// The agent's keys in its order; the complete entries before the first bad one.
    QList<AgentKey> listIdentities() const;
    /// The signature blob (algorithm name and signature bytes) of `data`, or nothing.
    std::optional<QByteArray> signWithAgent(const QByteArray& keyBlob, const QByteArray& data, std::uint32_t flags) const;

    QString socketPath() const { return socketPath_; }

private:
    QString socketPath_;
    std::chrono::milliseconds timeout_;
};

} // namespace ordel

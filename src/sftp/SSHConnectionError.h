#pragma once

#include "model/Error.h"

#include <QString>

#include <exception>
#include <optional>

namespace ordel {

/// Why an SSH connection could not be opened, in plain terms.
struct SSHConnectionCause {
    enum class Kind { other, unreachable, localNetworkDenied, refused, timeout, unknownHost };
    Kind kind = Kind::other;
    QString message; ///< what happened, for `other` only

    static SSHConnectionCause of(Kind kind) { return {kind, {}}; }
    static SSHConnectionCause other(const QString& message) { return {Kind::other, message}; }
    bool operator==(const SSHConnectionCause&) const = default;
};

/// The classified failure of an SSH connect; its description is localised.
class SSHConnectionError : public Error {
public:
    using Cause = SSHConnectionCause;
    SSHConnectionError(QString host, int port, Cause cause);

    QString host;
    int port;
    Cause cause;
};

/// The cause of one failed attempt from its errno.
SSHConnectionCause connectionFailureCause(int errorNumber);

/// The verdict on an error a connect threw, or nothing when it is no connection failure
/// (authentication, host key, protocol): callers then pass the error on unchanged.
std::optional<SSHConnectionError> classifyConnectionError(const std::exception& error, const QString& host, int port);

} // namespace ordel

/*
 * Translates the exceptions of a failed connect into one cause with a localised text.
 * `classifyConnectionError` looks at the dynamic type of the exception; errno values go through
 * `connectionFailureCause`, and when several addresses failed, the causes are weighed against each
 * other to report a single one. An exception of another type gives nothing.
 */
#include "sftp/SSHConnectionError.h"

#include "model/Texts.h"
#include "providers/ProviderErrors.h"
#include "sftp/SshErrors.h"
#include "sftp/TcpConnect.h"

#include <algorithm>
#include <cerrno>

namespace ordel {

namespace {

QString describe(const QString& host, int port, const SSHConnectionCause& cause) {
    using Kind = SSHConnectionCause::Kind;
    switch (cause.kind) {
    case Kind::unreachable: return localized("error.ssh.unreachable %@", {host});
    case Kind::localNetworkDenied: return localized("error.ssh.localNetworkDenied %@", {host});
    case Kind::refused: return localized("error.ssh.refused %@ %lld", {host, qlonglong(port)});
    case Kind::timeout: return localized("error.ssh.timeout %@", {host});
    case Kind::unknownHost: return localized("error.ssh.unknownHost %@", {host});
    case Kind::other: return localized("error.ssh.other %@ %@", {host, cause.message});
    }
    return {};
}

/// Refused beats timed out beats unreachable; otherwise the first failure speaks.
SSHConnectionCause strongestCause(const QList<TcpConnectError::AddressFailure>& failures) {
    QList<SSHConnectionCause> causes;
    for (const auto& failure : failures)
        causes.append(connectionFailureCause(failure.errorNumber));
    using Kind = SSHConnectionCause::Kind;
    // The outer loop runs over the kinds, so rank decides and not the order of the attempts: for
    // EHOSTUNREACH followed by ECONNREFUSED the verdict is refused.
    for (const Kind kind : {Kind::refused, Kind::timeout, Kind::unreachable})
        if (std::any_of(causes.begin(), causes.end(), [kind](const auto& cause) { return cause.kind == kind; }))
            return SSHConnectionCause::of(kind);
    // Reached when every cause is `other`. The list must not be empty; the caller checks that
    // before calling.
    return causes.first();
}

} // namespace

// The base class is initialised before the members, so `describe` reads `host` and `cause` before
// they are moved from.
SSHConnectionError::SSHConnectionError(QString host, int port, Cause cause)
    : Error(describe(host, port, cause)), host(std::move(host)), port(port), cause(std::move(cause)) {}

SSHConnectionCause connectionFailureCause(int errorNumber) {
    using Kind = SSHConnectionCause::Kind;
    switch (errorNumber) {
    case ENETUNREACH:
    case EHOSTUNREACH: return SSHConnectionCause::of(Kind::unreachable);
    case ETIMEDOUT: return SSHConnectionCause::of(Kind::timeout);
    case ECONNREFUSED: return SSHConnectionCause::of(Kind::refused);
    default: return SSHConnectionCause::other(systemErrorText(errorNumber));
    }
}

std::optional<SSHConnectionError> classifyConnectionError(const std::exception& error, const QString& host, int port) {
    using Kind = SSHConnectionCause::Kind;
    if (const auto* tcp = dynamic_cast<const TcpConnectError*>(&error)) {
        // Failed attempts take precedence over a lookup error: once there was an address to try,
        // its failure tells more than the name lookup.
        if (!tcp->failures.isEmpty())
            return SSHConnectionError(host, port, strongestCause(tcp->failures));
        if (tcp->lookupError)
            return SSHConnectionError(host, port, SSHConnectionCause::of(Kind::unknownHost));
        return SSHConnectionError(host, port, SSHConnectionCause::other(tcp->description()));
    }
    if (dynamic_cast<const ConnectTimeoutError*>(&error))
        return SSHConnectionError(host, port, SSHConnectionCause::of(Kind::timeout));
    if (const auto* posix = dynamic_cast<const PosixError*>(&error))
        return SSHConnectionError(host, port, connectionFailureCause(posix->code));
    return std::nullopt;
}

} // namespace ordel

#pragma once

#include "sftp/SshAuthMethod.h"
#include "sftp/SshConnection.h"

#include <QStringList>

#include <exception>
#include <stop_token>
#include <vector>

namespace ordel {

/// A TCP connect may take this long over all of the host's addresses.
inline constexpr std::chrono::seconds kConnectTimeout{30};
/// The local-network check after an unreachable verdict waits this long.
inline constexpr std::chrono::seconds kLocalNetworkCheckTimeout{10};

/// One connection attempt: TCP connect, handshake, host-key decision (before any login), login
/// with the one method. Classified network failures are logged and thrown as
/// `SSHConnectionError`; anything else (`HostKeyError`, a refused login, `CancellationError`)
/// passes unchanged. A failed attempt leaves nothing open.
SshConnection connectSSHOnce(const QString& host, int port, const SshAuthMethod& method, const std::stop_token& stop = {});

/// `connectSSHOnce`, tried once more when the host was unreachable and a plain TCP check now reaches it.
SshConnection connectSSH(const QString& host, int port, const SshAuthMethod& method, const std::stop_token& stop = {});

/// Tries the methods in order, one connection each: a host-key or connection failure ends it at
/// once, a refused login moves on; the last failure is thrown. Throws
/// `SFTPProviderError::authenticationFailed` for an empty list.
SshConnection connectWithMethods(const QString& host, int port, const std::vector<SshAuthMethod>& methods,
                                 const std::stop_token& stop = {});

/// The absolute remote base folder: the login folder for "", "." and "~", an absolute path as it
/// is, anything else below the login folder. Needs the SFTP session; throws `SFTPRequestError`.
QString resolveBasePath(SshConnection& connection, const QString& basePath);

/// Whether the error is a refused or revoked host key (also when wrapped and only named in its text).
bool isHostKeyError(const std::exception& error);

/// Our algorithm preferences: key types on record for the host first, then ed25519, ECDSA, ssh-rsa.
QString hostKeyPreference(const QStringList& recordedTypes);

} // namespace ordel

#pragma once

#include "platform/Keychain.h"
#include "sftp/SshAuthMethod.h"

namespace ordel {

/// The keychain item of an SFTP password: an internet password for host, port and user, protocol SSH.
KeychainQuery sftpPasswordKeychainQuery(const QString& host, int port, const QString& username);

/// The password method with the password stored for the user at host and port, read anew each
/// time. Throws `SFTPProviderError::authenticationFailed` when none is stored, or `KeychainError`.
SshAuthMethod keychainPasswordAuthMethod(const QString& username, const QString& host, int port);

} // namespace ordel

#pragma once

#include "sftp/SshAuthMethod.h"

#include <optional>

namespace ordel {

/// The public-key method for an unencrypted OpenSSH private key (Ed25519, ECDSA P-256/384/521),
/// signing with OpenSSL; nothing for anything else. Never throws; an encrypted key logs a warning.
std::optional<SshAuthMethod> parseOpenSSHPrivateKey(const QString& text, const QString& username);

/// Reads the key file (a leading "~" is expanded) and parses it; throws `SFTPProviderError`
/// (keyFileNotFound, unsupportedKeyType) or the read error.
SshAuthMethod keyFileAuthMethod(const QString& path, const QString& username);

} // namespace ordel

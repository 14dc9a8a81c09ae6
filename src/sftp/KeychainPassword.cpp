/*
 * Builds the password login for an SFTP server from the keychain item stored under host, port and
 * user name.
 */
#include "sftp/KeychainPassword.h"

#include "sftp/SFTPProviderError.h"
#include "sftp/SshWire.h"

namespace ordel {

KeychainQuery sftpPasswordKeychainQuery(const QString& host, int port, const QString& username) {
    return KeychainQuery::internetPassword(host, port, username);
}

SshAuthMethod keychainPasswordAuthMethod(const QString& username, const QString& host, int port) {
    const auto password = readKeychainItem(sftpPasswordKeychainQuery(host, port, username));
    // A missing item and one that is not valid UTF-8 end in the same error, before any password is
    // offered.
    if (!password || !isValidUtf8(*password))
        throw SFTPProviderError::authenticationFailed("No password in Keychain for " + username + "@" + host + ":" +
                                                      QString::number(port));
    return {username, SshPasswordOffer{*password}};
}

} // namespace ordel

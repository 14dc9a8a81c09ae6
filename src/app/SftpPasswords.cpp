/*
 * Builds the login identity from an endpoint and looks up its password in the keychain, reporting
 * only whether one exists.
 */
#include "app/SftpPasswords.h"

#include "model/Texts.h"
#include "platform/Keychain.h"
#include "sftp/KeychainPassword.h"

namespace ordel {

SftpIdentity SftpIdentity::of(const Endpoint& endpoint) {
    // A missing host or user becomes empty text, which isComplete turns down.
    return {endpoint.sftpHost.value_or(QString()), endpoint.effectiveSftpPort(), endpoint.sftpUsername.value_or(QString())};
}

StoredPasswordCheck checkStoredSftpPassword(const SftpIdentity& identity) {
    try {
        const std::optional<QByteArray> bytes =
            readKeychainItem(sftpPasswordKeychainQuery(identity.host, int(identity.port), identity.user));
        // No item is a plain "no" without an error; only a thrown Error fills the text.
        return {bytes.has_value(), std::nullopt};
    } catch (const Error& error) {
        return {false, localized("endpoint.password.checkFailed %@", {error.description()})};
    }
}

} // namespace ordel

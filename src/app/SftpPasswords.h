#pragma once

#include "model/Endpoint.h"

#include <QString>

#include <optional>

namespace ordel {

/// The login an SFTP password is kept for: host, port and user name name its keychain item.
struct SftpIdentity {
    QString host;
    qint64 port = 22;
    QString user;
    bool operator==(const SftpIdentity&) const = default;

    static SftpIdentity of(const Endpoint& endpoint);
    /// A password is kept only for a host and a user.
    bool isComplete() const { return !host.isEmpty() && !user.isEmpty(); }
};

/// What a look into the keychain found: whether a password is kept, or the text of its error.
struct StoredPasswordCheck {
    bool exists = false;
    std::optional<QString> error;
};

/// Whether the keychain holds a password for the login. Blocks on the keychain, which may
/// prompt or hang: call it off the UI thread. Never throws.
StoredPasswordCheck checkStoredSftpPassword(const SftpIdentity& identity);

} // namespace ordel

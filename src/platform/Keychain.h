#pragma once

#include "model/Error.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace ordel {

/// Result codes of the keychain operations.
inline constexpr qint32 kKeychainSuccess = 0;
inline constexpr qint32 kKeychainItemNotFound = -25300;
/// The Secret Service cannot be reached (no session bus, no keyring daemon).
inline constexpr qint32 kKeychainNotAvailable = -25291;
/// The keyring is locked and was not unlocked.
inline constexpr qint32 kKeychainInteractionNotAllowed = -25308;
/// The user dismissed the unlock prompt.
inline constexpr qint32 kKeychainUserCanceled = -128;
/// Any other failure of the Secret Service.
inline constexpr qint32 kKeychainInternalError = -2070;

/// The application's shared place for its items; items elsewhere are in the legacy place.
inline constexpr auto kKeychainAccessGroup = "Q7M2XK9ZRD.com.velmora.ordel";

/// A failed keychain call.
class KeychainError : public Error {
public:
    /// `systemMessage` is the Secret Service's own text; without one the status is shown.
    explicit KeychainError(qint32 status, const QString& systemMessage = {});
    qint32 status() const { return status_; }

private:
    qint32 status_;
};

/// Names an item: its class and identifying attributes, plus where to look.
struct KeychainQuery {
    enum class ItemClass { genericPassword, internetPassword };

    ItemClass itemClass = ItemClass::genericPassword;
    /// Identifying attributes ("service", "account", "server", "port", "protocol").
    QMap<QString, QString> attributes;
    /// true: the access-group place; false: the legacy place; absent: not chosen yet.
    std::optional<bool> useDataProtectionKeychain;
    std::optional<QString> accessGroup;

    bool operator==(const KeychainQuery&) const = default;

    /// An rclone remote's parameters and the like.
    static KeychainQuery genericPassword(const QString& service, const QString& account);
    /// An SFTP password: server, port, account and protocol "ssh".
    static KeychainQuery internetPassword(const QString& server, qint64 port, const QString& account);
};

/// The base query placed in the application's access group (replacing either key if present).
KeychainQuery keychainQuery(const KeychainQuery& base);
/// One lookup, in the access group or in the legacy place. Nothing when there is no item.
std::optional<QByteArray> lookUpKeychainItem(const KeychainQuery& base, bool inAccessGroup);
/// Writes the item in the access group: updates an existing one (keeping its label) or
/// creates it with `label`.
void saveKeychainItem(const KeychainQuery& base, const QByteArray& secret,
                      const std::optional<QString>& label = std::nullopt);
/// The read every caller uses: the access group first, then the legacy place, whose item
/// is copied into the access group (and left where it was).
std::optional<QByteArray> readKeychainItem(const KeychainQuery& base);
/// Removes the item from both places; never fails visibly.
void deleteKeychainItem(const KeychainQuery& base) noexcept;

} // namespace ordel

/*
 * Keeps secrets in the Secret Service through libsecret, in two places told apart by an attribute:
 * the access group and the older legacy place. A KeychainQuery describes an item, keychainQuery or
 * legacyQuery fixes its place, and lookUp, store or clear carries out the request. Those three
 * each take one shared mutex and connect anew, so none of them may call another while holding it.
 * Saves go to the access group, reads try it first and then copy a legacy find over, and deletes
 * cover both places. Failures travel as KeychainError, except for deletes, which stay silent.
 */
#include "platform/Keychain.h"

#include "model/LogService.h"
#include "model/Texts.h"

// glib's headers use the word Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <memory>
#include <mutex>

namespace ordel {

namespace {

// Items carry the caller's class and identifying attributes plus the place they live in, so
// the shared access group and the legacy place stay two separate stores.
const SecretSchema& ordelSchema() {
    // Static because libsecret is handed a pointer to it on each call. With SECRET_SCHEMA_NONE the
    // schema name takes part in matching, so changing the name would hide items already stored.
    static const SecretSchema schema = [] {
        SecretSchema built{};
        built.name = "com.velmora.ordel.Secret";
        built.flags = SECRET_SCHEMA_NONE;
        // Every attribute that attributesOf inserts must be named here, since libsecret rejects
        // attributes the schema lacks. The zeroed rest of the array marks the end of the list.
        const char* names[] = {"class", "service", "account", "server", "port", "protocol", "place", "accessGroup"};
        for (std::size_t index = 0; index < std::size(names); ++index)
            built.attributes[index] = {names[index], SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return schema;
}

// libsecret's shared service object is not meant to be driven from several threads at once.
std::mutex& keychainMutex() {
    // Not recursive: a second lock on the same thread would never be granted.
    static std::mutex mutex;
    return mutex;
}

// Makes a C release function into a stateless deleter. A unique_ptr calls it only for a non-null
// pointer, so an error that was never set may be wrapped as well.
template <auto release>
struct Releaser {
    template <class T>
    void operator()(T* object) const { release(object); }
};
using ErrorPointer = std::unique_ptr<GError, Releaser<g_error_free>>;
using AttributeTable = std::unique_ptr<GHashTable, Releaser<g_hash_table_unref>>;
using ServicePointer = std::unique_ptr<SecretService, Releaser<g_object_unref>>;
using ValuePointer = std::unique_ptr<SecretValue, Releaser<secret_value_unref>>;

QString messageOf(const GError* error) {
    return QString::fromUtf8(error->message);
}

// Turns library errors into the status codes callers see. Any error of the D-Bus domain counts as
// the service being unavailable, and whatever matches no test becomes an internal error.
qint32 statusOf(const GError* error) {
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return kKeychainInteractionNotAllowed;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return kKeychainUserCanceled;
    if (error->domain == G_DBUS_ERROR)
        return kKeychainNotAvailable;
    return kKeychainInternalError;
}

// Does not free the error: the caller must already hold it in an ErrorPointer, which releases it
// during unwinding. The message has been copied into a QString by then.
[[noreturn]] void throwFor(const GError* error) {
    const qint32 status = statusOf(error);
    if (status == kKeychainNotAvailable)
        throw KeychainError(status, localized("keychain.unavailable %@", {messageOf(error)}));
    throw KeychainError(status, messageOf(error));
}

// Never falls back to anything else: without the Secret Service there is no keychain.
ServicePointer connectToService() {
    GError* error = nullptr;
    // The session is opened at once because secrets are transferred through it. Any failure here
    // is reported as unavailable, whatever its cause.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        const ErrorPointer owned(error);
        throw KeychainError(kKeychainNotAvailable,
                            localized("keychain.unavailable %@", {messageOf(error)}));
    }
    return ServicePointer(service);
}

// The result is saved as an attribute of each item, so changing these words would make existing
// items unfindable.
QString classText(KeychainQuery::ItemClass itemClass) {
    return itemClass == KeychainQuery::ItemClass::internetPassword ? QStringLiteral("internetPassword")
                                                                   : QStringLiteral("genericPassword");
}

bool inAccessGroupPlace(const KeychainQuery& query) {
    // An unset flag means the legacy place.
    return query.useDataProtectionKeychain.value_or(false);
}

AttributeTable attributesOf(const KeychainQuery& query) {
    // The table owns its keys and values and frees both with g_free, which is why insert
    // duplicates them: the UTF-8 buffers are temporaries that vanish after the statement.
    AttributeTable table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    auto insert = [&](const QString& key, const QString& value) {
        g_hash_table_insert(table.get(), g_strdup(key.toUtf8().constData()), g_strdup(value.toUtf8().constData()));
    };
    insert(QStringLiteral("class"), classText(query.itemClass));
    for (auto it = query.attributes.begin(); it != query.attributes.end(); ++it)
        insert(it.key(), it.value());
    const bool shared = inAccessGroupPlace(query);
    // Inserted after the caller's attributes, so the place chosen here wins over one of the same
    // name. A generic password in the legacy place ends up with class, service, account and place.
    insert(QStringLiteral("place"), shared ? QStringLiteral("accessGroup") : QStringLiteral("legacy"));
    if (shared && query.accessGroup)
        insert(QStringLiteral("accessGroup"), *query.accessGroup);
    return table;
}

KeychainQuery legacyQuery(const KeychainQuery& base) {
    KeychainQuery query = base;
    // An access group left over from the base does no harm, because attributesOf adds it only for
    // the shared place.
    query.useDataProtectionKeychain = false;
    return query;
}

ValuePointer secretValue(const QByteArray& bytes) {
    // The length is passed explicitly, so a secret may contain zero bytes.
    return ValuePointer(secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream"));
}

// The Secret Service wants a label for every item; without one from the caller the item
// is named after what identifies it.
QString labelFor(const KeychainQuery& query, const std::optional<QString>& label) {
    if (label)
        return *label;
    return QStringLiteral("Ordel: ") + query.attributes.values().join(QLatin1Char(' '));
}

std::optional<QByteArray> lookUp(const KeychainQuery& query) {
    // Declared first and therefore released last, after the service and the attribute table have
    // been let go.
    std::lock_guard lock(keychainMutex());
    const ServicePointer service = connectToService();
    const AttributeTable attributes = attributesOf(query);
    GError* error = nullptr;
    // Without SECRET_SEARCH_ALL at most one match comes back, so looking at the head of the list
    // is enough. The flags ask for it to be unlocked and its secret to be loaded, which reading it
    // below depends on.
    GList* items = secret_service_search_sync(service.get(), &ordelSchema(), attributes.get(),
                                              SecretSearchFlags(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                                              nullptr, &error);
    const ErrorPointer owned(error);
    if (error)
        throwFor(error);
    std::optional<QByteArray> found;
    bool locked = false;
    if (items) {
        SecretItem* item = SECRET_ITEM(items->data);
        const ValuePointer value(secret_item_get_secret(item));
        locked = !value;
        if (value) {
            gsize length = 0;
            const gchar* data = secret_value_get(value.get(), &length);
            // Copies the bytes, since data belongs to value and goes away with it at the end of
            // this block.
            found = QByteArray(data, qsizetype(length));
        }
    }
    // Freed before the throw below, because no smart pointer owns this list.
    g_list_free_full(items, g_object_unref);
    // An item whose secret stayed locked away is there: it must not read as missing.
    if (locked)
        throw KeychainError(kKeychainInteractionNotAllowed, localized("keychain.locked"));
    return found;
}

// Updates every matching item, as an update of the query would; adds one when none matches.
void store(const KeychainQuery& query, const QByteArray& bytes, const std::optional<QString>& label) {
    std::lock_guard lock(keychainMutex());
    const ServicePointer service = connectToService();
    const AttributeTable attributes = attributesOf(query);
    const ValuePointer value = secretValue(bytes);
    GError* error = nullptr;
    // Secrets are not loaded, as they are about to be replaced.
    GList* items = secret_service_search_sync(service.get(), &ordelSchema(), attributes.get(),
                                              SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr,
                                              &error);
    // Stops at the first failure. Items updated before it keep the new secret, as there is no
    // rollback.
    for (GList* item = items; item && !error; item = item->next)
        secret_item_set_secret_sync(SECRET_ITEM(item->data), value.get(), nullptr, &error);
    // Only a new item gets a label; an update leaves the existing one alone. A failed search also
    // gives an empty list, hence the test of the error.
    if (!items && !error)
        secret_service_store_sync(service.get(), &ordelSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                  labelFor(query, label).toUtf8().constData(), value.get(), nullptr, &error);
    g_list_free_full(items, g_object_unref);
    const ErrorPointer owned(error);
    if (error)
        throwFor(error);
}

void clear(const KeychainQuery& query) noexcept {
    try {
        std::lock_guard lock(keychainMutex());
        const ServicePointer service = connectToService();
        const AttributeTable attributes = attributesOf(query);
        GError* error = nullptr;
        secret_service_clear_sync(service.get(), &ordelSchema(), attributes.get(), nullptr, &error);
        // The error is not looked at, but it still has to be freed.
        const ErrorPointer owned(error);
    } catch (const KeychainError&) {
        // A delete reports nothing: a missing item and an unreachable store look the same.
    }
}

} // namespace

// An empty system message is replaced by the number, so a status of 7 would show as "7".
KeychainError::KeychainError(qint32 status, const QString& systemMessage)
    : Error(localized("error.keychain %@",
                      {systemMessage.isEmpty() ? QString::number(status) : systemMessage})),
      status_(status) {}

// The place and the access group stay unset; keychainQuery or legacyQuery decides them later.
KeychainQuery KeychainQuery::genericPassword(const QString& service, const QString& account) {
    return KeychainQuery{ItemClass::genericPassword,
                         {{QStringLiteral("service"), service}, {QStringLiteral("account"), account}},
                         std::nullopt,
                         std::nullopt};
}

KeychainQuery KeychainQuery::internetPassword(const QString& server, qint64 port, const QString& account) {
    return KeychainQuery{ItemClass::internetPassword,
                         {{QStringLiteral("server"), server},
                          {QStringLiteral("port"), QString::number(port)},
                          {QStringLiteral("account"), account},
                          {QStringLiteral("protocol"), QStringLiteral("ssh")}},
                         std::nullopt,
                         std::nullopt};
}

KeychainQuery keychainQuery(const KeychainQuery& base) {
    KeychainQuery query = base;
    // Both fields overwrite whatever the base held, so a caller cannot choose another group
    // through it.
    query.useDataProtectionKeychain = true;
    query.accessGroup = QString::fromLatin1(kKeychainAccessGroup);
    return query;
}

std::optional<QByteArray> lookUpKeychainItem(const KeychainQuery& base, bool inAccessGroup) {
    const KeychainQuery query = inAccessGroup ? keychainQuery(base) : legacyQuery(base);
    try {
        return lookUp(query);
    } catch (const KeychainError& error) {
        const QString place = inAccessGroup ? QStringLiteral("access group") : QStringLiteral("login keychain");
        // Logs the place and status only, without the secret or the account. The bare throw then
        // passes on the same exception.
        LogService::log(QStringLiteral("Keychain read failed (") + place + QStringLiteral("): ")
                            + QString::number(error.status()),
                        LogLevel::error, QStringLiteral("Keychain"));
        throw;
    }
}

void saveKeychainItem(const KeychainQuery& base, const QByteArray& secret, const std::optional<QString>& label) {
    // A legacy item is left as it is, with its old secret. Reads still get the new one because
    // they try the access group first.
    store(keychainQuery(base), secret, label);
}

std::optional<QByteArray> readKeychainItem(const KeychainQuery& base) {
    // Only a missing item leads on to the legacy place. An exception, such as for a locked item,
    // goes straight to the caller.
    if (std::optional<QByteArray> shared = lookUpKeychainItem(base, true))
        return shared;
    std::optional<QByteArray> legacy = lookUpKeychainItem(base, false);
    if (!legacy)
        return std::nullopt;
    // A failed copy does not fail the read: the next read tries again.
    try {
        // No label is given, so a new item gets the generated one. The legacy item stays in place
        // after the copy.
        saveKeychainItem(base, *legacy);
        LogService::log(QStringLiteral("Keychain item copied to the access group"), LogLevel::info,
                        QStringLiteral("Keychain"));
    } catch (const KeychainError& error) {
        LogService::log(QStringLiteral("Keychain item not copied: ") + error.description(), LogLevel::error,
                        QStringLiteral("Keychain"));
    }
    return legacy;
}

void deleteKeychainItem(const KeychainQuery& base) noexcept {
    clear(keychainQuery(base));
    // Both places must be cleared: a legacy item left behind would be found by the next
    // readKeychainItem and copied back into the access group.
    clear(legacyQuery(base));
}

} // namespace ordel

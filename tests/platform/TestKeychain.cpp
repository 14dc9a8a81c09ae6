// The keychain helpers against the real Secret Service (gnome-keyring on the test bus).
#include "model/LogStream.h"
#include "platform/Keychain.h"

#include <QCoreApplication>
#include <QTest>
#include <QUuid>

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <chrono>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace ordel;

namespace {

// What an older version left in the legacy place, written the way it wrote it.
const SecretSchema& legacyWriterSchema() {
    // Built once on first use, so callers may keep the reference.
    static const SecretSchema schema = [] {
        // Zeroed from the start, because the first attribute without a name ends the list that
        // libsecret reads.
        SecretSchema built{};
        built.name = "com.velmora.ordel.Secret";
        built.flags = SECRET_SCHEMA_NONE;
        const char* names[] = {"class", "service", "account", "place"};
        for (std::size_t index = 0; index < std::size(names); ++index)
            built.attributes[index] = {names[index], SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return schema;
}

void storeLegacyItem(const QString& service, const QString& account, const QByteArray& secret) {
    GError* error = nullptr;
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    // Named copies keep the UTF-8 bytes alive while the call below uses pointers into them.
    const QByteArray serviceText = service.toUtf8(), accountText = account.toUtf8();
    // Attributes follow as pairs of name and value, and the last nullptr ends them. The "place"
    // value is what marks the item as a legacy one.
    secret_password_store_binary_sync(&legacyWriterSchema(), SECRET_COLLECTION_DEFAULT, "legacy item", value,
                                      nullptr, &error, "class", "genericPassword", "service",
                                      serviceText.constData(), "account", accountText.constData(), "place",
                                      "legacy", nullptr);
    secret_value_unref(value);
    QVERIFY2(!error, error ? error->message : "");
}

// The labels of every item of this account, whatever its place.
QStringList labelsOf(const QString& account) {
    // Naming the account alone leaves class, service and place open, so the search finds items
    // that differ in these.
    SecretSchema any{};
    any.name = "com.velmora.ordel.Secret";
    any.flags = SECRET_SCHEMA_NONE;
    any.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    GError* error = nullptr;
    // Without SECRET_SEARCH_ALL the search would stop at one match and hide a duplicate item.
    GList* items = secret_password_search_sync(&any, SECRET_SEARCH_ALL, nullptr, &error, "account",
                                               account.toUtf8().constData(), nullptr);
    QStringList labels;
    for (GList* item = items; item; item = item->next) {
        gchar* label = secret_retrievable_get_label(SECRET_RETRIEVABLE(item->data));
        labels.append(QString::fromUtf8(label));
        g_free(label);
    }
    // The caller owns both the list and a reference to each item in it.
    g_list_free_full(items, g_object_unref);
    if (error)
        g_error_free(error);
    return labels;
}

// Empties the shared stream without waiting and returns each entry as level and message, such as
// "info Keychain item copied to the access group". Calling it also clears the way for the next
// check.
QStringList drainLogMessages() {
    QStringList messages;
    while (std::optional<LogEntry> entry = LogStream::shared().next(std::chrono::milliseconds(0)))
        messages.append(QStringLiteral("%1 %2").arg(storedText(entry->level), entry->message));
    return messages;
}

const QString kService = QStringLiteral("com.velmora.ordel.rclone");

void lockDefaultKeyring() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    // A list of one element on the stack is enough for the call and needs no freeing.
    GList collections{collection, nullptr, nullptr};
    secret_service_lock_sync(service, &collections, nullptr, nullptr, &error);
    QVERIFY2(!error, error ? error->message : "");
    g_object_unref(collection);
    g_object_unref(service);
}

// These tests lock the keyring, so they run on a bus and keyring of their own, with no
// display on which an unlock prompt could appear.
void runInPrivateKeyring(char** argv) {
    // The script is started with this program as its argument, so main() runs a second time. The
    // variable set below is what lets that second run go on to the tests instead of starting the
    // script again.
    if (qEnvironmentVariableIsSet("ORDEL_PRIVATE_KEYRING"))
        return;
    const QByteArray script = qgetenv("ORDEL_SOURCE_DIR") + "/scripts/test-session.sh";
    ::setenv("ORDEL_PRIVATE_KEYRING", "1", 1);
    ::unsetenv("ORDEL_IN_TEST_SESSION");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // The script comes first, then the original command line, program name included, so that test
    // names and options given by the user reach the second run. execv needs the closing nullptr.
    std::vector<char*> arguments{const_cast<char*>(script.constData())};
    for (char** argument = argv; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    ::execv(script.constData(), arguments.data());
    // Reached only if execv failed, as a successful call does not return. Ending here keeps the
    // tests from locking the keyring of the session they were started in.
    std::perror("cannot start a private keyring session");
    std::exit(1);
}

} // namespace

// The tests share one keyring and are told apart by account. Qt Test runs them in the order of
// declaration, which matters for the last one.
class TestKeychain : public QObject {
    Q_OBJECT

    QString account_;
    KeychainQuery query_;

private slots:
    void init() {
        // A new account for each test, so that items left behind by a failed one cannot match.
        account_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        query_ = KeychainQuery::genericPassword(kService, account_);
        drainLogMessages();
    }

    void savesReadsAndDeletes() {
        // The length is given because the text holds a zero byte, at which a plain string would
        // end. The 11 bytes are the ten written here and the literal's own closing zero.
        const QByteArray secret("pa\0ss\xffword", 11);
        saveKeychainItem(query_, secret, QStringLiteral("rclone remote"));
        QCOMPARE(readKeychainItem(query_), std::optional(secret));
        // With true the lookup searches the access group, with false the legacy place. Saving
        // writes to the access group alone.
        QCOMPARE(lookUpKeychainItem(query_, true), std::optional(secret));
        QCOMPARE(lookUpKeychainItem(query_, false), std::nullopt);
        deleteKeychainItem(query_);
        QCOMPARE(readKeychainItem(query_), std::nullopt);
        QCOMPARE(drainLogMessages(), QStringList());
    }

    void missingItemIsNothingAndLogsNothing() {
        QCOMPARE(readKeychainItem(query_), std::nullopt);
        QCOMPARE(lookUpKeychainItem(query_, false), std::nullopt);
        // Deleting an item that does not exist counts as success and neither throws nor logs.
        deleteKeychainItem(query_);
        QCOMPARE(drainLogMessages(), QStringList());
    }

    void savingOverAnItemKeepsItsLabel() {
        saveKeychainItem(query_, "first", QStringLiteral("given label"));
        saveKeychainItem(query_, "second", QStringLiteral("another label"));
        QCOMPARE(readKeychainItem(query_), std::optional(QByteArray("second")));
        // A single label shows that the second save changed the secret of the existing item
        // instead of adding another one beside it.
        QCOMPARE(labelsOf(account_), QStringList{QStringLiteral("given label")});
        deleteKeychainItem(query_);
    }

    void classesAndAttributesKeepItemsApart() {
        const KeychainQuery password = KeychainQuery::internetPassword(QStringLiteral("nas"), 22, account_);
        // Differs from the query above in the port alone, which must be enough to miss the stored
        // password.
        const KeychainQuery otherPort = KeychainQuery::internetPassword(QStringLiteral("nas"), 2222, account_);
        saveKeychainItem(query_, "remote parameters");
        saveKeychainItem(password, "sftp password");
        QCOMPARE(readKeychainItem(query_), std::optional(QByteArray("remote parameters")));
        QCOMPARE(readKeychainItem(password), std::optional(QByteArray("sftp password")));
        QCOMPARE(readKeychainItem(otherPort), std::nullopt);
        deleteKeychainItem(query_);
        deleteKeychainItem(password);
    }

    void legacyItemIsCopiedToTheAccessGroup() {
        storeLegacyItem(kService, account_, "old secret");
        // A lookup stays in the one place it is asked for. Only readKeychainItem() goes on to the
        // legacy place and copies what it finds there.
        QCOMPARE(lookUpKeychainItem(query_, true), std::nullopt);
        QCOMPARE(readKeychainItem(query_), std::optional(QByteArray("old secret")));
        QCOMPARE(drainLogMessages(), QStringList{QStringLiteral("info Keychain item copied to the access group")});
        QCOMPARE(lookUpKeychainItem(query_, true), std::optional(QByteArray("old secret")));
        // The legacy item is copied, not moved, so it can still be found in its old place.
        QCOMPARE(lookUpKeychainItem(query_, false), std::optional(QByteArray("old secret")));
        QCOMPARE(readKeychainItem(query_), std::optional(QByteArray("old secret")));
        // The second read already finds the copy in the access group, so nothing is copied or
        // logged again.
        QCOMPARE(drainLogMessages(), QStringList());

        // Has to clear both places; an item left in the legacy one would come back with the next
        // read.
        deleteKeychainItem(query_);
        QCOMPARE(lookUpKeychainItem(query_, true), std::nullopt);
        QCOMPARE(lookUpKeychainItem(query_, false), std::nullopt);
    }

    void queryIsPlacedInTheApplicationsAccessGroup() {
        // Values the caller has set for the group and the keychain kind are overwritten, while the
        // attributes that identify the item pass through unchanged.
        KeychainQuery base = query_;
        base.accessGroup = QStringLiteral("OTHER.group");
        base.useDataProtectionKeychain = false;
        const KeychainQuery placed = keychainQuery(base);
        QCOMPARE(placed.accessGroup, std::optional(QString::fromLatin1(kKeychainAccessGroup)));
        QCOMPARE(placed.useDataProtectionKeychain, std::optional(true));
        QCOMPARE(placed.attributes, query_.attributes);
    }

    void errorWithoutSystemTextShowsTheStatus() {
        QCOMPARE(KeychainError(-12345).description(), QStringLiteral("Keychain error: -12345"));
        QCOMPARE(KeychainError(kKeychainItemNotFound).status(), -25300);
    }

    // Last: the keyring stays locked.
    void lockedItemIsAFailureAndTheLegacyPlaceIsNotSearched() {
        // Both places hold an item, so falling back to the legacy one would show up as a returned
        // secret or a further log line.
        saveKeychainItem(query_, "current");
        storeLegacyItem(kService, account_, "older");
        lockDefaultKeyring();
        // Drops whatever the preparation logged, so that the check at the end sees the messages of
        // the read alone.
        drainLogMessages();
        try {
            readKeychainItem(query_);
            QFAIL("read a locked item");
        } catch (const KeychainError& error) {
            // A locked item must be reported as a failure and not as missing, since a missing one
            // would send the read on to the legacy place.
            QCOMPARE(error.status(), kKeychainInteractionNotAllowed);
        }
        QCOMPARE(drainLogMessages(), QStringList{QStringLiteral("error Keychain read failed (access group): -25308")});
    }
};

int main(int argc, char** argv) {
    // Must come before anything else is set up, because the first run is replaced by the script
    // here and nothing created earlier would survive.
    runInPrivateKeyring(argv);
    QCoreApplication app(argc, argv);
    TestKeychain test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestKeychain.moc"

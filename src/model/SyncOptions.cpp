/*
 * Converts the run options of a job to and from JSON and turns their enum cases into stored words
 * and readable names. The words returned by storedText serve twice: toJson writes them, and
 * displayName appends them to a key prefix for localized. Reading takes each plain option from its
 * key, or else from a default-constructed SyncOptions, while link mode and host threads have
 * helpers of their own because their rules differ. What toJson writes, fromJson must be able to
 * read back, so the key names in the two must stay in step.
 */
#include "model/SyncOptions.h"

#include "model/Texts.h"
#include "model/StoredText.h"

namespace ordel {

// These words are file format as well as text keys: asLink is saved as "asLink" and shown through
// "options.symlinks.asLink". Renaming one breaks saved files and the text lookup together.
QString storedText(SymlinkMode mode) {
    switch (mode) {
    case SymlinkMode::skip: return QStringLiteral("skip");
    case SymlinkMode::follow: return QStringLiteral("follow");
    case SymlinkMode::asLink: return QStringLiteral("asLink");
    }
    // Reached only by a value that is none of the enumerators. Without a default label, a compiler
    // can warn when a new case is not handled above.
    return {};
}

std::optional<SymlinkMode> symlinkModeFromString(const QString& text) {
    // Only cases listed in allSymlinkModes can be recognised, so a new case must be added there
    // too or its saved word will not be read back.
    return caseWithStoredText(allSymlinkModes, text);
}

QString displayName(SymlinkMode mode) {
    return localized("options.symlinks." + storedText(mode));
}

QString storedText(DeletePolicy policy) {
    switch (policy) {
    case DeletePolicy::permanent: return QStringLiteral("permanent");
    case DeletePolicy::trash: return QStringLiteral("trash");
    }
    return {};
}

std::optional<DeletePolicy> deletePolicyFromString(const QString& text) {
    return caseWithStoredText(allDeletePolicies, text);
}

QString displayName(DeletePolicy policy) {
    return localized("deletePolicy." + storedText(policy));
}

namespace {

// Files written before link modes existed carry only the boolean.
SymlinkMode readSymlinkMode(const JsonReader& json) {
    const QJsonValue mode = json.value(QStringLiteral("symlinkMode"));
    // A value that is not a string, or a word that is not known, falls through to the boolean.
    // With symlinkMode "other" and followSymlinks false the result is skip.
    if (mode.isString())
        if (const std::optional<SymlinkMode> known = symlinkModeFromString(mode.toString()))
            return *known;
    const QJsonValue legacy = json.value(QStringLiteral("followSymlinks"));
    if (legacy.isBool())
        return legacy.toBool() ? SymlinkMode::follow : SymlinkMode::skip;
    // Repeats the member default of SyncOptions by hand, so the two have to change together.
    return SymlinkMode::follow;
}

QMap<QString, qint64> readHostThreads(const JsonReader& json) {
    QMap<QString, qint64> threads;
    const std::optional<JsonReader> table = json.optionalChild(QStringLiteral("hostThreads"));
    if (!table)
        return threads;
    // The labels come from the table itself, so any host name is accepted as a key and none is
    // checked against a list.
    for (const QString& label : table->object().keys()) {
        // A null count is a wrong type here: the entry itself is not optional.
        if (!table->has(label))
            throw DecodingError(DecodingError::Kind::typeMismatch, table->pathOf(label));
        threads.insert(label, table->integer(label));
    }
    return threads;
}

} // namespace

SyncOptions SyncOptions::fromJson(const JsonReader& json) {
    // An untouched instance supplies the fallbacks, which keeps the default values in one place,
    // the member initializers of the struct.
    const SyncOptions defaults;
    SyncOptions options;
    options.preservePermissions =
        json.optionalBoolean(QStringLiteral("preservePermissions")).value_or(defaults.preservePermissions);
    options.symlinkMode = readSymlinkMode(json);
    options.deletePolicy = json.optionalEnumeration(QStringLiteral("deletePolicy"), &deletePolicyFromString)
                               .value_or(defaults.deletePolicy);
    options.ignoreErrors = json.optionalBoolean(QStringLiteral("ignoreErrors")).value_or(defaults.ignoreErrors);
    options.retryCount = json.optionalInteger(QStringLiteral("retryCount")).value_or(defaults.retryCount);
    options.retryDelay = json.optionalNumber(QStringLiteral("retryDelay")).value_or(defaults.retryDelay);
    options.operationTimeout =
        json.optionalNumber(QStringLiteral("operationTimeout")).value_or(defaults.operationTimeout);
    options.hostThreads = readHostThreads(json);
    return options;
}

// Values equal to the defaults are written as well, so a later change of a default leaves saved
// jobs as they were.
QJsonObject SyncOptions::toJson() const {
    QJsonObject threads;
    for (auto it = hostThreads.begin(); it != hostThreads.end(); ++it)
        threads.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("preservePermissions"), preservePermissions},
        {QStringLiteral("symlinkMode"), storedText(symlinkMode)},
        {QStringLiteral("deletePolicy"), storedText(deletePolicy)},
        {QStringLiteral("ignoreErrors"), ignoreErrors},
        {QStringLiteral("retryCount"), retryCount},
        {QStringLiteral("retryDelay"), retryDelay},
        {QStringLiteral("operationTimeout"), operationTimeout},
        {QStringLiteral("hostThreads"), threads},
    };
}

} // namespace ordel

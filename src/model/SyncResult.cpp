/*
 * Stores the outcome of a sync run, with its list of errors, as JSON and reads it back. SyncResult
 * holds SyncError values and delegates each list entry to that type's own conversion. Apart from
 * cancelled, toJson writes all fields unconditionally.
 */
#include "model/SyncResult.h"

#include "model/JsonWriter.h"

#include <QJsonArray>

namespace ordel {

SyncError SyncError::fromJson(const JsonReader& json) {
    // Aggregate initialization goes by member order: id, path, message, timestamp. Path and
    // message are both strings, so swapping them would still compile.
    return SyncError{json.uuid(QStringLiteral("id")), json.string(QStringLiteral("path")),
                     json.string(QStringLiteral("message")), json.date(QStringLiteral("timestamp"))};
}

QJsonObject SyncError::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("path"), path},
        {QStringLiteral("message"), message},
        {QStringLiteral("timestamp"), dateText(timestamp)},
    };
}

SyncResult SyncResult::fromJson(const JsonReader& json) {
    SyncResult result;
    result.startDate = json.date(QStringLiteral("startDate"));
    result.endDate = json.date(QStringLiteral("endDate"));
    result.filesCopied = json.integer(QStringLiteral("filesCopied"));
    result.filesDeleted = json.integer(QStringLiteral("filesDeleted"));
    result.filesIdentical = json.integer(QStringLiteral("filesIdentical"));
    result.filesSkipped = json.integer(QStringLiteral("filesSkipped"));
    result.bytesTransferred = json.integer(QStringLiteral("bytesTransferred"));
    result.errors = json.objects<SyncError>(QStringLiteral("errors"), true, &SyncError::fromJson);
    // Kept as an optional with no value_or, because an absent key and false compare as different
    // results.
    result.cancelled = json.optionalBoolean(QStringLiteral("cancelled"));
    return result;
}

QJsonObject SyncResult::toJson() const {
    QJsonObject object{
        {QStringLiteral("startDate"), dateText(startDate)},
        {QStringLiteral("endDate"), dateText(endDate)},
        {QStringLiteral("filesCopied"), filesCopied},
        {QStringLiteral("filesDeleted"), filesDeleted},
        {QStringLiteral("filesIdentical"), filesIdentical},
        {QStringLiteral("filesSkipped"), filesSkipped},
        {QStringLiteral("bytesTransferred"), bytesTransferred},
        {QStringLiteral("errors"), jsonArrayOf(errors)},
    };
    // Added after the literal so that an unset value leaves the key out, and a file read without
    // it is written without it.
    insertIfPresent(object, QStringLiteral("cancelled"), cancelled);
    return object;
}

} // namespace ordel

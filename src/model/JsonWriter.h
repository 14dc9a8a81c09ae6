#pragma once

#include "model/Error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>

#include <optional>

namespace ordel {

/// A value that has no JSON form (a number that is not finite, a date that is not valid).
class EncodingError : public Error {
public:
    explicit EncodingError(const QString& detail);
};

/// The stored form of every file Ordel writes: keys sorted, two-space indentation,
/// `"key" : value`, one key or element per line, "/" escaped as "\/". No final line break.
QByteArray writeJson(const QJsonValue& value);

/// The canonical upper-case 36-character text of a UUID.
QString uuidText(const QUuid& uuid);
/// UTC with whole seconds and the zone letter: "2026-03-14T09:26:53Z"; fractions are dropped.
/// Throws `EncodingError` for an invalid date.
QString dateText(const QDateTime& date);

/// The JSON forms of a list of records, in order.
template <class Records>
QJsonArray jsonArrayOf(const Records& records) {
    QJsonArray array;
    for (const auto& record : records)
        array.append(record.toJson());
    return array;
}

/// Optional fields are written only when present.
template <class T>
void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<T>& value) {
    if (value)
        object.insert(key, QJsonValue(*value));
}

} // namespace ordel

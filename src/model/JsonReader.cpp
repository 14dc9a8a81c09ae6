/*
 * Reads typed values from a parsed JSON object and reports what does not fit as a DecodingError
 * naming the place by its key path. An accessor fetches its value through required() or present(),
 * then passes it with its path to a converter that checks the type and throws on a mismatch. Child
 * readers carry the path onwards, so an error deep in the document names the whole way from the
 * root. Null is treated as a missing key by these accessors.
 */
#include "model/JsonReader.h"

#include "model/Texts.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>


namespace ordel {

namespace {

QString describe(DecodingError::Kind kind, const QString& path, const QString& detail) {
    // The root has an empty path, shown as "/" so that the message still names a place.
    const QString where = path.isEmpty() ? QStringLiteral("/") : path;
    switch (kind) {
    case DecodingError::Kind::keyNotFound:
        return localized("error.decoding.missing %@", {where});
    case DecodingError::Kind::typeMismatch:
        return localized("error.decoding.type %@ %@", {where, detail});
    case DecodingError::Kind::dataCorrupted:
        break;
    }
    return localized("error.decoding.corrupted %@ %@", {where, detail});
}

// Must keep throwing: the converters go straight on to use the value after calling this.
[[noreturn]] void typeMismatch(const QString& path, const char* expected) {
    throw DecodingError(DecodingError::Kind::typeMismatch, path,
                        localized("error.decoding.expected %@", {QString::fromLatin1(expected)}));
}

[[noreturn]] void corrupted(const QString& path, const QString& detail) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, path, detail);
}

QString stringValue(const QJsonValue& value, const QString& path) {
    if (!value.isString())
        typeMismatch(path, "string");
    return value.toString();
}

bool booleanValue(const QJsonValue& value, const QString& path) {
    if (!value.isBool())
        typeMismatch(path, "boolean");
    return value.toBool();
}

qint64 integerValue(const QJsonValue& value, const QString& path) {
    if (!value.isDouble())
        typeMismatch(path, "integer");
    // Integers keep all 64 bits; a number with a fraction is no integer.
    const qint64 integer = value.toInteger(0);
    // toInteger gives the default 0 for a number that is no exact qint64, so 2.5 becomes 0,
    // differs from 2.5 and is refused, as is 1e30. A real 0 passes. Large integers pass too, since
    // both sides round to the same double.
    if (double(integer) != value.toDouble())
        corrupted(path, localized("error.decoding.notInteger"));
    return integer;
}

QDateTime dateValue(const QJsonValue& value, const QString& path) {
    const QString text = stringValue(value, path);
    const std::optional<QDateTime> date = dateFromText(text);
    // Text that is no date is corrupted data, while a value that is no string has already failed
    // as a type mismatch.
    if (!date)
        corrupted(path, localized("error.decoding.date %@", {text}));
    return *date;
}

QUuid uuidValue(const QJsonValue& value, const QString& path) {
    const QString text = stringValue(value, path);
    const std::optional<QUuid> uuid = uuidFromText(text);
    if (!uuid)
        corrupted(path, localized("error.decoding.uuid %@", {text}));
    return *uuid;
}

double numberValue(const QJsonValue& value, const QString& path) {
    if (!value.isDouble())
        typeMismatch(path, "number");
    return value.toDouble();
}

template <class Convert>
auto ifPresent(const std::optional<QJsonValue>& value, const QString& path, Convert convert)
    -> std::optional<decltype(convert(*value, path))> {
    // Optional means the key may be missing, not that its value may be wrong: a present value of
    // another type still throws from `convert`.
    if (!value)
        return std::nullopt;
    return convert(*value, path);
}

} // namespace

// The base is initialised first, so describe() sees both texts before they are moved into the
// members.
DecodingError::DecodingError(Kind kind, QString codingPath, QString detail)
    : Error(describe(kind, codingPath, detail)), kind_(kind), codingPath_(std::move(codingPath)),
      detail_(std::move(detail)) {}

QJsonObject parseJsonObject(const QByteArray& data) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // Broken syntax, empty input included, is corrupted data; well-formed JSON with another root,
    // such as [], is a type mismatch below.
    if (parseError.error != QJsonParseError::NoError)
        corrupted({}, parseError.errorString());
    if (!document.isObject())
        typeMismatch({}, "object");
    return document.object();
}

JsonReader::JsonReader(QJsonObject object, QString codingPath)
    : object_(std::move(object)), codingPath_(std::move(codingPath)) {}

QString JsonReader::pathOf(const QString& key) const {
    // Key "type" under "pairs[0]" gives "pairs[0].type"; at the root it is just "type".
    return codingPath_.isEmpty() ? key : codingPath_ + QLatin1Char('.') + key;
}

QString JsonReader::elementPath(const QString& key, qsizetype index) const {
    // arg() is applied to the index part alone, so a key that contains "%1" is left as it is.
    return pathOf(key) + QStringLiteral("[%1]").arg(index);
}

bool JsonReader::has(const QString& key) const {
    return present(key).has_value();
}

QJsonValue JsonReader::value(const QString& key) const {
    // The raw value, with no check: undefined for a missing key, and null stays null.
    return object_.value(key);
}

std::optional<QJsonValue> JsonReader::present(const QString& key) const {
    const QJsonValue value = object_.value(key);
    // The one place that makes null equal to missing: required() then throws keyNotFound for it,
    // and the optional accessors return nothing.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QJsonValue JsonReader::required(const QString& key) const {
    const std::optional<QJsonValue> value = present(key);
    if (!value)
        throw DecodingError(DecodingError::Kind::keyNotFound, pathOf(key));
    return *value;
}

QString JsonReader::string(const QString& key) const {
    return stringValue(required(key), pathOf(key));
}

std::optional<QString> JsonReader::optionalString(const QString& key) const {
    return ifPresent(present(key), pathOf(key), stringValue);
}

bool JsonReader::boolean(const QString& key) const {
    return booleanValue(required(key), pathOf(key));
}

std::optional<bool> JsonReader::optionalBoolean(const QString& key) const {
    return ifPresent(present(key), pathOf(key), booleanValue);
}

qint64 JsonReader::integer(const QString& key) const {
    return integerValue(required(key), pathOf(key));
}

std::optional<qint64> JsonReader::optionalInteger(const QString& key) const {
    return ifPresent(present(key), pathOf(key), integerValue);
}

std::optional<double> JsonReader::optionalNumber(const QString& key) const {
    // Takes fractions, unlike optionalInteger.
    return ifPresent(present(key), pathOf(key), numberValue);
}

QUuid JsonReader::uuid(const QString& key) const {
    return uuidValue(required(key), pathOf(key));
}

QDateTime JsonReader::date(const QString& key) const {
    return dateValue(required(key), pathOf(key));
}

std::optional<QDateTime> JsonReader::optionalDate(const QString& key) const {
    return ifPresent(present(key), pathOf(key), dateValue);
}

QJsonObject JsonReader::objectValue(const QJsonValue& value, const QString& path) {
    if (!value.isObject())
        typeMismatch(path, "object");
    return value.toObject();
}

JsonReader JsonReader::child(const QString& key) const {
    return JsonReader(objectValue(required(key), pathOf(key)), pathOf(key));
}

std::optional<JsonReader> JsonReader::optionalChild(const QString& key) const {
    return ifPresent(present(key), pathOf(key),
                     [](const QJsonValue& value, const QString& path) { return JsonReader(objectValue(value, path), path); });
}

std::optional<QJsonArray> JsonReader::arrayAt(const QString& key, bool isRequired) const {
    // A missing key throws here when the array is required and gives nothing otherwise. An empty
    // array is still returned as an array.
    const std::optional<QJsonValue> value = isRequired ? std::optional(required(key)) : present(key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        typeMismatch(pathOf(key), "array");
    return value->toArray();
}

QStringList JsonReader::stringList(const QString& key) const {
    QStringList result;
    const std::optional<QJsonArray> array = arrayAt(key, false);
    if (!array)
        return result;
    // One wrong element fails the whole list and is named by its index: ["a", 3] under "names"
    // throws at "names[1]".
    for (qsizetype index = 0; index < array->size(); ++index)
        result.append(stringValue(array->at(index), elementPath(key, index)));
    return result;
}

void JsonReader::invalidCase(const QString& key, const QString& text) const {
    corrupted(pathOf(key), localized("error.decoding.case %@", {text}));
}

std::optional<QUuid> uuidFromText(const QString& text) {
    static const QRegularExpression canonical(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    // QUuid::fromString also takes other forms, such as one in braces; the pattern admits only the
    // hyphenated one.
    if (!canonical.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

std::optional<QDateTime> dateFromText(const QString& text) {
    static const QRegularExpression internetDateTime(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    // A zone is demanded because Qt would read a time without one as local time, making the
    // instant depend on the machine. Fractions of a second are refused.
    if (!internetDateTime.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    // The pattern checks the shape only: "2026-02-30T10:00:00Z" matches it and is refused here.
    if (!date.isValid())
        return std::nullopt;
    // Offsets are folded into UTC: "2026-03-14T11:26:53+02:00" becomes 09:26:53 UTC.
    return date.toUTC();
}

} // namespace ordel

/*
 * Turns the library's JSON answers into plain records, and the text of modification times into UTC
 * dates. The decoders take the top-level object first and then read its keys through shared
 * checks, which throw an `RcloneError` with code 500. One bad item therefore rejects a whole
 * listing instead of silently shortening it. Times stay text in the items and are parsed
 * separately, where an unreadable one gives a date and not an error.
 */
#include "rclone/RcloneRecords.h"

#include "rclone/RcloneError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace ordel {

namespace {

[[noreturn]] void undecodable(const QString& method) {
    throw RcloneError(QStringLiteral("rclone %1: unreadable answer").arg(method), 500);
}

QJsonObject objectOf(const QByteArray& json, const QString& method) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        undecodable(method);
    return document.object();
}

QJsonValue required(const QJsonObject& object, const char* key, QJsonValue::Type type, const QString& method) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.type() != type)
        undecodable(method);
    return value;
}

// Accepts whole numbers only: 1.5 is cut to 1, no longer equals itself and is refused, while -1
// passes.
qint64 requiredInteger(const QJsonObject& object, const char* key, const QString& method) {
    const QJsonValue value = required(object, key, QJsonValue::Double, method);
    const double number = value.toDouble();
    if (number != double(qint64(number)))
        undecodable(method);
    // Taken from the value and not from `number`, because a double rounds integers beyond 2^53.
    return value.toInteger();
}

RcloneItem decodeItem(const QJsonValue& value, const QString& method) {
    if (!value.isObject())
        undecodable(method);
    const QJsonObject object = value.toObject();
    // Listings made without modification times may leave "ModTime" out.
    return {required(object, "Path", QJsonValue::String, method).toString(), requiredInteger(object, "Size", method),
            object.value(QLatin1String("ModTime")).toString(),
            required(object, "IsDir", QJsonValue::Bool, method).toBool()};
}

// A valid date and not a null one, so that callers can compare it like any other.
QDateTime distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); }

} // namespace

RcloneFsInfo decodeFsInfo(const QByteArray& json, const QString& method) {
    const QJsonObject object = objectOf(json, method);
    RcloneFsInfo info;
    info.precision = requiredInteger(object, "Precision", method);
    const QJsonObject features = required(object, "Features", QJsonValue::Object, method).toObject();
    // Three outcomes: true or false is stored, an absent key leaves the field empty, and anything
    // else, JSON null included, throws.
    const QJsonValue emptyDirectories = features.value(QLatin1String("CanHaveEmptyDirectories"));
    if (emptyDirectories.isBool())
        info.canHaveEmptyDirectories = emptyDirectories.toBool();
    else if (!emptyDirectories.isUndefined())
        undecodable(method);
    return info;
}

std::vector<RcloneItem> decodeListing(const QByteArray& json, const QString& method) {
    const QJsonArray list = required(objectOf(json, method), "list", QJsonValue::Array, method).toArray();
    std::vector<RcloneItem> items;
    items.reserve(size_t(list.size()));
    for (const QJsonValue& value : list)
        items.push_back(decodeItem(value, method));
    return items;
}

std::optional<RcloneItem> decodeStat(const QByteArray& json, const QString& method) {
    const QJsonValue item = objectOf(json, method).value(QLatin1String("item"));
    if (item.isUndefined() || item.isNull())
        return std::nullopt;
    return decodeItem(item, method);
}

QDateTime parseModTime(const QString& text) {
    // The anchors make the whole text count, so trailing characters, even a newline, make it
    // unreadable.
    static const QRegularExpression pattern(QStringLiteral(
        R"(\A(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:(Z)|([+-])(\d{2}):?(\d{2}))\z)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return distantPast();
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // The fraction is cut or padded to three digits before it is read: "5" becomes 500 ms,
    // "123456789" becomes 123 ms, and no fraction gives "000". Without the padding ".5" would
    // count as 5 ms.
    const QTime time(number(4), number(5), number(6), match.capturedView(7).left(3).toString().leftJustified(3, u'0').toInt());
    // The pattern checks digits only; a 30 February or a second of 60 is caught here.
    if (!date.isValid() || !time.isValid())
        return distantPast();
    // The offset is subtracted to reach UTC: 12:00 at "+02:00" gives 7200 and becomes 10:00, while
    // "-0530" gives -19800 and moves the time forward.
    const int offsetSeconds = match.hasCaptured(8) ? 0
                              : (match.capturedView(9) == u'-' ? -1 : 1) * (number(10) * 3600 + number(11) * 60);
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

} // namespace ordel

#pragma once

#include "model/Error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace ordel {

/// A stored record that cannot be decoded. Any such failure makes the whole file unreadable.
class DecodingError : public Error {
public:
    enum class Kind { dataCorrupted, keyNotFound, typeMismatch };

    DecodingError(Kind kind, QString codingPath, QString detail = {});

    Kind kind() const { return kind_; }
    /// Where in the document the failure sits, for example "jobs[0].pairs[1].enabled".
    QString codingPath() const { return codingPath_; }
    QString detail() const { return detail_; }

private:
    Kind kind_;
    QString codingPath_;
    QString detail_;
};

/// Parses a whole document whose root must be an object; throws `DecodingError`.
QJsonObject parseJsonObject(const QByteArray& data);

/// Reads one JSON object of a record with the shared rules: a null reads like an absent key,
/// a present value of the wrong type is an error, never a default.
class JsonReader {
public:
    JsonReader(QJsonObject object, QString codingPath = {});

    const QJsonObject& object() const { return object_; }
    QString codingPath() const { return codingPath_; }
    QString pathOf(const QString& key) const;
    bool has(const QString& key) const;
    /// The raw value, null when absent; for keys read with their own tolerance.
    QJsonValue value(const QString& key) const;

    QString string(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const;
    bool boolean(const QString& key) const;
    std::optional<bool> optionalBoolean(const QString& key) const;
    qint64 integer(const QString& key) const;
    std::optional<qint64> optionalInteger(const QString& key) const;
    std::optional<double> optionalNumber(const QString& key) const;
    QUuid uuid(const QString& key) const;
    QDateTime date(const QString& key) const;
    std::optional<QDateTime> optionalDate(const QString& key) const;
    JsonReader child(const QString& key) const;
    std::optional<JsonReader> optionalChild(const QString& key) const;
    /// An absent or null list reads as empty.
    QStringList stringList(const QString& key) const;
    /// Each element must be an object; `decode` reads one.
    template <class T>
    std::vector<T> objects(const QString& key, bool required,
                           const std::function<T(const JsonReader&)>& decode) const {
        std::vector<T> result;
        const std::optional<QJsonArray> array = arrayAt(key, required);
        if (!array)
            return result;
        result.reserve(array->size());
        for (qsizetype index = 0; index < array->size(); ++index) {
            const QString path = elementPath(key, index);
            result.push_back(decode(JsonReader(objectValue(array->at(index), path), path)));
        }
        return result;
    }
    /// A stored enumeration text; a text that names no case is an error.
    template <class E>
    E enumeration(const QString& key, std::optional<E> (*fromString)(const QString&)) const {
        return caseOf(key, string(key), fromString);
    }
    template <class E>
    std::optional<E> optionalEnumeration(const QString& key, std::optional<E> (*fromString)(const QString&)) const {
        const std::optional<QString> text = optionalString(key);
        return text ? std::optional<E>(caseOf(key, *text, fromString)) : std::nullopt;
    }

    static QJsonObject objectValue(const QJsonValue& value, const QString& path);

private:
    std::optional<QJsonValue> present(const QString& key) const;
    QJsonValue required(const QString& key) const;
    std::optional<QJsonArray> arrayAt(const QString& key, bool required) const;
    QString elementPath(const QString& key, qsizetype index) const;
    [[noreturn]] void invalidCase(const QString& key, const QString& text) const;
    template <class E>
    E caseOf(const QString& key, const QString& text, std::optional<E> (*fromString)(const QString&)) const {
        const std::optional<E> value = fromString(text);
        if (!value)
            invalidCase(key, text);
        return *value;
    }

    QJsonObject object_;
    QString codingPath_;
};

/// A UUID in its canonical 36-character form (either letter case); anything else is none.
std::optional<QUuid> uuidFromText(const QString& text);
/// An internet date-time with whole seconds ("2026-03-14T09:26:53Z", or with an offset).
std::optional<QDateTime> dateFromText(const QString& text);

} // namespace ordel

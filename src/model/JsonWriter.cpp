/*
 * Turns a JSON value into indented text by recursive descent, and turns UUIDs and dates into the
 * strings that records store. `writeJson` gives each call its own writer. Its `write` dispatches
 * on the value type, and the container methods call `write` again for their contents. All of them
 * append to one buffer and share one depth counter, so each `open` needs its matching `close`. A
 * value with no JSON form throws, and the partly built text is then discarded.
 */
#include "model/JsonWriter.h"

#include "model/Texts.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace ordel {

namespace {

class PrettyWriter {
public:
    // Moves the buffer out, so a writer serves for one document.
    QByteArray take() { return std::move(out_); }

    void write(const QJsonValue& value) {
        switch (value.type()) {
        case QJsonValue::Object: writeObject(value.toObject()); break;
        case QJsonValue::Array: writeArray(value.toArray()); break;
        case QJsonValue::String: writeString(value.toString()); break;
        case QJsonValue::Double: writeNumber(value); break;
        case QJsonValue::Bool: out_ += value.toBool() ? "true" : "false"; break;
        // An undefined value becomes null, which keeps the text around it valid JSON.
        case QJsonValue::Null:
        case QJsonValue::Undefined: out_ += "null"; break;
        }
    }

private:
    void writeObject(const QJsonObject& object) {
        QStringList keys = object.keys();
        // Sorting by UTF-16 code unit makes the output independent of insertion order; "B" comes
        // before "a".
        std::sort(keys.begin(), keys.end());
        open('{');
        for (qsizetype index = 0; index < keys.size(); ++index) {
            separate(index);
            writeString(keys[index]);
            out_ += " : ";
            write(object.value(keys[index]));
        }
        close('}');
    }

    void writeArray(const QJsonArray& array) {
        open('[');
        for (qsizetype index = 0; index < array.size(); ++index) {
            separate(index);
            write(array.at(index));
        }
        close(']');
    }

    // An empty container still spans two lines: "[\n\n  ]".
    void open(char bracket) {
        out_ += bracket;
        out_ += '\n';
        ++depth_;
    }
    void separate(qsizetype index) {
        if (index > 0)
            out_ += ",\n";
        // Runs before the first item too, which has no comma but still needs its indentation.
        indent();
    }
    void close(char bracket) {
        out_ += '\n';
        // The depth drops before indenting, so the bracket lines up with the line that opened it:
        // items at depth 2 have four spaces, their closing bracket two.
        --depth_;
        indent();
        out_ += bracket;
    }
    void indent() { out_.append(depth_ * 2, ' '); }

    void writeNumber(const QJsonValue& value) {
        const QCborValue number = QCborValue::fromJsonValue(value);
        // Whole numbers are printed as integers and so bypass the floating-point formatting below.
        if (number.isInteger()) {
            out_ += QByteArray::number(number.toInteger());
            return;
        }
        const double real = value.toDouble();
        if (!std::isfinite(real))
            throw EncodingError(localized("error.encoding.number"));
        // The shortest form holds just enough digits to read back as the same double, so 0.1 stays
        // "0.1".
        out_ += QByteArray::number(real, 'g', QLocale::FloatingPointShortest);
    }

    void writeString(const QString& text) {
        QString escaped;
        escaped.reserve(text.size() + 2);
        escaped += QLatin1Char('"');
        for (const QChar character : text) {
            switch (character.unicode()) {
            case '"': escaped += QLatin1String("\\\""); break;
            case '\\': escaped += QLatin1String("\\\\"); break;
            case '/': escaped += QLatin1String("\\/"); break;
            case '\n': escaped += QLatin1String("\\n"); break;
            case '\r': escaped += QLatin1String("\\r"); break;
            case '\t': escaped += QLatin1String("\\t"); break;
            case '\b': escaped += QLatin1String("\\b"); break;
            case '\f': escaped += QLatin1String("\\f"); break;
            default:
                if (character.unicode() < 0x20)
                    escaped += QStringLiteral("\\u%1").arg(character.unicode(), 4, 16, QLatin1Char('0'));
                else
                    escaped += character;
            }
        }
        escaped += QLatin1Char('"');
        // Converted in one go because a character outside the basic plane spans two QChars, which
        // cannot be encoded separately.
        out_ += escaped.toUtf8();
    }

    QByteArray out_;
    int depth_ = 0;
};

} // namespace

EncodingError::EncodingError(const QString& detail) : Error(detail) {}

QByteArray writeJson(const QJsonValue& value) {
    PrettyWriter writer;
    writer.write(value);
    return writer.take();
}

QString uuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString dateText(const QDateTime& date) {
    if (!date.isValid())
        throw EncodingError(localized("error.encoding.date"));
    // The conversion to UTC must come first, since the "Z" is plain appended text: 10:26:53 at
    // +01:00 is written as 09:26:53Z.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

} // namespace ordel

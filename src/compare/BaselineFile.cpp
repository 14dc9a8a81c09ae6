#include "compare/BaselineFile.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ordel::BaselineFile {

namespace {

constexpr qsizetype kFlushSize = 1 << 20;
/// About what one record takes in the file; a guess at the count saves rehashing a million keys.
constexpr qsizetype kBytesPerRecord = 100;

double secondsSinceEpoch(const QDateTime& date) { return date.toMSecsSinceEpoch() / 1000.0; }
QDateTime dateFromSeconds(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

void appendHex(QByteArray& out, char16_t unit, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kHex[(unit >> shift) & 0xF];
}

/// UTF-8 with the JSON escapes the memory has always used; a surrogate without its partner
/// (a name whose bytes are not UTF-8) is kept as a \u escape instead of being replaced.
void appendJsonString(QByteArray& out, QStringView text) {
    out += '"';
    const char16_t* units = text.utf16();
    const qsizetype count = text.size();
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            if (unit == u'"' || unit == u'\\') {
                out += '\\';
                out += char(unit);
            } else if (unit < 0x20) {
                out += "\\u00";
                appendHex(out, unit, 2);
            } else {
                out += char(unit);
            }
        } else if (unit < 0x800) {
            out += char(0xC0 | (unit >> 6));
            out += char(0x80 | (unit & 0x3F));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < count && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t code = QChar::surrogateToUcs4(unit, units[++i]);
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else if (QChar::isSurrogate(unit)) {
            out += "\\u";
            appendHex(out, unit, 4);
        } else {
            out += char(0xE0 | (unit >> 12));
            out += char(0x80 | ((unit >> 6) & 0x3F));
            out += char(0x80 | (unit & 0x3F));
        }
    }
    out += '"';
}

void appendInteger(QByteArray& out, qint64 value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

void appendSeconds(QByteArray& out, const QDateTime& date) {
    out += shortestNumber(secondsSinceEpoch(date));
}

/// A cursor over the bytes of a memory file. Every call returns none (or false) on input
/// that is not JSON; the caller then gives up on the whole file.
class Reader {
public:
    explicit Reader(QByteArrayView data) : at_(data.data()), end_(data.data() + data.size()) {}

    bool atEnd() {
        skipSpace();
        return at_ == end_;
    }
    /// Takes `c` after optional white space.
    bool take(char c) {
        skipSpace();
        if (at_ == end_ || *at_ != c)
            return false;
        ++at_;
        return true;
    }
    std::optional<QString> string() {
        if (!take('"'))
            return std::nullopt;
        QString text;
        while (true) {
            const char* run = at_;
            while (at_ != end_ && *at_ != '"' && *at_ != '\\' && static_cast<unsigned char>(*at_) >= 0x20)
                ++at_;
            if (at_ != run)
                text += QString::fromUtf8(run, at_ - run);
            if (at_ == end_ || static_cast<unsigned char>(*at_) < 0x20)
                return std::nullopt;
            if (*at_++ == '"')
                return text;
            if (!escape(text))
                return std::nullopt;
        }
    }

    struct Number {
        double value = 0;
        std::optional<qint64> integer; // set when written without fraction or exponent
    };
    std::optional<Number> number() {
        skipSpace();
        const char* start = at_;
        bool integral = true;
        while (at_ != end_ && (std::isdigit(static_cast<unsigned char>(*at_)) || std::strchr("+-.eE", *at_))) {
            integral = integral && (std::isdigit(static_cast<unsigned char>(*at_)) || *at_ == '-');
            ++at_;
        }
        if (start == at_ || !(*start == '-' || std::isdigit(static_cast<unsigned char>(*start))))
            return std::nullopt;
        Number number;
        if (std::from_chars(start, at_, number.value).ptr != at_)
            return std::nullopt;
        qint64 integer = 0;
        if (integral && std::from_chars(start, at_, integer).ptr == at_)
            number.integer = integer;
        return number;
    }

    std::optional<bool> boolean() {
        if (literal("true"))
            return true;
        if (literal("false"))
            return false;
        return std::nullopt;
    }

    /// Passes over one value of any kind.
    bool skipValue(int depth = 0) {
        if (depth > 64)
            return false;
        skipSpace();
        if (at_ == end_)
            return false;
        switch (*at_) {
        case '"':
            return string().has_value();
        case '{':
            return members([&](const QString&) { return skipValue(depth + 1); });
        case '[':
            return elements([&] { return skipValue(depth + 1); });
        case 't':
        case 'f':
            return boolean().has_value();
        case 'n':
            return literal("null");
        default:
            return number().has_value();
        }
    }

    /// An object, calling `member(key)` with the cursor before each value.
    template <typename Member>
    bool members(Member&& member) {
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        do {
            const std::optional<QString> key = string();
            if (!key || !take(':') || !member(*key))
                return false;
        } while (take(','));
        return take('}');
    }

    /// An array, calling `element()` with the cursor before each value.
    template <typename Element>
    bool elements(Element&& element) {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        do {
            if (!element())
                return false;
        } while (take(','));
        return take(']');
    }

private:
    void skipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
    }

    bool literal(const char* word) {
        skipSpace();
        const size_t length = std::strlen(word);
        if (size_t(end_ - at_) < length || std::memcmp(at_, word, length) != 0)
            return false;
        at_ += length;
        return true;
    }

    /// One escape after its backslash; \u escapes go in as UTF-16 units, so pairs join up and
    /// a lone surrogate stays what it was.
    bool escape(QString& text) {
        if (at_ == end_)
            return false;
        const char kind = *at_++;
        switch (kind) {
        case '"': text += u'"'; return true;
        case '\\': text += u'\\'; return true;
        case '/': text += u'/'; return true;
        case 'b': text += u'\b'; return true;
        case 'f': text += u'\f'; return true;
        case 'n': text += u'\n'; return true;
        case 'r': text += u'\r'; return true;
        case 't': text += u'\t'; return true;
        case 'u': {
            unsigned unit = 0;
            if (end_ - at_ < 4 || std::from_chars(at_, at_ + 4, unit, 16).ptr != at_ + 4)
                return false;
            at_ += 4;
            text += QChar(char16_t(unit));
            return true;
        }
        default:
            return false;
        }
    }

    const char* at_;
    const char* end_;
};

std::optional<BaselineRecord> readRecord(Reader& reader) {
    std::optional<Reader::Number> size, sourceDate, targetDate;
    std::optional<bool> isDirectory;
    const bool wellFormed = reader.members([&](const QString& key) {
        if (key == QLatin1StringView("size"))
            return (size = reader.number()).has_value();
        if (key == QLatin1StringView("sourceDate"))
            return (sourceDate = reader.number()).has_value();
        if (key == QLatin1StringView("targetDate"))
            return (targetDate = reader.number()).has_value();
        if (key == QLatin1StringView("isDirectory"))
            return (isDirectory = reader.boolean()).has_value();
        return reader.skipValue();
    });
    if (!wellFormed || !size || !sourceDate || !targetDate || !isDirectory)
        return std::nullopt;
    if (!size->integer && (std::trunc(size->value) != size->value || std::abs(size->value) > 9.2e18))
        return std::nullopt;
    return BaselineRecord{size->integer.value_or(qint64(size->value)), dateFromSeconds(sourceDate->value),
                          dateFromSeconds(targetDate->value), *isDirectory};
}

bool readEndpoints(Reader& reader, QStringList& endpoints) {
    endpoints.clear();
    return reader.elements([&] {
        const std::optional<QString> endpoint = reader.string();
        if (endpoint)
            endpoints.append(*endpoint);
        return endpoint.has_value();
    });
}

bool readRecords(Reader& reader, BaselineRecords& records, qsizetype expected) {
    records = {};
    records.reserve(expected);
    return reader.members([&](const QString& path) {
        const std::optional<BaselineRecord> record = readRecord(reader);
        if (record)
            records.insert(path, *record);
        return record.has_value();
    });
}

} // namespace

QByteArray shortestNumber(double value) {
    if (value == 0)
        return QByteArrayLiteral("0");
    char scientific[40];
    const auto end = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
    if (!std::isfinite(value))
        return QByteArray(scientific, end - scientific);
    // "-d.ddde±xx": the shortest digits and the power of ten of the first one.
    const char* at = scientific;
    const bool negative = *at == '-';
    at += negative;
    const char* exponentMark = static_cast<const char*>(std::memchr(at, 'e', end - at));
    QByteArray digits;
    for (const char* c = at; c < exponentMark; ++c)
        if (*c != '.')
            digits += *c;
    int exponent = 0;
    std::from_chars(exponentMark + (exponentMark[1] == '+' ? 2 : 1), end, exponent);
    const qsizetype count = digits.size();
    const qsizetype scientificLength = end - at;
    const qsizetype fixedLength = exponent < 0 ? 1 - exponent + count : std::max<qsizetype>(count, exponent + 1) + (count > exponent + 1);
    QByteArray text = negative ? QByteArrayLiteral("-") : QByteArray();
    if (scientificLength < fixedLength)
        return text + QByteArray(at, scientificLength);
    if (exponent < 0)
        return text + "0." + QByteArray(-exponent - 1, '0') + digits;
    if (count <= exponent + 1)
        return text + digits + QByteArray(exponent + 1 - count, '0');
    return text + digits.left(exponent + 1) + '.' + digits.mid(exponent + 1);
}

bool write(QIODevice& out, const QStringList& endpoints, const BaselineRecords& records) {
    QByteArray buffer;
    buffer.reserve(kFlushSize + 4096);
    bool written = true;
    auto flush = [&](qsizetype atLeast) {
        if (buffer.size() >= atLeast) {
            written = written && out.write(buffer) == buffer.size();
            buffer.clear();
        }
    };
    buffer += "{\"endpoints\":[";
    for (qsizetype i = 0; i < endpoints.size(); ++i) {
        if (i > 0)
            buffer += ',';
        appendJsonString(buffer, endpoints[i]);
    }
    buffer += "],\"records\":{";
    bool first = true;
    for (auto it = records.values().begin(); it != records.values().end(); ++it, first = false) {
        if (!first)
            buffer += ',';
        appendJsonString(buffer, it.key());
        buffer += ":{\"size\":";
        appendInteger(buffer, it->size);
        buffer += ",\"sourceDate\":";
        appendSeconds(buffer, it->sourceDate);
        buffer += ",\"targetDate\":";
        appendSeconds(buffer, it->targetDate);
        buffer += it->isDirectory ? ",\"isDirectory\":true}" : ",\"isDirectory\":false}";
        flush(kFlushSize);
    }
    buffer += "}}";
    flush(0);
    return written;
}

std::optional<Contents> read(QByteArrayView data) {
    Reader reader(data);
    Contents contents;
    bool hasEndpoints = false, hasRecords = false;
    const bool wellFormed = reader.members([&](const QString& key) {
        if (key == QLatin1StringView("endpoints"))
            return hasEndpoints = readEndpoints(reader, contents.endpoints);
        if (key == QLatin1StringView("records"))
            return hasRecords = readRecords(reader, contents.records, data.size() / kBytesPerRecord);
        return reader.skipValue();
    });
    if (!wellFormed || !reader.atEnd() || !hasEndpoints || !hasRecords)
        return std::nullopt;
    return contents;
}

} // namespace ordel::BaselineFile

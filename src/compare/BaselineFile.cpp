#include "compare/BaselineFile.h"

#include <QtConcurrent/QtConcurrentMap>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace ordel::BaselineFile {

namespace {

constexpr qsizetype kFlushSize = 1 << 20;
/// About what one record takes in the file; a guess at the count saves rehashing a million keys.
constexpr qsizetype kBytesPerRecord = 100;

QDateTime dateFromSeconds(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

/// Bytes being written; with a device, sent on to it a megabyte at a time. Each append first
/// makes room for its worst case and then writes through a plain pointer.
class Output {
public:
    /// `capacity` is a first guess; the buffer grows as needed.
    Output(QIODevice* device, qsizetype capacity) : device_(device) { buffer_.resize(capacity); }

    /// Room for `count` more bytes; the pointer is valid until `commit`.
    char* room(qsizetype count) {
        if (used_ + count > buffer_.size())
            buffer_.resize(std::max(buffer_.size() * 2, used_ + count));
        return buffer_.data() + used_;
    }
    void commit(const char* end) { used_ = end - buffer_.constData(); }

    void append(std::string_view text) {
        char* at = room(qsizetype(text.size()));
        std::memcpy(at, text.data(), text.size());
        commit(at + text.size());
    }
    /// Hands what is buffered to the device once there is enough of it (or all of it at the end).
    void flush(bool final = false) {
        if (!device_ || (used_ < kFlushSize && !final))
            return;
        ok_ = ok_ && device_->write(buffer_.constData(), used_) == used_;
        used_ = 0;
    }
    bool ok() const { return ok_; }
    /// What was appended, for an output without a device.
    QByteArray take() {
        buffer_.truncate(used_);
        used_ = 0;
        return std::move(buffer_);
    }

private:
    QIODevice* device_;
    QByteArray buffer_;
    qsizetype used_ = 0;
    bool ok_ = true;
};

char* writeHex(char* at, char16_t unit, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        *at++ = kHex[(unit >> shift) & 0xF];
    return at;
}

/// UTF-8 with the JSON escapes the memory has always used; a surrogate without its partner
/// (a name whose bytes are not UTF-8) is kept as a \u escape instead of being replaced.
void appendJsonString(Output& out, QStringView text) {
    const char16_t* units = text.utf16();
    const qsizetype count = text.size();
    char* at = out.room(count * 6 + 2);
    *at++ = '"';
    for (qsizetype i = 0; i < count; ++i) {
        // Paths are mostly plain ASCII: such runs go across eight units at a time.
        while (i + 8 <= count) {
            bool plain = true;
            for (int k = 0; k < 8; ++k) {
                const char16_t next = units[i + k];
                plain &= (next >= 0x20) & (next < 0x80) & (next != u'"') & (next != u'\\');
            }
            if (!plain)
                break;
            for (int k = 0; k < 8; ++k)
                at[k] = char(units[i + k]);
            at += 8;
            i += 8;
        }
        if (i == count)
            break;
        const char16_t unit = units[i];
        if (unit < 0x80) {
            if (unit == u'"' || unit == u'\\') {
                *at++ = '\\';
                *at++ = char(unit);
            } else if (unit < 0x20) {
                at = writeHex(std::copy_n("\\u00", 4, at), unit, 2);
            } else {
                *at++ = char(unit);
            }
        } else if (unit < 0x800) {
            *at++ = char(0xC0 | (unit >> 6));
            *at++ = char(0x80 | (unit & 0x3F));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < count && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t code = QChar::surrogateToUcs4(unit, units[++i]);
            *at++ = char(0xF0 | (code >> 18));
            *at++ = char(0x80 | ((code >> 12) & 0x3F));
            *at++ = char(0x80 | ((code >> 6) & 0x3F));
            *at++ = char(0x80 | (code & 0x3F));
        } else if (QChar::isSurrogate(unit)) {
            at = writeHex(std::copy_n("\\u", 2, at), unit, 4);
        } else {
            *at++ = char(0xE0 | (unit >> 12));
            *at++ = char(0x80 | ((unit >> 6) & 0x3F));
            *at++ = char(0x80 | (unit & 0x3F));
        }
    }
    *at++ = '"';
    out.commit(at);
}

void appendInteger(Output& out, qint64 value) {
    char* at = out.room(24);
    out.commit(std::to_chars(at, at + 24, value).ptr);
}

/// A finite number above zero as its shortest significant digits and the power of ten of the first.
struct Digits {
    char text[24];
    int count = 0;
    int exponent = 0;
};

/// Below 2^43 neighbouring doubles lie less than a millisecond apart, so for a whole count of
/// milliseconds (every date of the memory) the count's own digits are the shortest that read
/// back the same, and no others of their length do.
bool millisecondDigits(double magnitude, Digits& digits) {
    constexpr double kLimit = 8796093022208.0; // 2^43
    if (magnitude >= kLimit)
        return false;
    const qint64 milliseconds = std::llround(magnitude * 1000.0);
    if (double(milliseconds) / 1000.0 != magnitude)
        return false;
    const int length = int(std::to_chars(digits.text, digits.text + sizeof digits.text, milliseconds).ptr - digits.text);
    digits.exponent = length - 4;
    digits.count = length;
    while (digits.text[digits.count - 1] == '0')
        --digits.count;
    return true;
}

Digits shortestDigits(double magnitude) {
    Digits digits;
    if (millisecondDigits(magnitude, digits))
        return digits;
    // "d.ddde±xx"
    char scientific[40];
    const char* end = std::to_chars(scientific, scientific + sizeof scientific, magnitude, std::chars_format::scientific).ptr;
    const char* exponentMark = static_cast<const char*>(std::memchr(scientific, 'e', end - scientific));
    for (const char* c = scientific; c < exponentMark; ++c)
        if (*c != '.')
            digits.text[digits.count++] = *c;
    std::from_chars(exponentMark + (exponentMark[1] == '+' ? 2 : 1), end, digits.exponent);
    return digits;
}

/// "d.ddde±xx", the exponent of at least two digits.
char* writeScientific(char* at, const Digits& digits) {
    *at++ = digits.text[0];
    if (digits.count > 1) {
        *at++ = '.';
        at = std::copy_n(digits.text + 1, digits.count - 1, at);
    }
    *at++ = 'e';
    *at++ = digits.exponent < 0 ? '-' : '+';
    const int power = std::abs(digits.exponent);
    if (power < 10)
        *at++ = '0';
    return std::to_chars(at, at + 4, power).ptr;
}

int scientificLength(const Digits& digits) {
    const int power = std::abs(digits.exponent);
    return digits.count + (digits.count > 1) + 2 + (power >= 100 ? 3 : 2);
}

char* writeFixed(char* at, const Digits& digits) {
    const int exponent = digits.exponent, count = digits.count;
    if (exponent < 0) {
        at = std::copy_n("0.", 2, at);
        at = std::fill_n(at, -exponent - 1, '0');
        return std::copy_n(digits.text, count, at);
    }
    if (count <= exponent + 1)
        return std::fill_n(std::copy_n(digits.text, count, at), exponent + 1 - count, '0');
    at = std::copy_n(digits.text, exponent + 1, at);
    *at++ = '.';
    return std::copy(digits.text + exponent + 1, digits.text + count, at);
}

/// The shortest digits that read back as `value`, in fixed notation unless the exponent form
/// is shorter (ties go to fixed), "0" for both zeros: the form of Qt's shortest 'g' format.
char* writeShortest(char* at, double value) {
    if (value == 0) {
        *at++ = '0';
        return at;
    }
    if (!std::isfinite(value))
        return std::to_chars(at, at + 8, value).ptr;
    if (value < 0)
        *at++ = '-';
    const Digits digits = shortestDigits(std::abs(value));
    const int exponent = digits.exponent, count = digits.count;
    const int fixedLength = exponent < 0 ? 1 - exponent + count : std::max(count, exponent + 1) + (count > exponent + 1);
    return scientificLength(digits) < fixedLength ? writeScientific(at, digits) : writeFixed(at, digits);
}

void appendSeconds(Output& out, const QDateTime& date) {
    char* at = out.room(40);
    out.commit(writeShortest(at, date.toMSecsSinceEpoch() / 1000.0));
}

/// A cursor over the bytes of a memory file. Every call returns none (or false) on input
/// that is not JSON; the caller then gives up on the whole file.
class Reader {
public:
    /// A member name: the bytes as they stand in the file when they hold no escape (no copy
    /// is made for the four names of every record), the decoded text otherwise.
    struct Key {
        QByteArrayView bytes;
        std::optional<QString> decoded;

        bool is(std::string_view name) const {
            return decoded ? *decoded == QLatin1StringView(name.data(), qsizetype(name.size()))
                           : bytes == QByteArrayView(name.data(), qsizetype(name.size()));
        }
        QString text() const { return decoded ? *decoded : QString::fromUtf8(bytes); }
    };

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
    std::optional<Key> key() {
        skipSpace();
        const char* quote = at_;
        if (!take('"'))
            return std::nullopt;
        const char* start = at_;
        while (at_ != end_ && *at_ != '"' && *at_ != '\\' && static_cast<unsigned char>(*at_) >= 0x20)
            ++at_;
        if (at_ != end_ && *at_ == '"')
            return Key{QByteArrayView(start, at_++ - start), std::nullopt};
        at_ = quote;
        std::optional<QString> text = string();
        if (!text)
            return std::nullopt;
        return Key{{}, std::move(text)};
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
        for (; at_ != end_; ++at_) {
            const char c = *at_;
            if ((c >= '0' && c <= '9') || c == '-')
                continue;
            if (c != '.' && c != 'e' && c != 'E' && c != '+')
                break;
            integral = false;
        }
        if (start == at_ || !(*start == '-' || (*start >= '0' && *start <= '9')))
            return std::nullopt;
        Number number;
        qint64 integer = 0;
        if (integral && std::from_chars(start, at_, integer).ptr == at_) {
            number.integer = integer;
            // Up to 2^53 the integer is the double exactly.
            if (std::abs(integer) <= (qint64(1) << 53)) {
                number.value = double(integer);
                return number;
            }
        }
        if (std::from_chars(start, at_, number.value).ptr != at_)
            return std::nullopt;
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
            return members([&](const Key&) { return skipValue(depth + 1); });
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
            const std::optional<Key> name = key();
            if (!name || !take(':') || !member(*name))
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
    const bool wellFormed = reader.members([&](const Reader::Key& key) {
        if (key.is("size"))
            return (size = reader.number()).has_value();
        if (key.is("sourceDate"))
            return (sourceDate = reader.number()).has_value();
        if (key.is("targetDate"))
            return (targetDate = reader.number()).has_value();
        if (key.is("isDirectory"))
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
    return reader.members([&](const Reader::Key& path) {
        const std::optional<BaselineRecord> record = readRecord(reader);
        if (record)
            records.insert(path.text(), *record);
        return record.has_value();
    });
}

/// Where one record lies: its node in the hash, and so its key's text, are scattered over the heap.
struct RecordItem {
    const QString* path;
    const BaselineRecord* record;
};

/// The records in the hash's order. Finding where each lies reads only the table's index, not
/// the nodes.
std::vector<RecordItem> recordItems(const BaselineRecords& records) {
    std::vector<RecordItem> items;
    items.reserve(size_t(records.size()));
    for (auto it = records.values().begin(); it != records.values().end(); ++it)
        items.push_back({&it.key(), &it.value()});
    return items;
}

constexpr qsizetype kRecordsPerPiece = 8192;
constexpr size_t kNodePrefetchDistance = 64;
constexpr size_t kTextPrefetchDistance = 32;

/// The records from `start` on, `kRecordsPerPiece` of them, each after a comma but the very
/// first. Nodes are asked for some records early and their keys' texts (their addresses read
/// from the nodes, cached by then) half as early, so the copy does not wait on memory record
/// after record.
QByteArray writtenRecords(const std::vector<RecordItem>& items, qsizetype start) {
    const size_t begin = size_t(start), end = std::min(items.size(), begin + size_t(kRecordsPerPiece));
    for (size_t i = begin; i < std::min(end, begin + kNodePrefetchDistance); ++i)
        __builtin_prefetch(items[i].path);
    Output out(nullptr, qsizetype(end - begin) * kBytesPerRecord * 5 / 4);
    for (size_t i = begin; i < end; ++i) {
        if (i + kNodePrefetchDistance < end) {
            __builtin_prefetch(items[i + kNodePrefetchDistance].path);
            __builtin_prefetch(items[i + kNodePrefetchDistance].record);
        }
        if (i + kTextPrefetchDistance < end)
            __builtin_prefetch(items[i + kTextPrefetchDistance].path->constData());
        const BaselineRecord& record = *items[i].record;
        if (i > 0)
            out.append(",");
        appendJsonString(out, *items[i].path);
        out.append(":{\"size\":");
        appendInteger(out, record.size);
        out.append(",\"sourceDate\":");
        appendSeconds(out, record.sourceDate);
        out.append(",\"targetDate\":");
        appendSeconds(out, record.targetDate);
        out.append(record.isDirectory ? ",\"isDirectory\":true}" : ",\"isDirectory\":false}");
    }
    return out.take();
}

} // namespace

QByteArray shortestNumber(double value) {
    char text[48];
    return QByteArray(text, writeShortest(text, value) - text);
}

bool write(QIODevice& device, const QStringList& endpoints, const BaselineRecords& records) {
    Output out(&device, std::min(2 * kFlushSize, (records.size() + 10) * kBytesPerRecord));
    out.append("{\"endpoints\":[");
    for (qsizetype i = 0; i < endpoints.size(); ++i) {
        if (i > 0)
            out.append(",");
        appendJsonString(out, endpoints[i]);
    }
    out.append("],\"records\":{");
    // Pieces of the records are written on several threads and handed on in order, so the
    // file is the one a single pass would write; a memory of one piece is written here.
    const std::vector<RecordItem> items = recordItems(records);
    std::vector<qsizetype> pieces;
    for (qsizetype start = 0; start < qsizetype(items.size()); start += kRecordsPerPiece)
        pieces.push_back(start);
    auto appendPiece = [&out](const QByteArray& piece) {
        out.append(std::string_view(piece.constData(), size_t(piece.size())));
        out.flush();
    };
    if (pieces.size() == 1)
        appendPiece(writtenRecords(items, 0));
    else if (pieces.size() > 1)
        QtConcurrent::blockingMappedReduced<int>(
            pieces, [&items](qsizetype start) { return writtenRecords(items, start); },
            [&appendPiece](int&, const QByteArray& piece) { appendPiece(piece); },
            QtConcurrent::OrderedReduce | QtConcurrent::SequentialReduce);
    out.append("}}");
    out.flush(true);
    return out.ok();
}

std::optional<Contents> read(QByteArrayView data) {
    Reader reader(data);
    Contents contents;
    bool hasEndpoints = false, hasRecords = false;
    const bool wellFormed = reader.members([&](const Reader::Key& key) {
        if (key.is("endpoints"))
            return hasEndpoints = readEndpoints(reader, contents.endpoints);
        if (key.is("records"))
            return hasRecords = readRecords(reader, contents.records, data.size() / kBytesPerRecord);
        return reader.skipValue();
    });
    if (!wellFormed || !reader.atEnd() || !hasEndpoints || !hasRecords)
        return std::nullopt;
    return contents;
}

} // namespace ordel::BaselineFile

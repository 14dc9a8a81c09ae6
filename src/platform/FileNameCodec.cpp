#include "platform/FileNameCodec.h"

#include <QStringDecoder>

#include <algorithm>

namespace ordel {

namespace {

constexpr char16_t rawByteBase = 0xDC00;

/// Whether the unit at `i` stands for a raw byte: U+DC80..U+DCFF not ending a surrogate pair.
bool isRawByteAt(QStringView text, qsizetype i) {
    const char16_t unit = text[i].unicode();
    return unit >= 0xDC80 && unit <= 0xDCFF && (i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode()));
}
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// The length of the valid UTF-8 sequence starting at `at`, or 0 when it is not one
/// (overlong forms, surrogates and values above U+10FFFF are not valid).
int sequenceLength(const unsigned char* bytes, qsizetype at, qsizetype size, char32_t& value) {
    const unsigned char lead = bytes[at];
    int length = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, minimum = 0x80, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, minimum = 0x800, value = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, minimum = 0x10000, value = lead & 0x07;
    else
        return 0;
    if (at + length > size)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(bytes[at + i]))
            return 0;
        value = (value << 6) | (bytes[at + i] & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString decodeFileName(QByteArrayView bytes) {
    // Scans decode every name: plain and valid names take the library's fast paths.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    if (std::all_of(data, data + size, [](unsigned char byte) { return byte < 0x80; }))
        return QString::fromLatin1(bytes);
    // A leading byte-order mark is part of the name, not a marker to drop.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString valid = strict.decode(bytes);
    if (!strict.hasError())
        return valid;
    QString text;
    text.reserve(size);
    for (qsizetype at = 0; at < size;) {
        if (data[at] < 0x80) {
            text.append(QChar(data[at++]));
            continue;
        }
        char32_t value = 0;
        if (const int length = sequenceLength(data, at, size, value)) {
            text.append(QChar::fromUcs4(value));
            at += length;
        } else {
            text.append(QChar(char16_t(rawByteBase + data[at++])));
        }
    }
    return text;
}

QByteArray encodeFileName(QStringView text) {
    if (!holdsRawBytes(text))
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() * 3);
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) {
        bytes.append(text.sliced(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isRawByteAt(text, i))
            continue;
        flushRun(i);
        bytes.append(char(text[i].unicode() - rawByteBase));
        runStart = i + 1;
    }
    flushRun(text.size());
    return bytes;
}

bool holdsRawBytes(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isRawByteAt(text, i))
            return true;
    return false;
}

QString escapedFileName(QStringView text) {
    if (!holdsRawBytes(text))
        return text.toString();
    QString escaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isRawByteAt(text, i))
            escaped += QStringLiteral("\\x%1").arg(unsigned(text[i].unicode() - rawByteBase), 2, 16, QLatin1Char('0'));
        else
            escaped += text[i];
    }
    return escaped;
}

} // namespace ordel

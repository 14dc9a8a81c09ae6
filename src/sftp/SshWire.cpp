/*
 * Decodes and encodes SSH wire values over a byte array. The reader moves one offset forward, and
 * its larger reads are built from readUInt32 and readBytes, so the bounds checks sit in those two.
 * The writer appends to its buffer and returns itself, so calls can be chained in wire order.
 */
#include "sftp/SshWire.h"

#include <QStringDecoder>

namespace ordel {

std::optional<std::uint32_t> SshWireReader::readUInt32() {
    if (bytes_.size() - offset_ < 4)
        return std::nullopt;
    // Unsigned bytes matter here: a signed 0x80 would widen to 0xffffff80 and overwrite the higher
    // bytes. The bytes 00 00 01 02 give 258.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.constData() + offset_);
    offset_ += 4;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::optional<std::uint64_t> SshWireReader::readUInt64() {
    const auto high = readUInt32();
    if (!high)
        return std::nullopt;
    const auto low = readUInt32();
    if (!low) {
        // Steps back over the high half, so a failed read leaves the offset where it began.
        offset_ -= 4;
        return std::nullopt;
    }
    return (std::uint64_t(*high) << 32) | *low;
}

std::optional<QByteArray> SshWireReader::readBytes(qsizetype count) {
    // Comparing with what is left, instead of adding count to the offset, cannot overflow on a
    // huge length.
    if (count < 0 || bytes_.size() - offset_ < count)
        return std::nullopt;
    QByteArray value = bytes_.mid(offset_, count);
    offset_ += count;
    return value;
}

std::optional<QByteArray> SshWireReader::readString() {
    const auto length = readUInt32();
    if (!length)
        return std::nullopt;
    return readBytes(qsizetype(*length));
}

std::optional<QString> SshWireReader::readUtf8String() {
    const auto bytes = readString();
    if (!bytes || !isValidUtf8(*bytes))
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

SshWireWriter& SshWireWriter::byte(std::uint8_t value) {
    bytes_.append(char(value));
    return *this;
}

SshWireWriter& SshWireWriter::uint32(std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes_.append(char((value >> shift) & 0xff));
    return *this;
}

SshWireWriter& SshWireWriter::uint64(std::uint64_t value) {
    uint32(std::uint32_t(value >> 32));
    return uint32(std::uint32_t(value));
}

SshWireWriter& SshWireWriter::string(const QByteArray& value) {
    uint32(std::uint32_t(value.size()));
    bytes_.append(value);
    return *this;
}

SshWireWriter& SshWireWriter::raw(const QByteArray& value) {
    bytes_.append(value);
    return *this;
}

// The bytes 00 00 80 lose their leading zeros, gain one back for the sign and go out as length 2,
// then 00 80. A zero magnitude becomes an empty string of length 0.
SshWireWriter& SshWireWriter::mpint(const QByteArray& magnitude) {
    qsizetype first = 0;
    while (first < magnitude.size() && magnitude[first] == '\0')
        ++first;
    QByteArray value = magnitude.mid(first);
    // A set high bit would read as negative.
    if (!value.isEmpty() && (static_cast<unsigned char>(value[0]) & 0x80))
        value.prepend('\0');
    return string(value);
}

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding is lazy and happens on conversion to QString, so the error flag means something
    // only after this line. The stateless flag makes a sequence cut off at the end count as an
    // error.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace ordel

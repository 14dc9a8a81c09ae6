#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace ordel {

/// Reads SSH wire values (big-endian uint32, length-prefixed strings) front to back.
/// A read that does not fit gives nothing; a uint32 read then leaves the offset, a string read
/// leaves it just past the length field.
class SshWireReader {
public:
    explicit SshWireReader(QByteArray bytes, qsizetype offset = 0) : bytes_(std::move(bytes)), offset_(offset) {}

    std::optional<std::uint32_t> readUInt32();
    std::optional<std::uint64_t> readUInt64();
    std::optional<QByteArray> readString();
    /// A string that must be valid UTF-8.
    std::optional<QString> readUtf8String();
    std::optional<QByteArray> readBytes(qsizetype count);
    QByteArray remaining() const { return bytes_.mid(offset_); }
    qsizetype offset() const { return offset_; }

private:
    QByteArray bytes_;
    qsizetype offset_;
};

/// Builds SSH wire values.
class SshWireWriter {
public:
    SshWireWriter& byte(std::uint8_t value);
    SshWireWriter& uint32(std::uint32_t value);
    SshWireWriter& uint64(std::uint64_t value);
    SshWireWriter& string(const QByteArray& value);
    SshWireWriter& raw(const QByteArray& value);
    /// A non-negative multiple-precision integer from big-endian magnitude bytes.
    SshWireWriter& mpint(const QByteArray& magnitude);
    QByteArray bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

/// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(const QByteArray& bytes);

} // namespace ordel

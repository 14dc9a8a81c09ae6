#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace ordel {

/// "operations/fsinfo": what the remote can keep.
struct RcloneFsInfo {
    /// Precision of modification times, in nanoseconds.
    qint64 precision = 0;
    /// "CanHaveEmptyDirectories"; none when the remote does not say.
    std::optional<bool> canHaveEmptyDirectories;
};

/// One object of a listing or a stat.
struct RcloneItem {
    /// Relative to the listed folder, "/"-separated.
    QString path;
    qint64 size = 0;
    QString modTime;
    bool isDir = false;
};

/// Decoders of the library's JSON answers; a missing or mistyped key throws `RcloneError`
/// naming `method`.
RcloneFsInfo decodeFsInfo(const QByteArray& json, const QString& method);
/// The "list" of a listing, in the order given.
std::vector<RcloneItem> decodeListing(const QByteArray& json, const QString& method);
/// The "item" of a stat; none when it is missing or null.
std::optional<RcloneItem> decodeStat(const QByteArray& json, const QString& method);

/// An ISO 8601 time with any offset ("Z", "+02:00", "+0200") and any number of fractional
/// digits (kept to the millisecond), as a UTC date; the distant past (year 1) when unreadable.
QDateTime parseModTime(const QString& text);

} // namespace ordel

#pragma once

#include "providers/SyncProvider.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <stop_token>

namespace ordel {

/// Bytes moved per library read.
inline constexpr qint64 kRcloneReadChunk = 262144;
/// Chunks a read stream holds ahead of its consumer; the library read waits beyond that.
inline constexpr int kRcloneReadAhead = 4;

/// Nanoseconds since 1970-01-01 UTC as the library takes modification times; dates beyond the
/// signed 64-bit range (about 1677 to 2262) are clamped to its ends.
qint64 rcloneNanoseconds(const QDateTime& date);

/// A streamed read of `remote` on `fs`. Opening starts at the first pull; a producer on the rclone
/// work queue reads ahead at most `kRcloneReadAhead` chunks. Dropping the stream or a stop
/// request cancels the library read; the handle is closed once.
std::unique_ptr<ByteStream> rcloneReadStream(const QString& fs, const QString& remote);

/// Whether an upload may replace what is at its target.
enum class RcloneWriteMode { replace, createOnly };

/// Uploads the stream to `remote` on `fs` with the size and time of `attributes` (the current
/// time without one), calling `progress` with the running total after each chunk. A count other
/// than `expectedSize` fails with `IncompleteTransferError` before the commit; after any failure
/// nothing is committed. A create-only upload that finds something at its target fails with
/// `DestinationAppearedError` and leaves it alone. Returns the bytes written.
qint64 rcloneWrite(const QString& fs, const QString& remote, ByteStream& input, const FileAttributes& attributes,
                   const WriteProgressHandler& progress, const std::stop_token& stop,
                   RcloneWriteMode mode = RcloneWriteMode::replace);

/// Runs one recursive background listing of `remote` on `fs` to its end and returns its JSON
/// ({"list": [items]}). Every 0.5 s the library's counts go to `progress` (when set). A stop
/// request cancels the listing and throws `CancellationError`.
QByteArray rcloneListing(const QString& fs, const QString& remote, int concurrency,
                         const ScanProgressHandler& progress, const std::stop_token& stop);

} // namespace ordel

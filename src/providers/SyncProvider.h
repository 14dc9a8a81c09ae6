#pragma once

#include "compare/FileEntry.h"
#include "compare/RelativePath.h"
#include "model/SyncJob.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace ordel {

/// What a backend's `write` applies to the file it stores.
struct FileAttributes {
    /// Modification time to set; absent: not set.
    std::optional<QDateTime> modificationDate;
    /// POSIX permission bits to set; absent: the backend's default for a new file.
    std::optional<quint16> permissions;
    /// Bytes the writer must have received; absent: no check.
    std::optional<qint64> expectedSize;
    /// The comparison saw nothing at the path. A backend that `refusesAppearedDestination`
    /// then fails with `DestinationAppearedError` rather than replace what appeared since.
    bool expectAbsent = false;
};

/// Running counts of one scan.
struct ScanCount {
    /// Entries that are not folders (files and links).
    qint64 files = 0;
    qint64 folders = 0;

    bool operator==(const ScanCount&) const = default;
    ScanCount& operator+=(const ScanCount& other) {
        files += other.files;
        folders += other.folders;
        return *this;
    }
};

/// A source file's size and modification time as its reader saw them on the open file.
struct ReadFileStatus {
    qint64 size = 0;
    QDateTime modificationDate;
};
/// Judges a source file as read before its copy is committed; throws to refuse the copy.
using SourceCheck = std::function<void(const ReadFileStatus&)>;

/// A pull-driven stream of byte chunks in file order. Nothing is opened before the first pull.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    /// The next chunk, or none at the end. Throws on a read failure, and `CancellationError`
    /// when `stop` is requested; a stream that threw is finished.
    virtual std::optional<QByteArray> next(std::stop_token stop) = 0;
    /// The file's status as read from the open file, once the last pull has ended the stream;
    /// none where the backend cannot tell.
    virtual std::optional<ReadFileStatus> readFileStatus() const { return std::nullopt; }
};

using ScanProgressHandler = std::function<void(ScanCount)>;
/// Receives the total bytes written so far; called from the writing thread.
using WriteProgressHandler = std::function<void(qint64 written)>;
using ExtendedAttributes = QMap<QString, QByteArray>;

/// The contract of a storage backend: one object per side of a folder pair, rooted at that
/// side's base folder. Every path is relative to the base folder ("" is the base folder).
/// Every failure is an `ordel::Error`; long operations take a stop token and throw
/// `CancellationError` when it is requested (a scan instead returns what it merged).
/// Operations may be called from several threads at once.
class SyncProvider {
public:
    virtual ~SyncProvider() = default;

    /// Prepares the backend before a scan or a run (log-in, channels, base path).
    virtual void connect(std::stop_token stop) = 0;
    /// Closes what `connect` and `prepareTransfers` opened; harmless when not connected.
    virtual void disconnect() = 0;

    /// Complete recursive listing of the folder (callers pass ""), folders as entries of their
    /// own (size 0). Applies the installed scan filters while walking; resets and fills
    /// `incompletePaths` and `skippedLinkPaths`; reports running counts. Unreadable folders
    /// and entries go to `incompletePaths` instead of failing the scan. Order unspecified.
    virtual FileListing scan(const QString& relativePath, std::stop_token stop) = 0;
    /// A fresh record of one path, links not followed. Throws when the path is absent.
    virtual FileEntry stat(const QString& relativePath) = 0;
    /// SHA-256 of the file's content as 64 lower-case hexadecimal characters.
    virtual QString contentHash(const QString& relativePath, std::stop_token stop) = 0;
    /// Returns at once; opening and reading happen as the consumer pulls.
    virtual std::unique_ptr<ByteStream> readStream(const QString& relativePath) = 0;
    /// Stores the stream as the file at `relativePath`, creating missing parents, and calls
    /// `progress` after each chunk. Throws `IncompleteTransferError` when `expectedSize` is set
    /// and differs from the bytes received; otherwise applies the attributes and makes the
    /// file appear in one step. On any failure the target stays as it was. Returns the total.
    virtual qint64 write(const QString& relativePath, ByteStream& stream, const FileAttributes& attributes,
                         const WriteProgressHandler& progress, std::stop_token stop) = 0;
    /// Removes one file or link; a folder there is refused with `DirectoryInTheWayError`.
    virtual void deleteFile(const QString& relativePath) = 0;
    /// A missing path is done; a link is removed as a link; a folder holding only junk files
    /// and links is removed with them; otherwise `DirectoryNotEmptyError` and nothing deleted.
    virtual void removeDirectory(const QString& relativePath) = 0;
    /// Creates the folder with all missing parents; an existing folder is success.
    virtual void createDirectory(const QString& relativePath) = 0;
    virtual ExtendedAttributes readExtendedAttributes(const QString& relativePath) { return {}; }
    virtual void writeExtendedAttributes(const QString& relativePath, const ExtendedAttributes& attributes) {}
    /// Moves one file or link to the user's Trash (only where `supportsTrash`).
    virtual void moveToTrash(const QString& relativePath) = 0;
    /// A link whose content is `target` exactly, creating parents and replacing what is there.
    virtual void createSymlink(const QString& relativePath, const QString& target) = 0;

    virtual bool supportsTrash() const = 0;
    virtual bool supportsExtendedAttributes() const = 0;
    /// Whether `write` honours `FileAttributes::expectAbsent`, so that nobody needs to look
    /// at the path before a new file is written. Default: false.
    virtual bool refusesAppearedDestination() const { return false; }
    /// Paths whose listing or reading failed in the last scan.
    virtual PathSet incompletePaths() const = 0;
    /// Whether the base folder exists as a folder.
    virtual bool rootExists() = 0;
    /// Links the last scan did not descend.
    virtual PathSet skippedLinkPaths() const { return {}; }
    /// Our own temporary files the last scan met that were left behind by a run that died
    /// (`isStaleTemporary`); the listing itself never shows temporary files.
    virtual PathSet staleTemporaryPaths() const { return {}; }
    /// Installs or clears the handler; it may be called from any thread.
    virtual void setOnScanProgress(ScanProgressHandler handler) = 0;
    /// Includes and excludes applied by the next scans; none: no filtering.
    virtual void setScanFilters(std::optional<FilterSet> filters) = 0;
    /// Relative path → `FileEntry.diskPath`: the spelling under which each listed path is stored.
    virtual void setDiskPaths(const PathMap<QString>& diskPaths) {}
    /// The number of parallel transfers the engine will make against this backend.
    virtual void prepareTransfers(int count) {}
};

} // namespace ordel

#pragma once

#include "compare/FileEntry.h"
#include "platform/FileNameCodec.h"
#include "providers/SyncProvider.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <optional>
#include <stop_token>

// System-call helpers of the local backend. Paths are native byte strings (the on-disk
// spelling); every failure throws `PosixError` unless said otherwise.
namespace ordel::localfiles {

inline QByteArray nativePath(const QString& path) { return encodeFileName(path); }

/// Owns one open descriptor.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    /// Closes, ignoring a failure.
    void reset();
    /// Closes; a failure throws.
    void close();

private:
    int fd_ = -1;
};

/// The process's file-creation mask, read once.
mode_t fileCreationMask();

/// The item's own status (links not followed), or none when it cannot be read; errno is kept.
std::optional<struct stat> linkStatus(const QByteArray& path);
QDateTime modificationDate(const struct stat& status);
/// An entry with the modification date of `status`.
FileEntry entry(const QString& relativePath, qint64 size, const struct stat& status, bool isDirectory, bool isSymlink);

/// Opens the folder at an absolute path none of whose components is a link, so that a folder
/// swapped for a link after it was listed is never entered; -1 with errno set otherwise.
int openFolderWithoutLinks(const QByteArray& path);

/// The target of the link `name` in the open folder, whole; none (errno kept) when it cannot
/// be read. `sizeHint` (the link's size from its status) only sizes the first try.
std::optional<QByteArray> readLinkTarget(int folder, const char* name, qsizetype sizeHint);

/// Up to `size` bytes; an empty result is the end of the file.
QByteArray readChunk(int fd, qsizetype size);
void writeAll(int fd, const char* data, qsizetype size);

/// Creates the folder and all missing parents; an existing folder is success.
void makeDirectories(const QByteArray& path);
/// The folder's parent path (the text before the last "/").
QByteArray parentOf(const QByteArray& path);

/// The names in a folder as stored, without "." and ".."; empty when it cannot be opened.
QList<QByteArray> listDirectoryNames(const QByteArray& path);
/// Removes the folder when it is empty or holds only junk files and links (deleted first).
/// False, with nothing deleted, when anything else is inside.
bool removeDirectoryIfOnlyJunk(const QByteArray& path);
/// Renames `temporary` onto `target`; a folder holding only junk in the way is cleared first,
/// any other folder gives `DirectoryInTheWayError`.
void replaceItem(const QByteArray& target, const QByteArray& temporary);
/// Throws `DirectoryInTheWayError` when a folder (not a link to one) is at the path.
void refuseDirectory(const QByteArray& path);

/// Gives a written file its permission bits (the requested ones, else `defaultMode`) and
/// modification time before it is renamed. Only a requested mode must stick: a volume that
/// keeps no modes (FAT) refuses every change.
void applyAttributes(int fd, const FileAttributes& attributes, mode_t defaultMode);

/// A temporary sibling of a target, created exclusively with mode 0600 so that its content is
/// private until `commitAs`. Removed on destruction unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const QByteArray& targetPath);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_.get(); }
    const QByteArray& path() const { return path_; }
    /// Gives the file its final mode and time, closes it and renames it over the target.
    void commitAs(const QByteArray& target, const FileAttributes& attributes, mode_t defaultMode);

private:
    QByteArray path_;
    FileDescriptor fd_;
    bool committed_ = false;
};

/// Copies the rest of `source` into `target` in chunks, checking `stop` between them.
void copyContent(int source, int target, std::stop_token stop);

} // namespace ordel::localfiles

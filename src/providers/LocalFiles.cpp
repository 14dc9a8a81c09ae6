/*
 * Wraps the Linux file calls behind local copying, from opening folders without following links to
 * putting a finished file in place. A new file is filled through a TemporaryFile's descriptor, by
 * copyContent or writeAll, and commitAs then sets its attributes, closes it and renames it, so the
 * target name never shows half-written content. Failures are read from errno, so no other call may
 * come between a failing system call and the code that reads it.
 */
#include "providers/LocalFiles.h"

#include "model/Cancellation.h"
#include "providers/PathRules.h"
#include "providers/ProviderErrors.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ordel::localfiles {

namespace {

// Bounds how much is copied between two looks at the stop token.
constexpr qsizetype copyChunkSize = 8 * 1024 * 1024;

bool isJunk(const QByteArray& name) {
    // Every junk name is plain ASCII, so the stored bytes decide it exactly.
    return isJunkName(QString::fromUtf8(name));
}

void copyByReading(int source, int target, std::stop_token stop) {
    for (;;) {
        throwIfCancelled(stop);
        const QByteArray chunk = readChunk(source, 1024 * 1024);
        if (chunk.isEmpty())
            return;
        writeAll(target, chunk.constData(), chunk.size());
    }
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test, assigning an object to itself would close its own descriptor.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

void FileDescriptor::reset() {
    // release() sets fd_ to -1 before the call, so a failed close is never repeated on a number
    // that may already belong to another file.
    if (fd_ >= 0)
        ::close(release());
}

void FileDescriptor::close() {
    // Linux frees the descriptor even when close reports EINTR, so that is no failure and must not
    // be retried. Other errors can be late write errors and have to reach the caller.
    if (fd_ >= 0 && ::close(release()) != 0 && errno != EINTR)
        throw PosixError::fromErrno();
}

mode_t fileCreationMask() {
    // The mask can only be read by setting it, so the whole process has 022 for a moment. The
    // static limits this to one time; later changes of the mask go unnoticed.
    static const mode_t mask = [] {
        const mode_t current = umask(022);
        umask(current);
        return current;
    }();
    return mask;
}

std::optional<struct stat> linkStatus(const QByteArray& path) {
    struct stat status {};
    if (lstat(path.constData(), &status) != 0)
        return std::nullopt;
    return status;
}

QDateTime modificationDate(const struct stat& status) {
    // Cuts to whole milliseconds. As tv_nsec counts forward from tv_sec, this rounds down before
    // 1970 too: -1 s plus 999500000 ns gives -1 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000,
                                          Qt::UTC);
}

FileEntry entry(const QString& relativePath, qint64 size, const struct stat& status, bool isDirectory, bool isSymlink) {
    FileEntry result;
    result.relativePath = relativePath;
    result.size = size;
    result.modificationDate = modificationDate(status);
    result.isDirectory = isDirectory;
    result.isSymlink = isSymlink;
    return result;
}

int openFolderWithoutLinks(const QByteArray& path) {
    // Zeroed because the kernel refuses a mode given without a creating flag.
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long opened = syscall(SYS_openat2, AT_FDCWD, path.constData(), &how, sizeof how);
    if (opened >= 0 || errno != ENOSYS)
        return int(opened);
    // Kernels without openat2: one component at a time from the top, none of them followed.
    int folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The empty text before the leading "/" is skipped. After a failure the remaining components
    // are skipped too, which leaves errno as it was.
    for (const QByteArray& component : path.split('/')) {
        if (folder < 0 || component.isEmpty())
            continue;
        const int next = openat(folder, component.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Closing the parent may overwrite errno, so it is saved here and put back below.
        const int failure = errno;
        close(folder);
        folder = next;
        errno = failure;
    }
    return folder;
}

std::optional<QByteArray> readLinkTarget(int folder, const char* name, qsizetype sizeHint) {
    // A result that fills the buffer may have been cut (the link can change after the status
    // that sized it, and some file systems report no size), so the buffer grows until it fits.
    constexpr qsizetype largestTarget = qsizetype(1) << 20;
    // The extra byte lets an exact hint succeed at once: a 300-byte target read into 301 bytes is
    // shorter than the buffer, so it is whole. A hint of 0 starts at 256 bytes and doubles up to 1
    // MiB.
    for (qsizetype capacity = std::max<qsizetype>(sizeHint + 1, 256); capacity <= largestTarget; capacity *= 2) {
        QByteArray target(capacity, Qt::Uninitialized);
        const ssize_t length = readlinkat(folder, name, target.data(), size_t(capacity));
        if (length < 0)
            return std::nullopt;
        if (length < capacity) {
            target.truncate(qsizetype(length));
            return target;
        }
    }
    errno = ENAMETOOLONG;
    return std::nullopt;
}

// May return fewer bytes than asked before the end of the file. `size` must be above 0, or the
// empty result would look like the end.
QByteArray readChunk(int fd, qsizetype size) {
    QByteArray chunk(size, Qt::Uninitialized);
    ssize_t count;
    do {
        count = ::read(fd, chunk.data(), size_t(size));
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        throw PosixError::fromErrno();
    chunk.truncate(count);
    return chunk;
}

void writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t count = ::write(fd, data, size_t(size));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw PosixError::fromErrno();
        }
        // write may take only part of the data, so the loop goes on with the rest.
        data += count;
        size -= count;
    }
}

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    // "/a/b" gives "/a"; "/a" and a name without any slash give "/".
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

void makeDirectories(const QByteArray& path) {
    struct stat status {};
    if (stat(path.constData(), &status) == 0) {
        if (!S_ISDIR(status.st_mode))
            throw PosixError(ENOTDIR);
        return;
    }
    if (errno != ENOENT)
        throw PosixError::fromErrno();
    // The recursion climbs to the nearest existing ancestor, then the folders are made from the
    // top down.
    makeDirectories(parentOf(path));
    // EEXIST is accepted because another process may have made the folder since the check.
    if (mkdir(path.constData(), 0777) != 0 && errno != EEXIST)
        throw PosixError::fromErrno();
}

QList<QByteArray> listDirectoryNames(const QByteArray& path) {
    QList<QByteArray> names;
    DIR* folder = opendir(path.constData());
    if (!folder)
        return names;
    while (const dirent* entry = readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    closedir(folder);
    return names;
}

bool removeDirectoryIfOnlyJunk(const QByteArray& path) {
    if (rmdir(path.constData()) == 0)
        return true;
    if (errno != ENOTEMPTY && errno != EEXIST)
        throw PosixError::fromErrno();
    // A folder that cannot be listed gives no names; the last rmdir then fails and the answer is
    // false.
    const QList<QByteArray> names = listDirectoryNames(path);
    // All names are judged before any is deleted, so one foreign item keeps the junk as well. A
    // folder with a junk name also counts as foreign, since unlink cannot remove it.
    for (const QByteArray& name : names) {
        if (!isJunk(name))
            return false;
        const std::optional<struct stat> status = linkStatus(path + '/' + name);
        if (!status || !(S_ISREG(status->st_mode) || S_ISLNK(status->st_mode)))
            return false;
    }
    for (const QByteArray& name : names) {
        if (unlink((path + '/' + name).constData()) != 0)
            throw PosixError::fromErrno();
    }
    return rmdir(path.constData()) == 0;
}

void replaceItem(const QByteArray& target, const QByteArray& temporary) {
    if (rename(temporary.constData(), target.constData()) == 0)
        return;
    // These codes mean a folder may be in the way; any other failure is final.
    if (errno != EEXIST && errno != EISDIR && errno != ENOTEMPTY)
        throw PosixError::fromErrno();
    if (!removeDirectoryIfOnlyJunk(target) || rename(temporary.constData(), target.constData()) != 0)
        throw DirectoryInTheWayError();
}

void refuseDirectory(const QByteArray& path) {
    const std::optional<struct stat> status = linkStatus(path);
    // Nothing at the path, or a status that cannot be read, passes.
    if (status && S_ISDIR(status->st_mode))
        throw DirectoryInTheWayError();
}

void applyAttributes(int fd, const FileAttributes& attributes, mode_t defaultMode) {
    if (fchmod(fd, attributes.permissions.value_or(defaultMode) & 07777) != 0 && attributes.permissions)
        throw PosixError::fromErrno();
    if (!attributes.modificationDate)
        return;
    const qint64 msecs = attributes.modificationDate->toMSecsSinceEpoch();
    // For -1 ms this gives second -1, leaving 999 ms, since the nanoseconds passed to futimens
    // must not be negative.
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((999 - msecs) / 1000);  // rounded down, also before 1970
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), long(msecs - seconds * 1000) * 1000000}};
    if (futimens(fd, times) != 0)
        throw PosixError::fromErrno();
}

TemporaryFile::TemporaryFile(const QByteArray& targetPath)
    : path_(nativePath(temporaryPath(decodeFileName(targetPath)))) {
    fd_ = FileDescriptor(open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // When this throws, the destructor does not run, so a file that already had this name is left
    // alone.
    if (!fd_.isOpen())
        throw PosixError::fromErrno();
}

TemporaryFile::~TemporaryFile() {
    fd_.reset();
    if (!committed_)
        unlink(path_.constData());
}

// Call it after the last write, which would otherwise change the modification time again.
// Attributes need the open descriptor, and close must succeed before the rename, so a late write
// error leaves the old target untouched. `committed_` is set last, so a throw from any step lets
// the destructor delete the temporary file.
void TemporaryFile::commitAs(const QByteArray& target, const FileAttributes& attributes, mode_t defaultMode) {
    applyAttributes(fd_.get(), attributes, defaultMode);
    fd_.close();
    replaceItem(target, path_);
    committed_ = true;
}

void copyContent(int source, int target, std::stop_token stop) {
    for (;;) {
        throwIfCancelled(stop);
        // Null offsets make the call use and advance both descriptors' own positions.
        const ssize_t count = copy_file_range(source, nullptr, target, nullptr, copyChunkSize, 0);
        if (count == 0)
            return;
        if (count > 0)
            continue;
        if (errno == EINTR)
            continue;
        // The kernel cannot copy between these two files directly. Reading and writing carries on
        // from the current positions, so nothing already copied is repeated.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            return copyByReading(source, target, stop);
        throw PosixError::fromErrno();
    }
}

} // namespace ordel::localfiles

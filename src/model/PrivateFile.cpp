/*
 * Reads and writes whole files through POSIX calls, which give direct control over permissions,
 * flushing and exclusive creation. Internally a failure travels as an errno number, with 0 for
 * success, and the functions that take a path turn it into a FileError; only the removal of
 * leftovers ignores failures. Replacing a file goes through a temporary file in the target's own
 * folder: write, fsync, close, rename, in that order. Small owner objects close descriptors and
 * delete an unrenamed temporary file on early returns and exceptions.
 */
#include "model/PrivateFile.h"

#include "model/Texts.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ordel {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    /// Closes now, reporting the failure a deferred close would hide.
    int close() {
        // The number is forgotten even when the close fails. Otherwise the destructor would close
        // it again, and by then it may belong to another file.
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// The content is on the disk before the name points at it.
int writeDurably(int fd, const QByteArray& data) {
    if (const int failure = writeAll(fd, data))
        return failure;
    // A disk error can surface here although each write succeeded, since write may only have
    // reached the cache.
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The temporary name of a write to `target`: its own name behind a dot, then six letters or
// digits in place of the X's.
QString temporaryPattern(const QString& target) {
    // The same folder means the same file system, which rename needs. "/a/b.json" gives
    // "/a/.b.json.XXXXXX".
    return QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName()
        + QStringLiteral(".XXXXXX");
}

// The temporary file goes away unless it was renamed into place.
class TemporaryFile {
public:
    // path_ must be declared before file_: members are initialised in that order, and mkostemp
    // replaces the X's inside path_, which afterwards holds the real name.
    TemporaryFile(const QString& target, mode_t mode)
        : path_(native(temporaryPattern(target))),
          file_(::mkostemp(path_.data(), O_CLOEXEC)) {
        created_ = file_.get() >= 0;
        // mkostemp opens the file to its owner only. fchmod then sets exactly `mode`, unaffected
        // by the umask, before any content is written.
        error_ = !created_ ? errno : ::fchmod(file_.get(), mode) != 0 ? errno : 0;
    }
    ~TemporaryFile() {
        if (created_ && !renamed_)
            ::unlink(path_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // 0 on success, otherwise the errno of the first failure.
    int writeAndRename(const QByteArray& data, const QByteArray& target) {
        if (error_)
            return error_;
        if (const int failure = writeDurably(file_.get(), data))
            return failure;
        // Closing first lets a late write error stop the rename, so the old file stays in place.
        if (file_.close() != 0 || ::rename(path_.constData(), target.constData()) != 0)
            return errno;
        renamed_ = true;
        return 0;
    }

private:
    QByteArray path_;
    Descriptor file_;
    bool created_ = false;
    bool renamed_ = false;
    int error_ = 0;
};

// The file a link at `path` finally points to; `path` itself when it is no link.
QString linkTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    // The canonical path is empty when the link points to nothing. The link's direct target is
    // used then, so the write creates that file.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

} // namespace

int writeAll(int fd, const QByteArray& data) {
    qsizetype written = 0;
    while (written < data.size()) {
        // A write may take fewer bytes than asked, so each round continues behind those already
        // written.
        const ssize_t result = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return errno;
        // With bytes left, a result of 0 would repeat forever. It sets no errno, so EIO stands in.
        if (result == 0)
            return EIO;
        written += result;
    }
    return 0;
}

FileError::FileError(const QString& key, const QString& path, int errorNumber)
    : Error(localized(key, {path, QString::fromLocal8Bit(std::strerror(errorNumber))})),
      errorNumber_(errorNumber) {}

QByteArray readWholeFile(const QString& path) {
    Descriptor file(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw FileError(QStringLiteral("error.file.read %@ %@"), path, errno);
    QByteArray content;
    char buffer[65536];
    // Reading until the count is 0 needs no size beforehand, so a file that grows meanwhile is
    // read to its end.
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw FileError(QStringLiteral("error.file.read %@ %@"), path, errno);
        if (count == 0)
            return content;
        content.append(buffer, count);
    }
}

void makeFolder(const QString& path, mode_t mode) {
    if (QFileInfo(path).isDir())
        return;
    // Parents are made first, and the recursion stops at an existing folder or at the root, whose
    // parent is itself. For "/a/b/c" with only "/a" present, "/a/b" is made with 0777 less the
    // umask, then "c" with `mode`.
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path)
        makeFolder(parent, 0777);
    if (::mkdir(native(path).constData(), mode) == 0)
        return;
    // A folder made meanwhile by someone else is fine; a file in the way is not.
    const int failure = errno == EEXIST && !QFileInfo(path).isDir() ? ENOTDIR : errno;
    if (failure != EEXIST)
        throw FileError(QStringLiteral("error.folder.create %@ %@"), path, failure);
}

void writeFileAtomically(const QString& path, const QByteArray& data, mode_t mode) {
    const QString target = linkTarget(path);
    TemporaryFile temporary(target, mode);
    if (const int failure = temporary.writeAndRename(data, native(target)))
        throw FileError(QStringLiteral("error.file.write %@ %@"), path, failure);
}

void removeUnfinishedWrites(const QString& path) {
    const QFileInfo pattern(temporaryPattern(path));
    // Without the six X's, "config.json" leaves the prefix ".config.json.". The name
    // ".config.json.aB3x9Q" matches, while ".config.json.backup1" has seven characters after it
    // and stays.
    const QString prefix = pattern.fileName().chopped(6);
    auto isUnfinished = [&prefix](const QString& name) {
        return name.size() == prefix.size() + 6 && name.startsWith(prefix)
            && std::all_of(name.cbegin() + prefix.size(), name.cend(), [](QChar c) {
                   return c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
               });
    };
    const QDir folder = pattern.dir();
    // The temporary names begin with a dot, so they are listed only with QDir::Hidden.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        if (isUnfinished(name))
            ::unlink(native(folder.filePath(name)).constData());
}

void writeNewFile(const QString& path, const QByteArray& data, mode_t mode) {
    const QByteArray name = native(path);
    // O_EXCL makes the check and the creation one step, and a link at `path` counts as existing
    // too. Here the umask does reduce `mode`.
    Descriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file.get() < 0)
        throw FileError(QStringLiteral("error.file.write %@ %@"), path, errno);
    int failure = writeDurably(file.get(), data);
    // The close happens in either case, but its error is kept only when the write had none.
    if (file.close() != 0 && !failure)
        failure = errno;
    // This point is reached only if the open above created the file, so the removal cannot hit one
    // that was there before.
    if (failure) {
        ::unlink(name.constData());
        throw FileError(QStringLiteral("error.file.write %@ %@"), path, failure);
    }
}

} // namespace ordel

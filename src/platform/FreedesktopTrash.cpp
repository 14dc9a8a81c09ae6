#include "platform/FreedesktopTrash.h"

#include "platform/FileNameCodec.h"
#include "platform/VolumeQueries.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ordel {

namespace {

/// A trash folder and how its records name the original paths.
struct TrashFolder {
    QByteArray path;
    /// Records hold paths relative to this folder (a volume's top); empty: absolute paths.
    QString relativeTo;
};

QByteArray native(const QString& path) { return encodeFileName(path); }

std::optional<dev_t> deviceOf(const QString& path) {
    struct stat status {};
    if (lstat(native(path).constData(), &status) != 0)
        return std::nullopt;
    return status.st_dev;
}

bool isPrivateFolder(const QByteArray& path) {
    struct stat status {};
    return lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid();
}

/// Creates the folder 0700 when missing; an existing one must be a real folder of this user.
bool ensurePrivateFolder(const QByteArray& path) {
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path);
}

QString homeTrash() {
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    return (dataHome.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : dataHome)
        + QStringLiteral("/Trash");
}

std::optional<TrashFolder> volumeTrash(const QString& topFolder) {
    const QByteArray top = native(topFolder == u"/" ? QString() : topFolder);
    const QByteArray uid = QByteArray::number(getuid());
    // A shared ".Trash" counts only when it is a real, sticky folder.
    struct stat shared {};
    if (lstat((top + "/.Trash").constData(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)
        && ensurePrivateFolder(top + "/.Trash/" + uid))
        return TrashFolder{top + "/.Trash/" + uid, topFolder};
    if (ensurePrivateFolder(top + "/.Trash-" + uid))
        return TrashFolder{top + "/.Trash-" + uid, topFolder};
    return std::nullopt;
}

std::optional<TrashFolder> trashFor(const QString& parentFolder) {
    const QString home = homeTrash();
    const std::optional<dev_t> itemDevice = deviceOf(parentFolder);
    if (!itemDevice)
        return std::nullopt;
    if (deviceOf(nearestExistingPath(home)) == itemDevice) {
        if (!QDir().mkpath(home) || !isPrivateFolder(native(home)))
            return std::nullopt;
        return TrashFolder{native(home), QString()};
    }
    const std::optional<MountEntry> mount = mountEntryForPath(parentFolder);
    return mount ? volumeTrash(mount->mountPoint) : std::nullopt;
}

QByteArray trashInfo(const QString& originalPath) {
    return "[Trash Info]\nPath=" + native(originalPath).toPercentEncoding("/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toUtf8() + "\n";
}

/// Creates the record of `name` exclusively: false with errno set when it cannot.
bool reserveRecord(const QByteArray& infoPath, const QByteArray& record) {
    const int fd = open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = write(fd, record.constData(), size_t(record.size())) == record.size();
    if (close(fd) == 0 && written)
        return true;
    const int failure = errno != 0 ? errno : EIO;
    unlink(infoPath.constData());
    errno = failure;
    return false;
}

/// Renames without ever replacing what is at `to`: EEXIST when something is there.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // A file system without the flag: the check and the rename are two steps there.
    struct stat existing {};
    if (lstat(to.constData(), &existing) == 0)
        return EEXIST;
    return rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

/// Moves the item under the first name that is free both for its record and in "files"
/// (an item may lie there without a record); returns 0 or the errno of the failed step.
int moveUnderFreeName(const QByteArray& item, const TrashFolder& trash, const QByteArray& name, const QByteArray& record) {
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QByteArray candidate = attempt == 1 ? name : name + '.' + QByteArray::number(attempt);
        const QByteArray infoPath = trash.path + "/info/" + candidate + ".trashinfo";
        if (!reserveRecord(infoPath, record)) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        const int failure = renameNoReplace(item, trash.path + "/files/" + candidate);
        if (failure == 0)
            return 0;
        unlink(infoPath.constData());
        if (failure != EEXIST)
            return failure;
    }
    return EEXIST;
}

} // namespace

int moveToFreedesktopTrash(const QString& path) {
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    const qsizetype slash = absolute.lastIndexOf(u'/');
    const QString parent = slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
    if (!deviceOf(absolute))
        return errno;
    const std::optional<TrashFolder> trash = trashFor(parent);
    if (!trash || !ensurePrivateFolder(trash->path + "/files") || !ensurePrivateFolder(trash->path + "/info"))
        return errno != 0 ? errno : EACCES;
    const QString recorded = trash->relativeTo.isEmpty() ? absolute
                           : trash->relativeTo == u"/"   ? absolute.mid(1)
                                                         : absolute.mid(trash->relativeTo.size() + 1);
    return moveUnderFreeName(native(absolute), *trash, native(absolute.mid(slash + 1)), trashInfo(recorded));
}

} // namespace ordel

/*
 * Answers questions about the file system behind a path: its mount entry, whether it is a network
 * volume, its UUID and whether it ignores case. These go through mountEntryForPath, which climbs
 * to the nearest existing ancestor, takes its device number and matches that against the parsed
 * mount table, so a path that does not exist yet can be asked about too. The network and case
 * checks then judge the entry's type, while the UUID lookup compares device numbers. The fstab and
 * volume-root lists do not depend on that lookup. The mount table is read anew for each question.
 */
#include "platform/VolumeQueries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifndef FS_CASEFOLD_FL
// Defined here only when linux/fs.h lacks it; isCasefoldedFolder tests this bit.
#define FS_CASEFOLD_FL 0x40000000
#endif

namespace ordel {

namespace {

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

std::optional<dev_t> parseDevice(QByteArrayView text) {
    const qsizetype colon = text.indexOf(':');
    // "8:2" passes and becomes makedev(8, 2); a missing colon (-1) or an empty major number (0) is
    // rejected here.
    if (colon <= 0)
        return std::nullopt;
    bool majorOk = false, minorOk = false;
    const uint major = text.first(colon).toUInt(&majorOk);
    const uint minor = text.sliced(colon + 1).toUInt(&minorOk);
    if (!majorOk || !minorOk)
        return std::nullopt;
    return makedev(major, minor);
}

std::optional<MountEntry> parseMountInfoLine(const QByteArray& line) {
    QList<QByteArray> fields = line.split(' ');
    fields.removeAll(QByteArray());
    // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source, ...
    const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"), 6);
    // In "29 1 8:2 / /home rw - ext4 /dev/sda2 rw" the separator has index 6, so the type is field
    // 7 and the source field 8. It has to be searched for because the number of optional fields
    // varies, and a line that ends before the source is rejected.
    if (fields.size() < 6 || separator < 0 || separator + 2 >= fields.size())
        return std::nullopt;
    const std::optional<dev_t> device = parseDevice(fields.at(2));
    if (!device)
        return std::nullopt;
    return MountEntry{*device, decodeMountInfoField(fields.at(3)), decodeMountInfoField(fields.at(4)),
                      decodeMountInfoField(fields.at(separator + 1)),
                      decodeMountInfoField(fields.at(separator + 2))};
}

bool holdsPath(const QString& folder, const QString& path) {
    // The added slash keeps "/mnt/data" from holding "/mnt/database". The root needs its own case
    // because it would turn into "//", which no clean path starts with.
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

QString currentUserName() {
    const QString user = qEnvironmentVariable("USER");
    if (!user.isEmpty())
        return user;
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

std::optional<dev_t> blockDeviceOf(const QString& devicePath) {
    struct stat status {};
    if (stat(QFile::encodeName(devicePath).constData(), &status) != 0 || !S_ISBLK(status.st_mode))
        return std::nullopt;
    // stat has followed links, so a by-uuid link yields the device it points to. st_rdev is the
    // number of the device node itself; st_dev would name the file system the node lies in.
    return status.st_rdev;
}

bool isCasefoldedFolder(const QString& path) {
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // Casefolding is a flag of the single folder, not of the whole mount. Where the ioctl fails,
    // the folder counts as not casefolded.
    const bool casefolded = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL);
    close(fd);
    return casefolded;
}

} // namespace

// Turns each backslash with three octal digits into one byte: "\040" gives 0*64 + 4*8 + 0 = 32, a
// space. Decoded bytes are not looked at again, so "\134040" becomes the literal text "\040".
// UTF-8 is decoded only at the end, since an escape stands for a byte and not for a character.
QString decodeMountInfoField(QByteArrayView field) {
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1])
            && isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
            bytes.append(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            // Together with the loop's own step this passes all four characters of the escape.
            i += 3;
        } else {
            bytes.append(field[i]);
        }
    }
    return QString::fromUtf8(bytes);
}

QList<MountEntry> parseMountInfo(const QByteArray& text) {
    QList<MountEntry> entries;
    // Lines that do not parse, including the empty piece after the last newline, are left out. The
    // table's order is kept, and mountEntryForPath relies on it.
    for (const QByteArray& line : text.split('\n')) {
        if (std::optional<MountEntry> entry = parseMountInfoLine(line))
            entries.append(std::move(*entry));
    }
    return entries;
}

QStringList fstabMountPoints(const QString& fstabPath) {
    QFile table(fstabPath);
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QStringList mountPoints;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        const QList<QByteArray> fields = trimmed.simplified().split(' ');
        // The second field is the mount point; swap entries have "none" or the like there and are
        // skipped. A space inside a path is written as "\040", so it survives the split and is
        // decoded afterwards.
        if (fields.size() >= 2 && fields.at(1).startsWith('/'))
            mountPoints << decodeMountInfoField(fields.at(1));
    }
    return mountPoints;
}

QString nearestExistingPath(const QString& path) {
    QString current = path;
    struct stat status {};
    // With only "/mnt" present, "/mnt/usb/a" is cut to "/mnt/usb" and then to "/mnt". lstat makes
    // a dangling link count as existing, and a relative path with no slash left ends at "/".
    while (!current.isEmpty() && current != u"/" && lstat(QFile::encodeName(current).constData(), &status) != 0) {
        const qsizetype slash = current.lastIndexOf(u'/');
        current = slash <= 0 ? QStringLiteral("/") : current.left(slash);
    }
    return current.isEmpty() ? QStringLiteral("/") : current;
}

std::optional<MountEntry> mountEntryForPath(const QString& path, const QString& mountTable) {
    const QString existing = nearestExistingPath(path);
    struct stat status {};
    if (stat(QFile::encodeName(existing).constData(), &status) != 0)
        return std::nullopt;
    QFile table(mountTable);
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Mount points are compared with the path after its links are resolved; the spelling passed in
    // may run through a link from another mount.
    const QString realPath = QFileInfo(existing).canonicalFilePath();
    std::optional<MountEntry> sameDevice, holdingPath;
    for (MountEntry& entry : parseMountInfo(table.readAll())) {
        if (entry.device != status.st_dev)
            continue;
        // One device can be mounted in several places, so an entry whose mount point holds the
        // path is preferred, the last such entry winning. Without one, the last entry of the same
        // device is returned.
        if (holdsPath(entry.mountPoint, realPath))
            holdingPath = entry;
        // The move has to follow the copy into holdingPath, which would otherwise copy a
        // moved-from entry.
        sameDevice = std::move(entry);
    }
    return holdingPath ? holdingPath : sameDevice;
}

QString networkFileSystemName(const QString& kernelType) {
    // Mounted-from texts of the "server:path" form are split like NFS sources; the rest like
    // shares ("//host/share", or the whole text as host).
    static const QHash<QString, QString> names{
        {QStringLiteral("nfs"), QStringLiteral("nfs")},          {QStringLiteral("nfs4"), QStringLiteral("nfs")},
        {QStringLiteral("cifs"), QStringLiteral("cifs")},        {QStringLiteral("smb3"), QStringLiteral("cifs")},
        {QStringLiteral("smbfs"), QStringLiteral("smbfs")},      {QStringLiteral("davfs"), QStringLiteral("webdav")},
        {QStringLiteral("ceph"), QStringLiteral("nfs")},         {QStringLiteral("glusterfs"), QStringLiteral("nfs")},
        {QStringLiteral("lustre"), QStringLiteral("nfs")},       {QStringLiteral("9p"), QStringLiteral("macfuse")},
        {QStringLiteral("afs"), QStringLiteral("macfuse")},      {QStringLiteral("openafs"), QStringLiteral("macfuse")},
        {QStringLiteral("coda"), QStringLiteral("macfuse")},     {QStringLiteral("ncpfs"), QStringLiteral("macfuse")},
        {QStringLiteral("orangefs"), QStringLiteral("macfuse")}, {QStringLiteral("beegfs"), QStringLiteral("macfuse")},
        {QStringLiteral("gpfs"), QStringLiteral("macfuse")},
    };
    // FUSE file systems that reach their files over the network ("fuse.NAME"; "fuse.gvfsd-fuse"
    // is how a desktop session mounts SMB, SFTP and WebDAV shares).
    static const QHash<QString, QString> fuseNames{
        {QStringLiteral("sshfs"), QStringLiteral("macfuse")},       {QStringLiteral("rclone"), QStringLiteral("macfuse")},
        {QStringLiteral("gvfsd-fuse"), QStringLiteral("macfuse")},  {QStringLiteral("glusterfs"), QStringLiteral("nfs")},
        {QStringLiteral("ceph"), QStringLiteral("nfs")},            {QStringLiteral("ceph-fuse"), QStringLiteral("nfs")},
        {QStringLiteral("s3fs"), QStringLiteral("macfuse")},        {QStringLiteral("gcsfuse"), QStringLiteral("macfuse")},
        {QStringLiteral("goofys"), QStringLiteral("macfuse")},      {QStringLiteral("blobfuse"), QStringLiteral("macfuse")},
        {QStringLiteral("blobfuse2"), QStringLiteral("macfuse")},   {QStringLiteral("curlftpfs"), QStringLiteral("macfuse")},
        {QStringLiteral("davfs"), QStringLiteral("webdav")},        {QStringLiteral("smbnetfs"), QStringLiteral("macfuse")},
        {QStringLiteral("juicefs"), QStringLiteral("macfuse")},     {QStringLiteral("mfs"), QStringLiteral("macfuse")},
        {QStringLiteral("lizardfs"), QStringLiteral("macfuse")},    {QStringLiteral("seaweedfs"), QStringLiteral("macfuse")},
        {QStringLiteral("cvmfs2"), QStringLiteral("macfuse")},      {QStringLiteral("onedriver"), QStringLiteral("macfuse")},
        {QStringLiteral("httpdirfs"), QStringLiteral("macfuse")},   {QStringLiteral("afpfs"), QStringLiteral("afpfs")},
    };
    static const QString fusePrefix = QStringLiteral("fuse.");
    // "fuse.sshfs" is looked up as "sshfs" and gives "macfuse". A type in neither table, such as
    // "ext4", gives an empty string, which isNetworkVolume takes to mean not a network volume.
    if (kernelType.startsWith(fusePrefix))
        return fuseNames.value(kernelType.mid(fusePrefix.size()));
    return names.value(kernelType);
}

bool isNetworkVolume(const QString& path, const QString& mountTable) {
    const std::optional<MountEntry> entry = mountEntryForPath(path, mountTable);
    return entry && !networkFileSystemName(entry->type).isEmpty();
}

QString volumeUuidForPath(const QString& path) {
    const QString unknown = QStringLiteral("?");
    const std::optional<MountEntry> entry = mountEntryForPath(path);
    if (!entry)
        return unknown;
    // The source's own device number comes first because some file systems, Btrfs among them,
    // report a mount device that belongs to no block device node.
    const dev_t device = blockDeviceOf(entry->source).value_or(entry->device);
    const QDir byUuid(QStringLiteral("/dev/disk/by-uuid"));
    // The entries are links to device nodes, which QDir lists only with the System filter.
    for (const QString& uuid : byUuid.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        // An entry that does not lead to a block device gives an empty optional, which never
        // equals a device number.
        if (blockDeviceOf(byUuid.filePath(uuid)) == device)
            return uuid;
    }
    return unknown;
}

bool isCaseInsensitiveFileSystem(const QString& path, const QString& mountTable) {
    static const QSet<QString> caseInsensitiveTypes{
        QStringLiteral("vfat"), QStringLiteral("exfat"), QStringLiteral("ntfs"), QStringLiteral("ntfs3"),
        QStringLiteral("cifs"), QStringLiteral("smb3"),  QStringLiteral("hfsplus"),
    };
    const std::optional<MountEntry> entry = mountEntryForPath(path, mountTable);
    if (entry && caseInsensitiveTypes.contains(entry->type))
        return true;
    // Reached for other types and when no mount entry was found. For a path not created yet, its
    // nearest existing ancestor decides.
    return isCasefoldedFolder(nearestExistingPath(path));
}

QStringList volumeRoots() {
    const QString user = currentUserName();
    QStringList roots{QStringLiteral("/Volumes")};
    // Without a user name these would shrink to "/media/" and "/run/media/", the parents of all
    // users' folders.
    if (!user.isEmpty())
        roots << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    roots << QStringLiteral("/mnt");
    return roots;
}

} // namespace ordel

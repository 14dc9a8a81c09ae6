#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>

namespace ordel {

/// The live mount table of this process.
inline constexpr const char* systemMountTable = "/proc/self/mountinfo";

/// The table of the file systems the system is set up to mount.
inline constexpr const char* systemFstab = "/etc/fstab";

/// One line of a mountinfo table, escapes (such as "\040" for a blank) decoded.
struct MountEntry {
    dev_t device = 0;
    QString root;        // the folder of the mounted file system that appears at mountPoint
    QString mountPoint;
    QString type;        // the kernel's type name, such as "ext4", "cifs", "fuse.sshfs"
    QString source;      // the mounted-from text, such as "//user@nas/share" or "nas:/export"
};

/// Decodes the octal escapes ("\040", "\011", "\012", "\134") of one mountinfo field.
QString decodeMountInfoField(QByteArrayView field);

/// Every well-formed line of a mountinfo text; malformed lines are passed over.
QList<MountEntry> parseMountInfo(const QByteArray& text);

/// The mount points an fstab file lists, escapes decoded; empty when it cannot be read.
QStringList fstabMountPoints(const QString& fstabPath = QString::fromLatin1(systemFstab));

/// The mount that holds `path` (nearest existing ancestor), matched by device number; of
/// several mounts of one device, the last whose mount point holds the path's real location.
std::optional<MountEntry> mountEntryForPath(const QString& path,
                                            const QString& mountTable = QString::fromLatin1(systemMountTable));

/// Kernel type names of network file systems mapped onto the names the mount-origin rules
/// use ("nfs", "cifs", "smbfs", "webdav", "macfuse"); empty for a local file system.
QString networkFileSystemName(const QString& kernelType);

/// Whether the volume holding `path` is a network file system (false when unknown).
bool isNetworkVolume(const QString& path, const QString& mountTable = QString::fromLatin1(systemMountTable));

/// The UUID of the block device holding `path` as named in /dev/disk/by-uuid, "?" when none.
QString volumeUuidForPath(const QString& path);

/// True only where the file system ignores letter case: vfat, exfat, ntfs/ntfs3, cifs/smb3,
/// hfsplus, or a casefolded folder.
bool isCaseInsensitiveFileSystem(const QString& path,
                                 const QString& mountTable = QString::fromLatin1(systemMountTable));

/// The folders under which removable and network volumes appear, one volume per subfolder:
/// "/Volumes", "/media/$USER", "/run/media/$USER", "/mnt".
QStringList volumeRoots();

/// `path` itself when something exists there, else its nearest existing ancestor ("/" at worst).
QString nearestExistingPath(const QString& path);

} // namespace ordel

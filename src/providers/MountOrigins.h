#pragma once

#include "model/Endpoint.h"
#include "model/SyncJob.h"
#include "platform/VolumeQueries.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace ordel {

/// The file-system type names whose mounts are network shares.
const QSet<QString>& networkFileSystemTypes();

/// The two parts of a mounted-from text.
struct MountSource {
    QString server;
    QString share;
    bool operator==(const MountSource&) const = default;
};

/// Splits a mounted-from text by the rules of its file-system type ("nfs", "webdav", or the
/// "//user@host/share" form of the others).
MountSource parseMountSource(const QString& source, const QString& fileSystemType);

/// The server without its first matching service-discovery suffix ("._smb._tcp.local",
/// "._afpovertcp._tcp.local", ".local"); the rest keeps its letter case.
QString bareServerName(const QString& server);

/// "server / share", or the share alone when the bare server name is empty.
QString serverDisplayName(const MountOrigin& origin);

/// The network share holding `path` (or its nearest existing ancestor), matched through the
/// mount table by device number; none for a local volume or a relative path. The origin's
/// `path` is the argument as given.
std::optional<MountOrigin> mountOriginForPath(const QString& path,
                                              const QString& mountTable = QString::fromLatin1(systemMountTable));

/// Normalised endpoint path → the first valid origin recorded for it, over all endpoints.
using KnownMountOrigins = QHash<QString, MountOrigin>;
KnownMountOrigins knownMountOrigins(const QList<SyncJob>& jobs);

/// A copy of the job in which each local endpoint without a valid origin gets the known one
/// for its path, or else the one detected now (an invalid one is cleared when none is found).
/// Blocks on file-system calls: run it off the UI thread.
SyncJob fillMissingMountOrigins(SyncJob job, const KnownMountOrigins& known,
                                const QString& mountTable = QString::fromLatin1(systemMountTable));

/// Copies the source's valid origin into a target that has none when both name the same
/// path; false, with nothing changed, otherwise.
bool adoptMountOrigin(Endpoint& target, const Endpoint& source);

/// A short location text for narrow places (the last two components of a local path,
/// "host:path" with the host's first label for SFTP).
QString shortDisplayString(const Endpoint& endpoint);

} // namespace ordel

#pragma once

#include "model/Endpoint.h"
#include "model/SyncJob.h"
#include "platform/VolumeQueries.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

namespace ordel {

/// Whether a volume is mounted at `path`: it and its volume root are on different devices.
bool isVolumeMounted(const QString& path, const QString& volumeRoot);

/// The volume folder (such as "/media/$USER/NAME") that should hold a local side but has no
/// volume mounted; none when the side is not under a volume root or its volume is there.
/// Under "/mnt", which also holds plain folders, only a mount point the fstab lists counts.
std::optional<QString> missingVolumePath(const Endpoint& endpoint,
                                         const QString& fstabPath = QString::fromLatin1(systemFstab));

/// The localised message for a local side that is not there as recorded; none when it is
/// available or cannot be checked (SFTP and rclone sides).
std::optional<QString> checkEndpointAvailability(const Endpoint& endpoint,
                                                 const QString& mountTable = QString::fromLatin1(systemMountTable));

/// The distinct messages of all sides of the pairs, first seen first.
QStringList endpointAvailabilityErrors(const QList<FolderPair>& pairs,
                                       const QString& mountTable = QString::fromLatin1(systemMountTable));

using MountRequest = std::function<void(const QString& server, const QString& share)>;

/// Asks the sibling application for every missing share it knows (each once), then waits,
/// polling every 0.5 s, until those sides are available, `timeout` seconds have passed or
/// `stop` is requested. Returns the display names of the shares waited for, sorted.
QStringList mountMissingShares(const QList<FolderPair>& pairs, double timeout, std::stop_token stop,
                               const MountRequest& request = {},
                               const QString& mountTable = QString::fromLatin1(systemMountTable));

} // namespace ordel

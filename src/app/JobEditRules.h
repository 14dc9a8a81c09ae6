#pragma once

#include "model/SyncJob.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace ordel {

/// Threads a host runs with when the job's table has no entry for it.
inline constexpr qint64 kDefaultHostThreads = 10;

/// The host labels of both sides of every enabled pair, each once, in code-point order.
QStringList concurrencyHosts(const SyncJob& job);

/// The first SFTP side of an enabled pair whose host label is `hostLabel` (source before target).
std::optional<Endpoint> sftpEndpointForHost(const SyncJob& job, const QString& hostLabel);

/// The thread count shown for a host: its entry, or the default. Reading never writes an entry.
qint64 hostThreadCount(const SyncJob& job, const QString& hostLabel);

/// Whether a side counts as remote for the Trash note: SFTP and rclone always; local and SMB
/// sides when `isNetworkPath` says their folder is on a network volume (none: not known yet,
/// counted as local).
bool isRemoteForTrash(const Endpoint& endpoint, const std::function<std::optional<bool>(const QString&)>& isNetworkPath);

/// The Trash note is shown: the delete policy is Trash and some side of any pair is remote.
bool needsTrashNote(const SyncJob& job, const std::function<std::optional<bool>(const QString&)>& isNetworkPath);

/// The number of a pair's own patterns, empty texts left out (texts of blanks count).
int pairFilterCount(const FolderPair& pair);
/// The number of patterns of a set, empty texts left out.
int patternCount(const FilterSet& filters);

/// A new enabled pair of two empty local sides, with three fresh identifiers.
FolderPair makeNewPair();

/// The pair with its two sides exchanged whole; its id, switch and filters stay.
FolderPair swappedPair(FolderPair pair);

/// The index of the pair with that id; none when it is gone.
std::optional<qsizetype> pairIndex(const SyncJob& job, const QUuid& pairId);

} // namespace ordel

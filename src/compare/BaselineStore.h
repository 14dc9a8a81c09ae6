#pragma once

#include "compare/BaselineRecord.h"
#include "compare/FileEntry.h"
#include "model/Endpoint.h"
#include "model/Error.h"
#include "model/SyncJob.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace ordel::BaselineStore {

// The two-way memory of each folder pair: one compact JSON file per pair under
// ~/.config/ordel/state, tied to where the pair's folders really are.

/// The folder of the memory files.
QString stateFolder();
/// The memory file of a pair: the state folder, the pair's upper-case UUID, ".json".
QString baselinePath(const QUuid& pairId);

/// Where an endpoint's folder really is: "file://" + volume UUID ("?" when none) + local path;
/// "sftp://user@host:port" + path; "rclone://" + remote + "/" + path.
QString endpointIdentity(const Endpoint& endpoint);
/// Source identity, then target identity.
QStringList endpointIdentities(const FolderPair& pair);

/// The pair's memory, its dates facing the pair's current sides (source and target may have
/// been swapped since it was written); none when the file is missing or unreadable, or was
/// made for other folders (both logged, except a missing or unreadable file).
std::optional<BaselineRecords> loadBaseline(const FolderPair& pair);
/// Replaces the pair's memory atomically; the folder is 0700 and the file 0600 from the
/// start. Throws on failure, leaving an older file intact.
void saveBaseline(const BaselineRecords& records, const FolderPair& pair);
/// Removes the pair's memory file; failures (a missing file included) are ignored.
void deleteBaseline(const FolderPair& pair);

/// The memory after a two-way run of `executed`, where `applied` holds the paths whose
/// actions the sync carried out.
BaselineRecords makeBaselineRecords(const BaselineRecords& old, const ComparisonTree& executed,
                                    const PathSet& applied);

/// The error of a memory that could not be saved.
class BaselineSaveError : public Error {
public:
    using Error::Error;
};

} // namespace ordel::BaselineStore

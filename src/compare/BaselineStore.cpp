/*
 * Keeps one file per folder pair with the sizes and dates both sides had after a two-way sync, so
 * a later comparison can tell a deletion from a new item. Loading accepts a file only when its
 * endpoints match the pair's present identities, and turns the dates round if the sides were
 * swapped. After a run, the new records are computed from the old ones and the executed tree; this
 * touches no disk until they are saved. Nothing is cached between calls, so the files are the only
 * shared state.
 */
#include "compare/BaselineStore.h"

#include "compare/BaselineFile.h"

#include "model/LogService.h"
#include "model/Texts.h"
#include "platform/VolumeQueries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace ordel::BaselineStore {

namespace {

const QString kCategory = QStringLiteral("Baseline");

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

/// The records as the pair's sides stand now: a memory written before source and target were
/// swapped holds each side's date under the other side's name.
BaselineRecords recordsFacing(const QStringList& identities, const BaselineFile::Contents& memory) {
    // With both identities equal, the reversed list equals the stored one too, so without the
    // first test an unswapped memory would have its dates exchanged.
    const bool swapped = identities[0] != identities[1]
                         && memory.endpoints == QStringList{identities[1], identities[0]};
    if (!swapped)
        return memory.records;
    BaselineRecords records;
    // Only the dates change places: a record dated 10:00 at source and 12:00 at target becomes
    // 12:00 and 10:00. Size and kind belong to both sides.
    for (auto it = memory.records.values().begin(); it != memory.records.values().end(); ++it)
        records.insert(it.key(), {it->size, it->targetDate, it->sourceDate, it->isDirectory});
    return records;
}

[[noreturn]] void failSaving(const QString& path, const QString& reason) {
    throw BaselineSaveError(localized("error.baseline.save %@ %@", {path, reason}));
}

/// Creates the folder and its missing parents, each new one with permissions 0700.
void makePrivateFolder(const QString& folder) {
    QString built;
    // Rebuilt from the root, so the folder must be an absolute path: "/a/b" tries "/a", then
    // "/a/b".
    for (const QString& component : folder.split(u'/', Qt::SkipEmptyParts)) {
        built += u'/' + component;
        // A component that already exists is accepted and keeps the permissions it has.
        if (::mkdir(QFile::encodeName(built).constData(), 0700) != 0 && errno != EEXIST)
            failSaving(built, QString::fromLocal8Bit(std::strerror(errno)));
    }
}

/// Replaces `path` in one step with a file readable by its owner only from the start; on
/// failure the old file stays as it was.
void writeAtomically(const QString& path, const QStringList& endpoints, const BaselineRecords& records) {
    QSaveFile file(path);
    // The order matters: permissions are narrowed before any content is written, and only the
    // commit puts the temporary file in place of the old one. The first failing step skips the
    // rest.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !BaselineFile::write(file, endpoints, records) || !file.commit())
        failSaving(path, file.errorString());
}

BaselineRecord recordOf(const FileEntry& item, const QDateTime& sourceDate, const QDateTime& targetDate) {
    return {item.isDirectory ? 0 : item.size, sourceDate, targetDate, item.isDirectory};
}

} // namespace

QString stateFolder() {
    return QDir::homePath() + QStringLiteral("/.config/ordel/state");
}

// The name depends on the id alone, so a pair pointed at other folders still finds its old file;
// the endpoint check on loading rejects it.
QString baselinePath(const QUuid& pairId) {
    return stateFolder() + u'/' + uuidText(pairId) + QStringLiteral(".json");
}

QString endpointIdentity(const Endpoint& endpoint) {
    switch (endpoint.type) {
    case EndpointType::local:
    case EndpointType::smb: {
        // The volume is part of the identity so that another disk mounted at the same path does
        // not inherit the memory.
        const QString localPath = endpoint.localPath();
        // A folder that is not there has no volume, whatever holds its parent.
        const QString volume = QFileInfo::exists(localPath) ? volumeUuidForPath(localPath) : QStringLiteral("?");
        return QStringLiteral("file://") + volume + localPath;
    }
    case EndpointType::sftp:
        // The default port is written out, so an unset port and an explicit 22 give the same
        // identity.
        return QStringLiteral("sftp://") + endpoint.sftpUsername.value_or(QString()) + u'@'
               + endpoint.sftpHost.value_or(QString()) + u':'
               + QString::number(endpoint.sftpPort.value_or(22)) + endpoint.path;
    case EndpointType::rclone:
        return QStringLiteral("rclone://") + endpoint.rcloneRemote.value_or(QString()) + u'/' + endpoint.path;
    }
    return {};
}

QStringList endpointIdentities(const FolderPair& pair) {
    return {endpointIdentity(pair.source), endpointIdentity(pair.target)};
}

std::optional<BaselineRecords> loadBaseline(const FolderPair& pair) {
    QFile file(baselinePath(pair.id));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    const std::optional<BaselineFile::Contents> memory = BaselineFile::read(data);
    if (!memory) {
        LogService::log(QStringLiteral("Two-way memory unreadable for pair ") + uuidText(pair.id)
                            + QStringLiteral(": ignored"),
                        LogLevel::warning, kCategory);
        return std::nullopt;
    }
    const QStringList identities = endpointIdentities(pair);
    // Compared as sets, so a stored [A, B] passes for a pair that is now [B, A], while [A, C]
    // fails.
    if (QSet<QString>(memory->endpoints.begin(), memory->endpoints.end())
        != QSet<QString>(identities.begin(), identities.end())) {
        LogService::log(QStringLiteral("Two-way memory for pair ") + uuidText(pair.id)
                            + QStringLiteral(" was made with other folders: ignored"),
                        LogLevel::warning, kCategory);
        return std::nullopt;
    }
    return recordsFacing(identities, *memory);
}

void saveBaseline(const BaselineRecords& records, const FolderPair& pair) {
    makePrivateFolder(stateFolder());
    // Identities are taken at this moment: a local folder missing now is stored with "?" as its
    // volume.
    writeAtomically(baselinePath(pair.id), endpointIdentities(pair), records);
}

void deleteBaseline(const FolderPair& pair) {
    QFile::remove(baselinePath(pair.id));
}

BaselineRecords makeBaselineRecords(const BaselineRecords& old, const ComparisonTree& executed,
                                    const PathSet& applied) {
    BaselineRecords records;
    // Starting from the old records keeps them for failed or undecided paths; paths no longer in
    // the tree drop out.
    for (const ComparisonEntry& entry : executed.entries)
        if (const BaselineRecord* record = old.find(entry.relativePath()))
            records.insert(entry.relativePath(), *record);
    for (const ComparisonEntry& entry : executed.entries) {
        if (entry.isTemporarilyExcluded)
            continue;
        const QString& path = entry.relativePath();
        switch (entry.action) {
        case FileAction::copyToTarget:
        case FileAction::copyToSource: {
            // Both sides get the copied item's date.
            const auto& copied = entry.action == FileAction::copyToTarget ? entry.sourceEntry : entry.targetEntry;
            if (applied.contains(path) && copied)
                records.insert(path, recordOf(*copied, copied->modificationDate, copied->modificationDate));
            break;
        }
        case FileAction::deleteFromTarget:
        case FileAction::deleteFromSource:
            // A deletion not carried out keeps its record, so the next comparison can propose it
            // again.
            if (applied.contains(path))
                records.remove(path);
            break;
        case FileAction::identical:
            // Each side keeps its own date, since files equal by content may be dated 10:00 and
            // 12:00. An entry that only later became identical keeps its old record.
            if (entry.originalAction == FileAction::identical && entry.sourceEntry && entry.targetEntry)
                records.insert(path, recordOf(*entry.sourceEntry, entry.sourceEntry->modificationDate,
                                              entry.targetEntry->modificationDate));
            break;
        default:
            break;
        }
    }
    return records;
}

} // namespace ordel::BaselineStore

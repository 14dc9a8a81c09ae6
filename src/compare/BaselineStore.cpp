#include "compare/BaselineStore.h"

#include "model/LogService.h"
#include "model/Texts.h"
#include "platform/VolumeQueries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace ordel::BaselineStore {

namespace {

const QString kCategory = QStringLiteral("Baseline");

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

double secondsSinceEpoch(const QDateTime& date) { return date.toMSecsSinceEpoch() / 1000.0; }
QDateTime dateFromSeconds(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

// The memory is written by hand: building a QJsonObject of a million members one insertion
// at a time takes quadratic time, and the format is small and fixed.

void appendJsonString(QByteArray& out, const QString& text) {
    out += '"';
    for (const char byte : text.toUtf8()) {
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += byte;
        } else if (static_cast<unsigned char>(byte) < 0x20) {
            out += "\\u00";
            out += QByteArray::number(static_cast<unsigned char>(byte), 16).rightJustified(2, '0');
        } else {
            out += byte;
        }
    }
    out += '"';
}

void appendSeconds(QByteArray& out, const QDateTime& date) {
    out += QByteArray::number(secondsSinceEpoch(date), 'g', QLocale::FloatingPointShortest);
}

QByteArray encode(const QStringList& endpoints, const BaselineRecords& records) {
    QByteArray out = "{\"endpoints\":[";
    for (qsizetype i = 0; i < endpoints.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, endpoints[i]);
    }
    out += "],\"records\":{";
    bool first = true;
    for (auto it = records.values().begin(); it != records.values().end(); ++it, first = false) {
        if (!first)
            out += ',';
        appendJsonString(out, it.key());
        out += ":{\"size\":" + QByteArray::number(it->size) + ",\"sourceDate\":";
        appendSeconds(out, it->sourceDate);
        out += ",\"targetDate\":";
        appendSeconds(out, it->targetDate);
        out += it->isDirectory ? ",\"isDirectory\":true}" : ",\"isDirectory\":false}";
    }
    out += "}}";
    return out;
}

bool isInteger(const QJsonValue& value) {
    return value.isDouble() && std::trunc(value.toDouble()) == value.toDouble();
}

std::optional<BaselineRecord> recordFromJson(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    const QJsonValue size = object.value(QLatin1StringView("size"));
    const QJsonValue sourceDate = object.value(QLatin1StringView("sourceDate"));
    const QJsonValue targetDate = object.value(QLatin1StringView("targetDate"));
    const QJsonValue isDirectory = object.value(QLatin1StringView("isDirectory"));
    if (!value.isObject() || !isInteger(size) || !sourceDate.isDouble() || !targetDate.isDouble()
        || !isDirectory.isBool())
        return std::nullopt;
    return BaselineRecord{size.toInteger(), dateFromSeconds(sourceDate.toDouble()),
                          dateFromSeconds(targetDate.toDouble()), isDirectory.toBool()};
}

struct MemoryFile {
    QStringList endpoints;
    BaselineRecords records;
};

std::optional<MemoryFile> decode(const QByteArray& data) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    const QJsonValue endpoints = document.object().value(QStringLiteral("endpoints"));
    const QJsonValue records = document.object().value(QStringLiteral("records"));
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !endpoints.isArray()
        || !records.isObject())
        return std::nullopt;
    MemoryFile file;
    for (const QJsonValue& endpoint : endpoints.toArray()) {
        if (!endpoint.isString())
            return std::nullopt;
        file.endpoints.append(endpoint.toString());
    }
    const QJsonObject recordObjects = records.toObject();
    for (auto it = recordObjects.begin(); it != recordObjects.end(); ++it) {
        const std::optional<BaselineRecord> record = recordFromJson(it.value());
        if (!record)
            return std::nullopt;
        file.records.insert(it.key(), *record);
    }
    return file;
}

/// The records as the pair's sides stand now: a memory written before source and target were
/// swapped holds each side's date under the other side's name.
BaselineRecords recordsFacing(const QStringList& identities, const MemoryFile& memory) {
    const bool swapped = identities[0] != identities[1]
                         && memory.endpoints == QStringList{identities[1], identities[0]};
    if (!swapped)
        return memory.records;
    BaselineRecords records;
    for (auto it = memory.records.values().begin(); it != memory.records.values().end(); ++it)
        records.insert(it.key(), {it->size, it->targetDate, it->sourceDate, it->isDirectory});
    return records;
}

[[noreturn]] void failSaving(const QString& path, const QString& reason) {
    throw BaselineSaveError(localized(QStringLiteral("error.baseline.save %@ %@"), {path, reason}));
}

/// Creates the folder and its missing parents, each new one with permissions 0700.
void makePrivateFolder(const QString& folder) {
    QString built;
    for (const QString& component : folder.split(u'/', Qt::SkipEmptyParts)) {
        built += u'/' + component;
        if (::mkdir(QFile::encodeName(built).constData(), 0700) != 0 && errno != EEXIST)
            failSaving(built, QString::fromLocal8Bit(std::strerror(errno)));
    }
}

/// Replaces `path` in one step with a file readable by its owner only from the start; on
/// failure the old file stays as it was.
void writeAtomically(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(data) != data.size() || !file.commit())
        failSaving(path, file.errorString());
}

BaselineRecord recordOf(const FileEntry& item, const QDateTime& sourceDate, const QDateTime& targetDate) {
    return {item.isDirectory ? 0 : item.size, sourceDate, targetDate, item.isDirectory};
}

} // namespace

QString stateFolder() {
    return QDir::homePath() + QStringLiteral("/.config/ordel/state");
}

QString baselinePath(const QUuid& pairId) {
    return stateFolder() + u'/' + uuidText(pairId) + QStringLiteral(".json");
}

QString endpointIdentity(const Endpoint& endpoint) {
    switch (endpoint.type) {
    case EndpointType::local:
    case EndpointType::smb: {
        const QString localPath = endpoint.localPath();
        // A folder that is not there has no volume, whatever holds its parent.
        const QString volume = QFileInfo::exists(localPath) ? volumeUuidForPath(localPath) : QStringLiteral("?");
        return QStringLiteral("file://") + volume + localPath;
    }
    case EndpointType::sftp:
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
    const std::optional<MemoryFile> memory = decode(file.readAll());
    if (!memory) {
        LogService::log(QStringLiteral("Two-way memory unreadable for pair ") + uuidText(pair.id)
                            + QStringLiteral(": ignored"),
                        LogLevel::warning, kCategory);
        return std::nullopt;
    }
    const QStringList identities = endpointIdentities(pair);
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
    writeAtomically(baselinePath(pair.id), encode(endpointIdentities(pair), records));
}

void deleteBaseline(const FolderPair& pair) {
    QFile::remove(baselinePath(pair.id));
}

BaselineRecords makeBaselineRecords(const BaselineRecords& old, const ComparisonTree& executed,
                                    const PathSet& applied) {
    BaselineRecords records;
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
            const auto& copied = entry.action == FileAction::copyToTarget ? entry.sourceEntry : entry.targetEntry;
            if (applied.contains(path) && copied)
                records.insert(path, recordOf(*copied, copied->modificationDate, copied->modificationDate));
            break;
        }
        case FileAction::deleteFromTarget:
        case FileAction::deleteFromSource:
            if (applied.contains(path))
                records.remove(path);
            break;
        case FileAction::identical:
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

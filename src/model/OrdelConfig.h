#pragma once

#include "model/JsonReader.h"
#include "model/LogLevel.h"
#include "model/SyncJob.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace ordel {

/// A configured rclone remote. Its parameters live in the keychain, keyed by `id`.
struct RcloneRemote {
    QUuid id;
    /// The name used in connection strings and in `Endpoint::rcloneRemote`.
    QString name;
    /// The rclone backend name; any text (remotes taken over from rclone may have any type).
    QString type;

    bool operator==(const RcloneRemote&) const = default;
    friend size_t qHash(const RcloneRemote& remote, size_t seed = 0) {
        return qHashMulti(seed, remote.id, remote.name, remote.type);
    }

    /// The symbol shown beside the remote.
    QString iconName() const;
    static QString typeDisplayName(const QString& type);
    /// A one-line summary from the type and the keychain parameters (empty map when unreadable).
    static QString summary(const QString& type, const QMap<QString, QString>& parameters);

    static RcloneRemote fromJson(const JsonReader& json);
    QJsonObject toJson() const;
};

/// The kinds of remote the remote editor can create.
enum class RcloneRemoteKind { sftp, crypt, s3, b2, webdav };
inline constexpr std::array<RcloneRemoteKind, 5> allRcloneRemoteKinds{
    RcloneRemoteKind::sftp, RcloneRemoteKind::crypt, RcloneRemoteKind::s3, RcloneRemoteKind::b2,
    RcloneRemoteKind::webdav};
QString storedText(RcloneRemoteKind kind);
/// Exact stored values only.
std::optional<RcloneRemoteKind> rcloneRemoteKindFromString(const QString& text);

/// The application-wide settings of the Settings window. They are changed and copied as one
/// value, so a setting added here is carried by every change without further code.
struct AppSettings {
    LogLevel logLevel = LogLevel::info;
    /// Kept and written back; runs size themselves from the per-host table instead.
    qint64 defaultThreadCount = 10;
    bool soundOnCompletion = true;
    bool soundOnError = true;
    bool notifyOnSyncEnd = true;
    bool dockProgress = true;

    bool operator==(const AppSettings&) const = default;

    /// The settings' keys stand at the root of the configuration file, beside "jobs".
    static AppSettings fromJson(const JsonReader& root);
    QJsonObject toJson() const;
};

/// The root of the configuration file. Every key is optional when read; all eight are written.
struct OrdelConfig {
    QList<SyncJob> jobs;
    AppSettings settings;
    std::vector<RcloneRemote> rcloneRemotes;

    bool operator==(const OrdelConfig&) const = default;

    static OrdelConfig fromJson(const JsonReader& json);
    QJsonObject toJson() const;
};

/// Jobs as the job list and the dashboard group them.
struct JobGroup {
    /// Absent for the group of jobs without a group.
    std::optional<QString> name;
    QList<SyncJob> jobs;

    /// The group's identity: its name, or the empty text for the jobs without a group.
    QString id() const { return name.value_or(QString()); }

    /// The ungrouped jobs first (when there are any), then one group per trimmed group name
    /// in the order of first appearance; jobs keep their order.
    static QList<JobGroup> groups(const QList<SyncJob>& jobs);
    /// The name without the blanks and tabs around it (line breaks stay); none when nothing is left.
    static std::optional<QString> trimmedName(const std::optional<QString>& name);
    /// The names of the named groups, in the order of `groups`.
    static QStringList groupNames(const QList<SyncJob>& jobs);
};

} // namespace ordel

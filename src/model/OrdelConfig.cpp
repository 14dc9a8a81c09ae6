/*
 * Converts the configuration between JSON and memory, derives the display texts of remotes, and
 * sorts jobs into named groups. Reading starts at the root object, which holds the settings
 * directly beside the job and remote lists, and writing rebuilds that same flat layout. Absent
 * settings and lists get defaults, whereas a malformed record throws and ends the whole read. The
 * grouping is computed from the jobs on each call and is not stored.
 */
#include "model/OrdelConfig.h"

#include "model/JsonWriter.h"
#include "model/Texts.h"
#include "model/StoredText.h"

namespace ordel {

QString RcloneRemote::iconName() const {
    if (type == QLatin1String("crypt"))
        return QStringLiteral("lock.fill");
    if (type == QLatin1String("sftp"))
        return QStringLiteral("server.rack");
    if (type == QLatin1String("local"))
        return QStringLiteral("internaldrive");
    // Any other type lands here, "s3", "b2" and "webdav" included.
    return QStringLiteral("cloud");
}

QString RcloneRemote::typeDisplayName(const QString& type) {
    // Holds only names that are the same in every language. The localized ones are looked up on
    // each call, since this map is filled just once.
    static const QMap<QString, QString> fixedNames{
        {QStringLiteral("sftp"), QStringLiteral("SFTP")},
        {QStringLiteral("s3"), QStringLiteral("S3")},
        {QStringLiteral("b2"), QStringLiteral("Backblaze B2")},
        {QStringLiteral("drive"), QStringLiteral("Google Drive")},
        {QStringLiteral("webdav"), QStringLiteral("WebDAV")},
    };
    if (type == QLatin1String("crypt"))
        return localized("rclone.type.crypt");
    if (type == QLatin1String("local"))
        return localized("endpoint.local");
    // A type without an entry is shown as its own raw text.
    return fixedNames.value(type, type);
}

namespace {

QString sftpSummary(const QMap<QString, QString>& parameters) {
    if (parameters.isEmpty())
        return QStringLiteral("?");
    const QString host = parameters.value(QStringLiteral("host"), QStringLiteral("?"));
    const auto user = parameters.constFind(QStringLiteral("user"));
    // Only an absent user drops the "@" part. User "backup" with host "nas" gives "backup@nas",
    // and without a host "backup@?".
    return user == parameters.constEnd() ? host : *user + QLatin1Char('@') + host;
}

QString cryptSummary(const QMap<QString, QString>& parameters) {
    const QString remote = parameters.value(QStringLiteral("remote"));
    const qsizetype colon = remote.indexOf(QLatin1Char(':'));
    // Takes the remote's name before the first colon: "nas:archive" gives "nas". With no colon, or
    // with one at the very start, there is no name and "?" stands in.
    const QString name = colon > 0 ? remote.left(colon) : QStringLiteral("?");
    return localized("rclone.summary.crypt %@", {name});
}

QString s3Summary(const QMap<QString, QString>& parameters) {
    // The endpoint wins over the region whenever its key exists, even if its value is empty.
    const QString second = parameters.contains(QStringLiteral("endpoint")) ? QStringLiteral("endpoint")
                                                                           : QStringLiteral("region");
    QStringList parts{parameters.value(QStringLiteral("provider")), parameters.value(second)};
    // Drops missing and empty parts alike, so no separator is left dangling when only one part is
    // known.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace

QString RcloneRemote::summary(const QString& type, const QMap<QString, QString>& parameters) {
    if (type == QLatin1String("sftp"))
        return sftpSummary(parameters);
    if (type == QLatin1String("crypt"))
        return cryptSummary(parameters);
    if (type == QLatin1String("s3"))
        return s3Summary(parameters);
    if (type == QLatin1String("b2"))
        return parameters.value(QStringLiteral("account"));
    if (type == QLatin1String("webdav"))
        return parameters.value(QStringLiteral("url"));
    // Other types, such as "drive" and "local", have no summary.
    return {};
}

// All three fields are required. The type is kept as free text and not checked against
// `RcloneRemoteKind`, so a remote of another type still loads.
RcloneRemote RcloneRemote::fromJson(const JsonReader& json) {
    return RcloneRemote{json.uuid(QStringLiteral("id")), json.string(QStringLiteral("name")),
                        json.string(QStringLiteral("type"))};
}

QJsonObject RcloneRemote::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("type"), type},
    };
}

// These are the same type texts that `summary` tests for, so the two must change together.
QString storedText(RcloneRemoteKind kind) {
    switch (kind) {
    case RcloneRemoteKind::sftp: return QStringLiteral("sftp");
    case RcloneRemoteKind::crypt: return QStringLiteral("crypt");
    case RcloneRemoteKind::s3: return QStringLiteral("s3");
    case RcloneRemoteKind::b2: return QStringLiteral("b2");
    case RcloneRemoteKind::webdav: return QStringLiteral("webdav");
    }
    return {};
}

std::optional<RcloneRemoteKind> rcloneRemoteKindFromString(const QString& text) {
    return caseWithStoredText(allRcloneRemoteKinds, text);
}

AppSettings AppSettings::fromJson(const JsonReader& root) {
    // A default-constructed object supplies the fallbacks, which keeps the default values in one
    // place. They cover absent and null keys only; a value of the wrong type still throws. The
    // designated initializers must follow the order in which the fields are declared.
    const AppSettings defaults;
    return AppSettings{
        .logLevel = root.optionalEnumeration(QStringLiteral("logLevel"), &logLevelFromString).value_or(defaults.logLevel),
        .defaultThreadCount =
            root.optionalInteger(QStringLiteral("defaultThreadCount")).value_or(defaults.defaultThreadCount),
        .soundOnCompletion =
            root.optionalBoolean(QStringLiteral("soundOnCompletion")).value_or(defaults.soundOnCompletion),
        .soundOnError = root.optionalBoolean(QStringLiteral("soundOnError")).value_or(defaults.soundOnError),
        .notifyOnSyncEnd = root.optionalBoolean(QStringLiteral("notifyOnSyncEnd")).value_or(defaults.notifyOnSyncEnd),
        .dockProgress = root.optionalBoolean(QStringLiteral("dockProgress")).value_or(defaults.dockProgress),
    };
}

QJsonObject AppSettings::toJson() const {
    return QJsonObject{
        {QStringLiteral("logLevel"), storedText(logLevel)},
        {QStringLiteral("defaultThreadCount"), defaultThreadCount},
        {QStringLiteral("soundOnCompletion"), soundOnCompletion},
        {QStringLiteral("soundOnError"), soundOnError},
        {QStringLiteral("notifyOnSyncEnd"), notifyOnSyncEnd},
        {QStringLiteral("dockProgress"), dockProgress},
    };
}

OrdelConfig OrdelConfig::fromJson(const JsonReader& json) {
    // `false` makes the list optional, so a file without "jobs" gives an empty one. The reader
    // returns a vector, hence the copy into a QList below.
    const std::vector<SyncJob> jobs = json.objects<SyncJob>(QStringLiteral("jobs"), false, &SyncJob::fromJson);
    return OrdelConfig{
        .jobs = QList<SyncJob>(jobs.begin(), jobs.end()),
        .settings = AppSettings::fromJson(json),
        .rcloneRemotes = json.objects<RcloneRemote>(QStringLiteral("rcloneRemotes"), false, &RcloneRemote::fromJson),
    };
}

QJsonObject OrdelConfig::toJson() const {
    // Starts from the settings object because settings share the root. No setting may be called
    // "jobs" or "rcloneRemotes", as the inserts below would replace it.
    QJsonObject root = settings.toJson();
    root.insert(QStringLiteral("jobs"), jsonArrayOf(jobs));
    root.insert(QStringLiteral("rcloneRemotes"), jsonArrayOf(rcloneRemotes));
    return root;
}

// Blanks and tabs around a group name do not make another group; line breaks do.
std::optional<QString> JobGroup::trimmedName(const std::optional<QString>& name) {
    if (!name)
        return std::nullopt;
    const QString& text = *name;
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    // A name made only of blanks counts as no group, the same as an absent one.
    if (begin == end)
        return std::nullopt;
    // Inner blanks stay. For " Home PC" followed by a tab, begin is 1 and end is 8, which leaves
    // the 7 characters "Home PC".
    return text.sliced(begin, end - begin);
}

// Groups appear in the order of their first job, and jobs keep their order within each group. Jobs
// with groups "Work", none, "Home" and "Work " give three groups: the unnamed one, "Work" with two
// jobs, and "Home". Names are compared after trimming, and letter case matters.
QList<JobGroup> JobGroup::groups(const QList<SyncJob>& jobs) {
    JobGroup ungrouped;
    QList<JobGroup> named;
    for (const SyncJob& job : jobs) {
        const std::optional<QString> key = trimmedName(job.group);
        if (!key) {
            ungrouped.jobs.append(job);
            continue;
        }
        auto group = std::find_if(named.begin(), named.end(), [&](const JobGroup& g) { return g.name == key; });
        // Inserting may reallocate the list and invalidate iterators, so `group` is taken from the
        // result.
        if (group == named.end())
            group = named.insert(named.end(), JobGroup{key, {}});
        group->jobs.append(job);
    }
    // The unnamed group comes first, and only if it has jobs.
    if (!ungrouped.jobs.isEmpty())
        named.prepend(ungrouped);
    return named;
}

// Built on `groups`, so the names are trimmed, distinct and in the same order as the groups
// themselves.
QStringList JobGroup::groupNames(const QList<SyncJob>& jobs) {
    QStringList names;
    for (const JobGroup& group : groups(jobs))
        if (group.name)
            names.append(*group.name);
    return names;
}

} // namespace ordel

/*
 * Links the app to a sibling program that mounts network shares: it looks up which of that
 * program's shares holds a given path, and asks it to mount one. Lookups parse the sibling's JSON
 * file from the outside in, document, servers, shares, and one malformed entry at any depth makes
 * the whole file count as unreadable. No state is kept between calls, so an edit to the file shows
 * at the next lookup. Mount requests go the other way, as a URL handed to the desktop.
 */
#include "providers/TolvarenShares.h"

#include "model/PathText.h"
#include "platform/OpenUrl.h"
#include "providers/MountOrigins.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace ordel::TolvarenShares {

namespace {

/// The string under `key`, or none when it is missing or not a string.
std::optional<QString> stringAt(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<Config::Share> readShare(const QJsonValue& value) {
    const std::optional<QString> name = stringAt(value.toObject(), QStringLiteral("name"));
    const std::optional<QString> mountPoint = stringAt(value.toObject(), QStringLiteral("mountPoint"));
    // `toObject()` turns a value of another kind into an empty object, so the two lookups above
    // cannot fail on it and the checks can wait until here.
    if (!value.isObject() || !name || !mountPoint)
        return std::nullopt;
    return Config::Share{*name, *mountPoint};
}

std::optional<Config::Server> readServer(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    const std::optional<QString> name = stringAt(object, QStringLiteral("name"));
    const std::optional<QString> hostname = stringAt(object, QStringLiteral("hostname"));
    // An empty "shares" array is accepted and gives a server without shares; a missing one is not.
    if (!value.isObject() || !name || !hostname || !object.value(QStringLiteral("shares")).isArray())
        return std::nullopt;
    Config::Server server{*name, *hostname, {}};
    for (const QJsonValue& shareValue : object.value(QStringLiteral("shares")).toArray()) {
        const std::optional<Config::Share> share = readShare(shareValue);
        // A bad share drops its server, and `readConfig` then drops the whole configuration, so
        // callers do not work with a partial list.
        if (!share)
            return std::nullopt;
        server.shares.append(*share);
    }
    return server;
}

bool sameServer(const QString& a, const QString& b) { return bareServerName(a).toLower() == bareServerName(b).toLower(); }

} // namespace

std::optional<Config> readConfig() {
    QFile file(QDir::homePath() + QStringLiteral("/.config/tolvaren/config.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonValue servers = document.object().value(QStringLiteral("servers"));
    // Text that is not JSON parses to a null document, which `isObject()` turns away here together
    // with a missing "servers" list.
    if (!document.isObject() || !servers.isArray())
        return std::nullopt;
    Config config;
    for (const QJsonValue& serverValue : servers.toArray()) {
        const std::optional<Config::Server> server = readServer(serverValue);
        if (!server)
            return std::nullopt;
        config.servers.append(*server);
    }
    return config;
}

std::optional<std::pair<QString, QString>> originOfMount(const QString& server, const QString& share,
                                                         const QString& path) {
    const std::optional<Config> config = readConfig();
    if (!config)
        return std::nullopt;
    const QString normalized = normalizedPath(path);
    for (const Config::Server& entry : config->servers) {
        // The recorded origin may hold either the server's display name or its host name, so a
        // match on one of them is enough.
        const bool serverMatches = sameServer(entry.hostname, server) || sameServer(entry.name, server);
        for (const Config::Share& candidate : entry.shares) {
            if (!serverMatches || candidate.name.compare(share, Qt::CaseInsensitive) != 0)
                continue;
            // Mount point "/mnt/nas" and share "Media" give "/mnt/nas/Media". Both paths pass
            // through `normalizedPath`, so they are compared in the same form.
            const QString folder = normalizedPath(candidate.mountPoint + u'/' + candidate.name);
            // The added slash keeps siblings apart: "/mnt/nas/Media/a" lies in the share,
            // "/mnt/nas/Media2" does not. The names returned are the configuration's own spelling,
            // not the caller's.
            if (normalized == folder || normalized.startsWith(folder + u'/'))
                return std::pair(entry.name, candidate.name);
        }
    }
    return std::nullopt;
}

void requestMount(const QString& server, const QString& share) {
    QUrl url;
    url.setScheme(QStringLiteral("tolvaren"));
    url.setHost(QStringLiteral("mount"));
    QUrlQuery query;
    // Values are encoded fully, so a "&", "=" or "+" inside them cannot change the query.
    query.addQueryItem(QStringLiteral("server"), QString::fromUtf8(QUrl::toPercentEncoding(server)));
    // A share called "A&B" travels as "A%26B" and so stays one value.
    query.addQueryItem(QStringLiteral("share"), QString::fromUtf8(QUrl::toPercentEncoding(share)));
    url.setQuery(query);
    if (url.isValid())
        openUrlInBackground(url);
}

} // namespace ordel::TolvarenShares

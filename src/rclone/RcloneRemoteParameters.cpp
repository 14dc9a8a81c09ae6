/*
 * Keeps the parameters of each remote in a keychain item of its own and supplies them when a
 * connection string is resolved. Saving and loading build the same query from the remote's id, so
 * a renamed remote still finds its parameters.
 */
#include "rclone/RcloneRemoteParameters.h"

#include "model/Texts.h"
#include "rclone/RcloneError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ordel {

namespace {

RcloneError undecodable(const RcloneRemote& remote) {
    return RcloneError(localized("rclone.remote.undecodable %@", {remote.name}), 500);
}

} // namespace

// The id's spelling, upper case without braces, is part of the key: changing it would leave stored
// items unfound, and loading would then return empty parameters without an error.
KeychainQuery remoteKeychainQuery(const RcloneRemote& remote) {
    return KeychainQuery::genericPassword(QString::fromLatin1(kRcloneKeychainService),
                                          remote.id.toString(QUuid::WithoutBraces).toUpper());
}

void saveRemoteParameters(const RcloneParameters& parameters, const RcloneRemote& remote) {
    QJsonObject object;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        object.insert(it.key(), it.value());
    saveKeychainItem(remoteKeychainQuery(remote), QJsonDocument(object).toJson(QJsonDocument::Compact),
                     QStringLiteral("Ordel rclone: ") + remote.name);
}

RcloneParameters loadRemoteParameters(const RcloneRemote& remote) {
    const std::optional<QByteArray> data = readKeychainItem(remoteKeychainQuery(remote));
    if (!data)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject())
        throw undecodable(remote);
    RcloneParameters parameters;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value that is not text rejects the whole set, so no remote is used with a parameter
        // missing.
        if (!it.value().isString())
            throw undecodable(remote);
        parameters.insert(it.key(), it.value().toString());
    }
    return parameters;
}

QString resolveRemote(const QString& name, const QString& path, const std::vector<RcloneRemote>& remotes,
                      const QSet<QString>& visited) {
    // The loader is passed on as a function, so wrapped remotes are read from the keychain too,
    // each when the recursion reaches it.
    return resolveRemoteUsing(name, path, remotes, loadRemoteParameters, visited);
}

} // namespace ordel

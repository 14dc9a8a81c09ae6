/*
 * Converts endpoints to and from the JSON of the stored configuration, and derives the paths and
 * texts other code uses for them. Reading goes through JsonReader, which throws DecodingError, so
 * a bad member ends the whole read and no partly filled endpoint comes out. The nested login and
 * mount origin are read from child readers, which keeps the full key path in their errors. The
 * texts from storedText are both the stored form of a type and part of its translation key.
 */
#include "model/Endpoint.h"

#include "model/JsonWriter.h"
#include "model/PathText.h"
#include "model/Texts.h"
#include "model/StoredText.h"

namespace ordel {

QString storedText(EndpointType type) {
    switch (type) {
    case EndpointType::local: return QStringLiteral("local");
    case EndpointType::smb: return QStringLiteral("smb");
    case EndpointType::sftp: return QStringLiteral("sftp");
    case EndpointType::rclone: return QStringLiteral("rclone");
    }
    // Reached only by a value outside the enumerators; with no default case, the compiler can warn
    // when a new type is not handled above.
    return {};
}

std::optional<EndpointType> endpointTypeFromString(const QString& text) {
    return caseWithStoredText(allEndpointTypes, text);
}

QString displayName(EndpointType type) {
    return localized("endpoint." + storedText(type));
}

namespace {

// Read and written through the same constants: a changed spelling makes logins that are already
// stored fail with a count of zero.
const QString kAgent = QStringLiteral("agent");
const QString kKeychain = QStringLiteral("keychain");
const QString kKeyFile = QStringLiteral("keyFile");

} // namespace

SFTPAuth SFTPAuth::fromJson(const JsonReader& json) {
    const std::array<QString, 3> cases{kAgent, kKeychain, kKeyFile};
    std::optional<QString> found;
    int count = 0;
    // Unknown keys are ignored, but two known ones are refused: {"agent":{},"keychain":{}} counts
    // 2 and throws. A key holding null counts too, and then fails below as no object.
    for (const QString& key : cases)
        if (json.object().contains(key)) {
            found = key;
            ++count;
        }
    if (count != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch, json.codingPath(),
                            QStringLiteral("Invalid number of keys found, expected one."));
    // Built before the case is chosen, so `agent` and `keychain` must hold an object as well:
    // {"agent":true} is a type mismatch at the path ending in ".agent".
    const JsonReader payload(JsonReader::objectValue(json.object().value(*found), json.pathOf(*found)),
                             json.pathOf(*found));
    if (*found == kAgent)
        return agent();
    if (*found == kKeychain)
        return keychain();
    return keyFile(payload.string(QStringLiteral("path")));
}

QJsonObject SFTPAuth::toJson() const {
    switch (method) {
    case Method::agent: return QJsonObject{{kAgent, QJsonObject()}};
    case Method::keychain: return QJsonObject{{kKeychain, QJsonObject()}};
    case Method::keyFile: break;
    }
    // A path left over under another method is not written, just as equality and hashing ignore
    // it.
    return QJsonObject{{kKeyFile, QJsonObject{{QStringLiteral("path"), path}}}};
}

MountOrigin MountOrigin::fromJson(const JsonReader& json) {
    // An origin stored without a path still loads, with an empty one, which validMountOrigin then
    // turns down.
    return MountOrigin{json.string(QStringLiteral("server")), json.string(QStringLiteral("share")),
                       json.optionalString(QStringLiteral("path")).value_or(QString())};
}

QJsonObject MountOrigin::toJson() const {
    return QJsonObject{
        {QStringLiteral("server"), server},
        {QStringLiteral("share"), share},
        {QStringLiteral("path"), path},
    };
}

QString Endpoint::localPath() const {
    switch (type) {
    case EndpointType::local: return expandingTildeInPath(path);
    case EndpointType::smb:
        // The tilde is expanded in the mount point only and `path` is appended as it stands:
        // "~/mnt" and "docs" give mnt/docs below the home folder.
        return expandingTildeInPath(smbMountPoint.value_or(QString())) + QLatin1Char('/') + path;
    case EndpointType::sftp:
    case EndpointType::rclone: break;
    }
    return path;
}

QString Endpoint::displayString() const {
    const QString unknown = QStringLiteral("?");
    switch (type) {
    case EndpointType::local: return path;
    case EndpointType::smb:
        return QStringLiteral("smb://") + smbServer.value_or(unknown) + QLatin1Char('/') + smbShare.value_or(unknown)
               + QLatin1Char('/') + path;
    case EndpointType::sftp: {
        const QString user = sftpUsername.value_or(QString());
        return QStringLiteral("sftp://") + (user.isEmpty() ? QString() : user + QLatin1Char('@'))
               + sftpHost.value_or(unknown) + QLatin1Char(':') + QString::number(effectiveSftpPort()) + path;
    }
    case EndpointType::rclone: break;
    }
    return rcloneRemote.value_or(unknown) + QLatin1Char(':') + path;
}

QString Endpoint::hostLabel() const {
    switch (type) {
    case EndpointType::local: return QStringLiteral("local");
    case EndpointType::smb: return smbServer.value_or(QStringLiteral("smb"));
    case EndpointType::sftp:
        // The effective port is used, so a side with no stored port and one storing 22 share the
        // same key.
        return sftpHost.value_or(QStringLiteral("sftp")) + QLatin1Char(':') + QString::number(effectiveSftpPort());
    case EndpointType::rclone: break;
    }
    return QStringLiteral("rclone:") + rcloneRemote.value_or(QString());
}

std::optional<MountOrigin> Endpoint::validMountOrigin() const {
    if (!mountOrigin || mountOrigin->path.isEmpty())
        return std::nullopt;
    // Once `path` is changed to another folder, the recorded origin no longer describes it and is
    // withheld; the member itself stays and is still saved.
    if (normalizedPath(mountOrigin->path) != normalizedPath(path))
        return std::nullopt;
    return mountOrigin;
}

Endpoint Endpoint::fromJson(const JsonReader& json) {
    // Members are read whatever the type is, so an SFTP side keeps its SMB values through a load
    // and a save.
    Endpoint endpoint;
    endpoint.id = json.uuid(QStringLiteral("id"));
    endpoint.type = json.enumeration(QStringLiteral("type"), &endpointTypeFromString);
    endpoint.path = json.string(QStringLiteral("path"));
    endpoint.smbServer = json.optionalString(QStringLiteral("smbServer"));
    endpoint.smbShare = json.optionalString(QStringLiteral("smbShare"));
    endpoint.smbMountPoint = json.optionalString(QStringLiteral("smbMountPoint"));
    endpoint.smbUsername = json.optionalString(QStringLiteral("smbUsername"));
    endpoint.smbGuest = json.boolean(QStringLiteral("smbGuest"));
    endpoint.sftpHost = json.optionalString(QStringLiteral("sftpHost"));
    endpoint.sftpPort = json.optionalInteger(QStringLiteral("sftpPort"));
    endpoint.sftpUsername = json.optionalString(QStringLiteral("sftpUsername"));
    if (const std::optional<JsonReader> auth = json.optionalChild(QStringLiteral("sftpAuthMethod")))
        endpoint.sftpAuthMethod = SFTPAuth::fromJson(*auth);
    endpoint.rcloneRemote = json.optionalString(QStringLiteral("rcloneRemote"));
    if (const std::optional<JsonReader> origin = json.optionalChild(QStringLiteral("mountOrigin")))
        endpoint.mountOrigin = MountOrigin::fromJson(*origin);
    return endpoint;
}

QJsonObject Endpoint::toJson() const {
    // These are written unconditionally: `id`, `path` and `smbGuest` are required on reading, and
    // a file without one of them would not load again.
    QJsonObject object{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("type"), storedText(type)},
        {QStringLiteral("path"), path},
        {QStringLiteral("smbGuest"), smbGuest},
    };
    insertIfPresent(object, QStringLiteral("smbServer"), smbServer);
    insertIfPresent(object, QStringLiteral("smbShare"), smbShare);
    insertIfPresent(object, QStringLiteral("smbMountPoint"), smbMountPoint);
    insertIfPresent(object, QStringLiteral("smbUsername"), smbUsername);
    insertIfPresent(object, QStringLiteral("sftpHost"), sftpHost);
    insertIfPresent(object, QStringLiteral("sftpPort"), sftpPort);
    insertIfPresent(object, QStringLiteral("sftpUsername"), sftpUsername);
    // An unset login gets no key at all, which optionalChild reads back as unset.
    if (sftpAuthMethod)
        object.insert(QStringLiteral("sftpAuthMethod"), sftpAuthMethod->toJson());
    insertIfPresent(object, QStringLiteral("rcloneRemote"), rcloneRemote);
    if (mountOrigin)
        object.insert(QStringLiteral("mountOrigin"), mountOrigin->toJson());
    return object;
}

} // namespace ordel

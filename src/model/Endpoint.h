#pragma once

#include "model/JsonReader.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace ordel {

/// The kind of side of a folder pair; stored as the case name.
enum class EndpointType { local, smb, sftp, rclone };
inline constexpr std::array<EndpointType, 4> allEndpointTypes{EndpointType::local, EndpointType::smb,
                                                              EndpointType::sftp, EndpointType::rclone};
QString storedText(EndpointType type);
std::optional<EndpointType> endpointTypeFromString(const QString& text);
QString displayName(EndpointType type);
inline size_t qHash(EndpointType type, size_t seed = 0) { return ::qHash(int(type), seed); }

/// How an SFTP side logs in: the SSH agent, a keychain password, or a key file at `path`.
struct SFTPAuth {
    enum class Method { agent, keychain, keyFile };

    Method method = Method::agent;
    /// The private-key file; used by `keyFile` only.
    QString path;

    static SFTPAuth agent() { return {Method::agent, {}}; }
    static SFTPAuth keychain() { return {Method::keychain, {}}; }
    static SFTPAuth keyFile(QString path) { return {Method::keyFile, std::move(path)}; }

    friend bool operator==(const SFTPAuth& a, const SFTPAuth& b) {
        return a.method == b.method && (a.method != Method::keyFile || a.path == b.path);
    }
    friend size_t qHash(const SFTPAuth& auth, size_t seed = 0) {
        return auth.method == Method::keyFile ? qHashMulti(seed, int(auth.method), auth.path)
                                              : qHashMulti(seed, int(auth.method));
    }

    /// An object with exactly one of the keys `agent`, `keychain`, `keyFile`.
    static SFTPAuth fromJson(const JsonReader& json);
    QJsonObject toJson() const;
};

/// The network share a local folder was found on, recorded for the endpoint path `path`.
struct MountOrigin {
    QString server;
    QString share;
    QString path;

    bool operator==(const MountOrigin&) const = default;
    friend size_t qHash(const MountOrigin& origin, size_t seed = 0) {
        return qHashMulti(seed, origin.server, origin.share, origin.path);
    }

    static MountOrigin fromJson(const JsonReader& json);
    QJsonObject toJson() const;
};

/// One side of a folder pair. Fields that do not belong to the type are kept unchanged.
struct Endpoint {
    QUuid id;
    EndpointType type = EndpointType::local;
    QString path;
    std::optional<QString> smbServer;
    std::optional<QString> smbShare;
    std::optional<QString> smbMountPoint;
    std::optional<QString> smbUsername;
    bool smbGuest = false;
    std::optional<QString> sftpHost;
    std::optional<qint64> sftpPort;
    std::optional<QString> sftpUsername;
    std::optional<SFTPAuth> sftpAuthMethod;
    std::optional<QString> rcloneRemote;
    std::optional<MountOrigin> mountOrigin;

    /// Texts compare exactly (letter case and spelling).
    bool operator==(const Endpoint&) const = default;

    /// The file-system path of a local or SMB side (tilde expanded); `path` for the others.
    QString localPath() const;
    /// The location as shown to the user ("sftp://user@host:22/data").
    QString displayString() const;
    /// The key of per-host thread counts ("local", the SMB server, "host:port", "rclone:name").
    QString hostLabel() const;
    /// `mountOrigin` when it was recorded for this very path, after normalising both.
    std::optional<MountOrigin> validMountOrigin() const;
    /// 22 when no port is stored.
    qint64 effectiveSftpPort() const { return sftpPort.value_or(22); }

    static Endpoint fromJson(const JsonReader& json);
    QJsonObject toJson() const;
};

} // namespace ordel

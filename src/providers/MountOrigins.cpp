/*
 * Works out which network share a folder lives on and records it on the endpoints of sync jobs. A
 * path is matched to its mount, the mount's type must be a network type, and the mounted-from text
 * is then split by the rules of that type. For whole jobs, knownMountOrigins gathers the valid
 * origins first and fillMissingMountOrigins prefers them to a fresh detection. Both key their
 * lookups by normalizedPath, so the two must keep normalising alike. The display functions shorten
 * servers and endpoints for the user.
 */
#include "providers/MountOrigins.h"

#include "model/PathText.h"

#include <QStringDecoder>
#include <QUrl>

namespace ordel {

namespace {

/// Percent-escapes decoded; none when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> percentDecoded(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Checked by hand because fromPercentEncoding reports no error for a malformed escape. In
    // "100%" the sign is at index 3 of 4 bytes, so no two digits can follow and the result is
    // none.
    for (qsizetype i = bytes.indexOf('%'); i >= 0; i = bytes.indexOf('%', i + 1)) {
        if (i + 2 >= bytes.size() || !isxdigit(uchar(bytes[i + 1])) || !isxdigit(uchar(bytes[i + 2])))
            return std::nullopt;
    }
    // Escapes can be well formed and still not be UTF-8, as in "%FF". The conversion to QString
    // runs the decoder, so hasError must be asked after it.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(QByteArray::fromPercentEncoding(bytes));
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// A name that merely contains a percent sign, such as "100%", is kept whole instead of being lost.
QString decodedOrAsIs(const QString& text) { return percentDecoded(text).value_or(text); }

MountSource parseNfsSource(const QString& source) {
    // Only the first colon separates, so "nas:/vol/a:b" gives "nas" and "/vol/a:b". Without one,
    // the server stays empty and the whole text becomes the share.
    const qsizetype colon = source.indexOf(u':');
    if (colon < 0)
        return {QString(), source};
    return {source.left(colon), source.mid(colon + 1)};
}

MountSource parseWebdavSource(const QString& source) {
    const QUrl url(source, QUrl::StrictMode);
    if (!url.isValid())
        return {QString(), source};
    // The host comes without user name or port, while the share keeps the path's leading slash.
    return {url.host(), url.path(QUrl::FullyDecoded)};
}

MountSource parseShareSource(const QString& source) {
    const QString rest = source.startsWith(QStringLiteral("//")) ? source.mid(2) : source;
    const qsizetype slash = rest.indexOf(u'/');
    QString host = slash < 0 ? rest : rest.left(slash);
    const QString share = slash < 0 ? QString() : rest.mid(slash + 1);
    // The last "@" counts, since a user name may contain one itself. Looking only in the part
    // before the slash leaves an "@" in the share alone.
    if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0)
        host = host.mid(at + 1);  // a user name (and domain) before the host is dropped
    // Decoding comes after splitting, so an escaped "/" or "@" cannot act as a separator:
    // "//anna@nas/My%20Files" gives "nas" and "My Files".
    return {decodedOrAsIs(host), decodedOrAsIs(share)};
}

bool hasValidOrigin(const Endpoint& endpoint) { return endpoint.validMountOrigin().has_value(); }

} // namespace

const QSet<QString>& networkFileSystemTypes() {
    static const QSet<QString> types{
        QStringLiteral("smbfs"), QStringLiteral("nfs"),     QStringLiteral("afpfs"),   QStringLiteral("webdav"),
        QStringLiteral("cifs"),  QStringLiteral("macfuse"), QStringLiteral("osxfuse"),
    };
    return types;
}

MountSource parseMountSource(const QString& source, const QString& fileSystemType) {
    if (fileSystemType == u"nfs")
        return parseNfsSource(source);
    if (fileSystemType == u"webdav")
        return parseWebdavSource(source);
    return parseShareSource(source);
}

QString bareServerName(const QString& server) {
    // The longer suffixes must come before ".local", which they also end in. Otherwise
    // "NAS._smb._tcp.local" would become "NAS._smb._tcp" instead of "NAS".
    static const QStringList suffixes{QStringLiteral("._smb._tcp.local"), QStringLiteral("._afpovertcp._tcp.local"),
                                      QStringLiteral(".local")};
    const QString lowered = server.toLower();
    for (const QString& suffix : suffixes) {
        if (lowered.endsWith(suffix))
            return server.left(server.size() - suffix.size());
    }
    return server;
}

QString serverDisplayName(const MountOrigin& origin) {
    const QString host = bareServerName(origin.server);
    return host.isEmpty() ? origin.share : host + QStringLiteral(" / ") + origin.share;
}

std::optional<MountOrigin> mountOriginForPath(const QString& path, const QString& mountTable) {
    const QString expanded = expandingTildeInPath(path);
    if (!expanded.startsWith(u'/'))
        return std::nullopt;
    const std::optional<MountEntry> mount = mountEntryForPath(expanded, mountTable);
    if (!mount)
        return std::nullopt;
    // This one name decides both whether the mount counts as a network share and which parser
    // reads its source.
    const QString type = networkFileSystemName(mount->type);
    if (!networkFileSystemTypes().contains(type))
        return std::nullopt;
    const MountSource source = parseMountSource(mount->source, type);
    return MountOrigin{source.server, source.share, path};
}

KnownMountOrigins knownMountOrigins(const QList<SyncJob>& jobs) {
    KnownMountOrigins known;
    for (const SyncJob& job : jobs) {
        for (const FolderPair& pair : job.pairs) {
            for (const Endpoint* endpoint : {&pair.source, &pair.target}) {
                if (const std::optional<MountOrigin> origin = endpoint->validMountOrigin()) {
                    const QString key = normalizedPath(endpoint->path);
                    // The first origin wins: earlier jobs before later ones, and within a pair the
                    // source before the target.
                    if (!known.contains(key))
                        known.insert(key, *origin);
                }
            }
        }
    }
    return known;
}

SyncJob fillMissingMountOrigins(SyncJob job, const KnownMountOrigins& known, const QString& mountTable) {
    for (FolderPair& pair : job.pairs) {
        for (Endpoint* endpoint : {&pair.source, &pair.target}) {
            if (endpoint->type != EndpointType::local || hasValidOrigin(*endpoint))
                continue;
            const auto found = known.constFind(normalizedPath(endpoint->path));
            // A known origin needs no mount table, so it also serves while the share is not
            // mounted.
            endpoint->mountOrigin =
                found != known.cend() ? std::optional(*found) : mountOriginForPath(endpoint->path, mountTable);
        }
    }
    return job;
}

bool adoptMountOrigin(Endpoint& target, const Endpoint& source) {
    if (hasValidOrigin(target) || normalizedPath(target.path) != normalizedPath(source.path))
        return false;
    const std::optional<MountOrigin> origin = source.validMountOrigin();
    if (!origin)
        return false;
    target.mountOrigin = origin;
    return true;
}

QString shortDisplayString(const Endpoint& endpoint) {
    switch (endpoint.type) {
    case EndpointType::rclone:
        return endpoint.displayString();
    case EndpointType::sftp: {
        // "nas.example.org" shortens to "nas". A missing host, or one made of dots alone, shows as
        // "?".
        const QStringList labels = endpoint.sftpHost.value_or(QStringLiteral("?")).split(u'.', Qt::SkipEmptyParts);
        return (labels.isEmpty() ? QStringLiteral("?") : labels.first()) + u':'
            + (endpoint.path.isEmpty() ? QStringLiteral("/") : endpoint.path);
    }
    case EndpointType::local:
    case EndpointType::smb:
        break;
    }
    const QString display = endpoint.displayString();
    const QStringList pieces = display.split(u'/', Qt::SkipEmptyParts);
    // "/Volumes/media/Photos" becomes "media/Photos". The lower bound of 0 covers a single
    // component, and a text of slashes alone is shown unchanged.
    return pieces.isEmpty() ? display : pieces.mid(std::max<qsizetype>(0, pieces.size() - 2)).join(u'/');
}

} // namespace ordel

/*
 * Answers whether a host's presented key is trusted by reading two known_hosts files, and records
 * accepted keys in one of them. A lookup loads a file as UTF-8, splits it into lines, parses each
 * line, matches its host list against the host and port and then compares key blobs. The answers
 * of both files are then merged, so that a key trusted in either one outweighs a conflict in the
 * other. Nothing is cached: each lookup reads the files again, so a key just added counts at the
 * next check. Adding a key rewrites our whole file and keeps the lines it does not replace.
 */
#include "sftp/KnownHosts.h"

#include "model/Error.h"
#include "model/Texts.h"
#include "sftp/SshWire.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fnmatch.h>
#include <sys/stat.h>

namespace ordel {

namespace {

// The only types fromOpenSSHText accepts. A line with another type still parses, but without a
// key, so lookups pass over it.
const QStringList kParsableKeyTypes{"ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384",
                                    "ecdsa-sha2-nistp521", "ssh-rsa", "ssh-dss"};

// The range runs from line feed to carriage return and includes vertical tab and form feed; the
// rest are the Unicode next-line, line and paragraph separators.
bool isLineBreak(QChar c) {
    return (c >= u'\x0a' && c <= u'\x0d') || c == u'\x85' || c == u'\x2028' || c == u'\x2029';
}

bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// A "\r\n" counts as two breaks, so "a\r\nb" gives "a", "" and "b", and text ending in a break
// gives a last empty line. This does no harm because readLine drops lines without fields.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isLineBreak(text[i])) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    lines.append(text.mid(start));
    return lines;
}

QStringList blankSeparatedFields(const QString& line) {
    QStringList fields;
    QString current;
    for (const QChar c : line) {
        if (!isBlank(c)) {
            current += c;
        } else if (!current.isEmpty()) {
            fields.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        fields.append(current);
    return fields;
}

/// The names under which a known_hosts line can list this host and port.
QStringList candidateNames(const QString& host, int port) {
    const QString lower = host.toLower();
    const QString bracketed = "[" + lower + "]:" + QString::number(port);
    // For "Example.org", port 22 gives "example.org" and "[example.org]:22", while port 2222 gives
    // only "[example.org]:2222". A plain entry therefore says nothing about a server on another
    // port.
    return port == 22 ? QStringList{lower, bracketed} : QStringList{bracketed};
}

// An empty file gives an empty string, not nothing; addKnownHost relies on that difference to tell
// a fresh start from content it must not overwrite.
std::optional<QString> readUtf8File(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so the error state has to be asked for
    // separately. Invalid UTF-8 is refused because decoding would put replacement characters in
    // its place, and a later rewrite would store them.
    if (file.error() != QFileDevice::NoError || !isValidUtf8(bytes))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

/// A known_hosts line read into its parts; nothing for lines that say nothing about a key.
struct KnownHostLine {
    bool revocation = false;
    QString hostList;
    QString keyType;
    std::optional<HostPublicKey> key;
};

std::optional<KnownHostLine> readLine(const QString& rawLine) {
    QStringList fields = blankSeparatedFields(rawLine);
    if (fields.isEmpty() || fields.first().startsWith(u'#'))
        return std::nullopt;
    KnownHostLine line;
    if (fields.first() == QLatin1String("@revoked")) {
        line.revocation = true;
        fields.removeFirst();
    } else if (fields.first().startsWith(u'@')) {
        // Other markers, such as @cert-authority, do not list the host's own key, so the line is
        // dropped rather than read as an ordinary entry.
        return std::nullopt;
    }
    // Host list, key type and Base64 must remain once the marker is gone; further fields are a
    // comment and are ignored.
    if (fields.size() < 3)
        return std::nullopt;
    line.hostList = fields[0];
    line.keyType = fields[1];
    // May stay empty when the type or the Base64 is not accepted. The line is returned all the
    // same, so callers must test the key before they use it.
    line.key = HostPublicKey::fromOpenSSHText(fields[1] + " " + fields[2]);
    return line;
}

QString bracketedHostField(const QString& host, int port) {
    return port == 22 ? host : "[" + host + "]:" + QString::number(port);
}

/// Creates the missing folders of `path`, owner-only; existing folders keep their permissions.
void makeOwnerOnlyFolders(const QString& path) {
    // Built up from "/", so the path must be absolute.
    QString built;
    for (const QString& component : path.split(u'/', Qt::SkipEmptyParts)) {
        built += "/" + component;
        const QByteArray native = QFile::encodeName(built);
        // EEXIST is the normal case for the upper folders. It is also reported when a plain file
        // has that name, which is why the finished path is tested below.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw Error(localized("error.knownhosts.write %@ %@", {built, QString::fromLocal8Bit(std::strerror(errno))}));
    }
    if (!QFileInfo(path).isDir())
        throw Error(localized("error.knownhosts.write %@ %@", {path, QString::fromLocal8Bit(std::strerror(ENOTDIR))}));
}

} // namespace

QString HostPublicKey::type() const { return SshWireReader(blob).readUtf8String().value_or(QString()); }

QString HostPublicKey::openSSHText() const { return type() + " " + QString::fromLatin1(blob.toBase64()); }

std::optional<HostPublicKey> HostPublicKey::fromOpenSSHText(const QString& text) {
    const QStringList fields = text.split(u' ', Qt::SkipEmptyParts);
    if (fields.size() != 2 || !kParsableKeyTypes.contains(fields[0]))
        return std::nullopt;
    // Without the abort option the decoder would skip stray characters and turn a damaged line
    // into a different key.
    const auto decoded = QByteArray::fromBase64Encoding(fields[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    HostPublicKey key{*decoded};
    // The type is written twice, in the text and inside the blob. Both must agree, or a key would
    // be compared and reported under a type it does not have.
    if (key.type() != fields[0])
        return std::nullopt;
    return key;
}

QString HostKeyVerification::description() const {
    switch (kind) {
    case Kind::trusted: return QStringLiteral("trusted");
    case Kind::revoked: return QStringLiteral("revoked");
    case Kind::unknown: return "unknown(fingerprint: \"" + fingerprint + "\")";
    case Kind::mismatch: return "mismatch(fingerprint: \"" + fingerprint + "\")";
    }
    return {};
}

QString hostKeyFingerprint(const HostPublicKey& key) {
    const QByteArray digest = QCryptographicHash::hash(key.blob, QCryptographicHash::Sha256);
    // The 32 digest bytes make 44 Base64 characters, 43 once the padding is dropped.
    return "SHA256:" + QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
}

QString userKnownHostsPath() { return QDir::homePath() + "/.ssh/known_hosts"; }

QString ordelKnownHostsPath() { return QDir::homePath() + "/.config/ordel/known_hosts"; }

bool hashedHostMatches(const QString& element, const QString& host, int port) {
    const QStringList parts = element.split(u'|');
    // Splitting "|1|salt|hash" at the bars gives "", "1", the salt and the hash, hence four parts
    // with an empty first one.
    if (parts.size() != 4 || !parts[0].isEmpty() || parts[1] != QLatin1String("1"))
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash)
        return false;
    // The stored name cannot be read back, so each candidate is hashed with the salt as the HMAC
    // key and compared. The candidates are lower case, so an entry hashed from a name with
    // capitals does not match.
    for (const QString& candidate : candidateNames(host, port))
        if (QMessageAuthenticationCode::hash(candidate.toUtf8(), *salt, QCryptographicHash::Sha1) == *hash)
            return true;
    return false;
}

bool hostPatternMatches(const QString& pattern, const QString& host, int port) {
    // Must come before the lower-casing below, since the Base64 of the salt and the hash is
    // case-sensitive.
    if (pattern.startsWith(QLatin1String("|1|")))
        return hashedHostMatches(pattern, host, port);
    if (pattern.isEmpty())
        return false;
    const QString lower = pattern.toLower();
    const bool wildcard = lower.contains(u'*') || lower.contains(u'?');
    const QByteArray nativePattern = lower.toUtf8();
    for (const QString& candidate : candidateNames(host, port)) {
        // Names without a wildcard are compared as plain text, so that the brackets in
        // "[example.org]:2222" are not taken for an fnmatch character set.
        if (wildcard ? ::fnmatch(nativePattern.constData(), candidate.toUtf8().constData(), 0) == 0 : lower == candidate)
            return true;
    }
    return false;
}

bool hostListMatches(const QString& hostList, const QString& host, int port) {
    const QStringList elements = hostList.split(u',');
    // Negations get a pass of their own, so their place in the list does not matter:
    // "*.example.org,!db.example.org" refuses db.example.org although the wildcard before it
    // matches. A list of negations alone matches no host.
    for (const QString& element : elements)
        if (element.startsWith(u'!') && hostPatternMatches(element.mid(1), host, port))
            return false;
    for (const QString& element : elements)
        if (!element.startsWith(u'!') && hostPatternMatches(element, host, port))
            return true;
    return false;
}

std::optional<HostKeyVerification> checkKnownHostsFile(const QString& path, const QString& host, int port,
                                                       const HostPublicKey& key) {
    const auto text = readUtf8File(path);
    if (!text)
        return std::nullopt;
    const QString keyType = key.type();
    bool otherKeyOfType = false;
    for (const QString& rawLine : splitLines(*text)) {
        const auto line = readLine(rawLine);
        if (!line || !hostListMatches(line->hostList, host, port) || !line->key)
            continue;
        if (*line->key == key)
            return line->revocation ? HostKeyVerification::revoked() : HostKeyVerification::trusted();
        // A conflict is only noted, because a later line can still hold the presented key. A
        // recorded key of another type is no conflict: an RSA key shown by a host listed only with
        // Ed25519 leaves the file without an answer.
        if (!line->revocation && line->keyType == keyType)
            otherKeyOfType = true;
    }
    if (otherKeyOfType)
        return HostKeyVerification::mismatch(hostKeyFingerprint(key));
    return std::nullopt;
}

HostKeyVerification verifyKnownHost(const QString& host, int port, const HostPublicKey& key) {
    const QString fingerprint = hostKeyFingerprint(key);
    const auto user = checkKnownHostsFile(userKnownHostsPath(), host, port, key);
    // Asked before our own file is read, so an entry there cannot override a revocation in the
    // user's file.
    if (user && user->kind == HostKeyVerification::Kind::revoked)
        return HostKeyVerification::revoked();
    const auto ours = checkKnownHostsFile(ordelKnownHostsPath(), host, port, key);
    const auto isTrusted = [](const auto& answer) { return answer && answer->kind == HostKeyVerification::Kind::trusted; };
    // Trust in one file beats a mismatch in the other. After a key is replaced in our file, the
    // user's file may still list the old one, and we never write there.
    if (isTrusted(user) || isTrusted(ours))
        return HostKeyVerification::trusted();
    if (!user && !ours)
        return HostKeyVerification::unknown(fingerprint);
    return HostKeyVerification::mismatch(fingerprint);
}

QStringList knownHostKeyTypes(const QString& host, int port) {
    QStringList types;
    for (const QString& path : {userKnownHostsPath(), ordelKnownHostsPath()}) {
        // An unreadable file counts as empty here, so the types from the other file are still
        // returned.
        for (const QString& rawLine : splitLines(readUtf8File(path).value_or(QString()))) {
            const auto line = readLine(rawLine);
            if (line && !line->revocation && line->key && hostListMatches(line->hostList, host, port) &&
                !types.contains(line->keyType))
                types.append(line->keyType);
        }
    }
    return types;
}

bool isRecordableHostName(const QString& host) {
    // These characters have a meaning in a host field or at the start of a line: separator,
    // wildcard, negation, hash, comment, marker or port brackets. A colon is allowed, so an IPv6
    // address such as "::1" can be recorded.
    static const QString syntax = QStringLiteral(",*?!|#@[]\\\"");
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            isLineBreak(c) || syntax.contains(c))
            return false;
    }
    return true;
}

void addKnownHost(const QString& host, int port, const HostPublicKey& key, bool replacing) {
    // Checked before any folder or file is touched, so a refused name leaves the disk as it was.
    if (!isRecordableHostName(host))
        throw Error(localized("error.knownhosts.hostName"));
    const QString path = ordelKnownHostsPath();
    makeOwnerOnlyFolders(QFileInfo(path).absolutePath());

    QString existing;
    if (QFileInfo::exists(path)) {
        // Unreadable content must not be replaced by a file that lost it.
        const auto text = readUtf8File(path);
        if (!text)
            throw Error(localized("error.knownhosts.write %@ %@", {path, localized("error.knownhosts.unreadable")}));
        existing = *text;
    }
    QStringList lines;
    for (const QString& line : existing.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        // A "@revoked" line stays even when replacing, because its first field is the marker and
        // not the host list. Without `replacing`, the host's earlier keys stay valid beside the
        // new one.
        if (replacing && fields.size() >= 3 && hostListMatches(fields.first(), host, port))
            continue;
        lines.append(line);
    }
    const QString newLine = bracketedHostField(host, port) + " " + key.openSSHText();
    // Recording the same key twice leaves one line.
    if (!lines.contains(newLine))
        lines.append(newLine);

    // The content goes to a temporary file that takes the real name only at commit, so a failed
    // write leaves the old file whole. The permissions are narrowed before the first byte is
    // written.
    QSaveFile file(path);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly) ||
        file.write((lines.join(u'\n') + u'\n').toUtf8()) < 0 || !file.commit())
        throw Error(localized("error.knownhosts.write %@ %@", {path, file.errorString()}));
    // A failure here still throws, although the new content is already in place.
    if (!QFile::setPermissions(path, ownerOnly))
        throw Error(localized("error.knownhosts.write %@ %@", {path, localized("error.knownhosts.permissions")}));
}

} // namespace ordel

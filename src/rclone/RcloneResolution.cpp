/*
 * Builds the connection string of a configured remote from its type, its parameters and a path.
 * Resolution looks the remote up, checks its stored parameters, replaces a reference to another
 * configured remote by that remote's own connection string, and applies the forced parameters
 * last. The checks must run on the stored values, before any nested string is put in. Refusals are
 * thrown as `RcloneError` with a localized text. A separate function collects the remote names
 * that a parameter set refers to, without resolving them.
 */
#include "rclone/RcloneResolution.h"

#include "model/Texts.h"
#include "rclone/RcloneBridge.h"
#include "rclone/RcloneError.h"

#include <QRegularExpression>

namespace ordel {

namespace {

/// A connection string inside a value: a colon at the start or after white space or a quote,
/// a backend-like name, then a comma or colon.
const QRegularExpression& inlineRemotePattern() {
    // ":sftp,host" and "a :sftp:/x" match; "backup:docs" does not, since its colon follows a
    // letter.
    static const QRegularExpression pattern(QStringLiteral(R"re((^|[\s'"]):[A-Za-z0-9_.]+[,:])re"));
    return pattern;
}

const QStringList& removedSftpParameters() {
    static const QStringList names{QStringLiteral("known_hosts_file"), QStringLiteral("pin_host_key"),
                                   QStringLiteral("ssh")};
    return names;
}

RcloneError refusal(const char* key, const QString& name) {
    return RcloneError(localized(QString::fromLatin1(key), {name}), 500);
}

/// The remote name before the first ":" of a reference, or nothing when the colon is missing
/// or comes first.
std::optional<QString> referencedName(const QString& reference) {
    // "backup:docs" gives "backup"; "/data" and ":sftp:/x" give nothing.
    const qsizetype colon = reference.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    return reference.left(colon);
}

void refuseUnsafeParameters(const QString& name, const RcloneParameters& parameters) {
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        // A name outside [A-Za-z0-9_] could end the parameter and start another one.
        if (!isValidParameterName(it.key()))
            throw refusal("rclone.remote.parameterName %@", name);
        if (it.value().contains(inlineRemotePattern()))
            throw refusal("rclone.remote.inline %@", name);
    }
}

} // namespace

QString unsupportedRcloneTypeText(const QString& type) {
    return localized("rclone.type.unsupported %@", {type});
}

// Values are quoted and their quotes doubled, so commas and colons in them stay literal: type sftp
// with user "o'b" and path "docs" gives `:sftp,user='o''b':docs`. Names and type are written
// unquoted, which is why names are checked beforehand.
QString rcloneConnectionString(const QString& type, const RcloneParameters& parameters, const QString& path) {
    QString text = u':' + type;
    // QMap iterates in name order; the names are ASCII, where UTF-16 and code point order agree.
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        QString value = it.value();
        value.replace(u'\'', QLatin1String("''"));
        text += u',' + it.key() + QLatin1String("='") + value + u'\'';
    }
    return text + u':' + path;
}

RcloneParameters forcedParameters(const QString& type) {
    if (type == QLatin1String("sftp"))
        return {{QStringLiteral("md5sum_command"), QStringLiteral("none")},
                {QStringLiteral("sha1sum_command"), QStringLiteral("none")}};
    if (type == QLatin1String("crypt"))
        return {{QStringLiteral("strict_names"), QStringLiteral("true")}};
    if (type == QLatin1String("s3"))
        return {{QStringLiteral("directory_markers"), QStringLiteral("true")}};
    return {};
}

bool isValidParameterName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_]+\\z"));
    return pattern.match(name).hasMatch();
}

// The pointer leads into `remotes` and holds only while that vector is unchanged. Names match
// case-sensitively, and the first of two equal names wins.
const RcloneRemote* findRemote(const std::vector<RcloneRemote>& remotes, const QString& name) {
    for (const RcloneRemote& remote : remotes)
        if (remote.name == name)
            return &remote;
    return nullptr;
}

QString resolveRemoteUsing(const QString& name, const QString& path, const std::vector<RcloneRemote>& remotes,
                           const RcloneParameterSource& source, const QSet<QString>& visited) {
    const RcloneRemote* remote = findRemote(remotes, name);
    if (!remote)
        throw refusal("rclone.remote.missing %@", name);
    // `visited` holds the names on the way down. If A wraps "B:x" and B wraps "A:y", the third
    // call finds A in it and throws, where the recursion would otherwise not end.
    if (visited.contains(name))
        throw refusal("rclone.remote.loop %@", name);
    RcloneParameters parameters = source(*remote);
    // The type comes from the remote itself; a stored "type" would otherwise be written out as one
    // more parameter.
    parameters.remove(QStringLiteral("type"));
    // Must come before the wrapped remote is resolved: a resolved string begins with a colon and a
    // type, which this check refuses.
    refuseUnsafeParameters(name, parameters);
    // Before the library is asked: its own refusal of an unknown type reads as a fault of ours.
    if (!rcloneBackendTypes().contains(remote->type))
        throw RcloneError(unsupportedRcloneTypeText(remote->type), 500);

    const auto wrapped = parameters.constFind(QStringLiteral("remote"));
    if (wrapped != parameters.constEnd()) {
        const std::optional<QString> wrappedName = referencedName(*wrapped);
        // A reference to a name that is not configured, or a value without one, stays as it is.
        if (wrappedName && findRemote(remotes, *wrappedName)) {
            const QString wrappedPath = wrapped->mid(wrappedName->size() + 1);
            // The nested string is quoted again as a value of the outer one, so
            // `:sftp,host='a':docs` ends up as `remote=':sftp,host=''a'':docs'`.
            parameters.insert(QStringLiteral("remote"),
                              resolveRemoteUsing(*wrappedName, wrappedPath, remotes, source, visited + QSet{name}));
        }
    }
    if (remote->type == QLatin1String("sftp"))
        for (const QString& removed : removedSftpParameters())
            parameters.remove(removed);
    // Inserted last, so that a forced value replaces a stored one of the same name.
    parameters.insert(forcedParameters(remote->type));
    return rcloneConnectionString(remote->type, parameters, path);
}

QSet<QString> referencedRemotes(const RcloneParameters& parameters) {
    QStringList references;
    if (parameters.contains(QStringLiteral("remote")))
        references.append(parameters.value(QStringLiteral("remote")));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // Each word is a reference or a pair with "=", of which the last non-empty piece counts:
    // "a=one:dir two:" yields "one" and "two". "a=" falls back to "a", which has no colon and
    // names nothing.
    for (const QString& word : parameters.value(QStringLiteral("upstreams")).split(whiteSpace, Qt::SkipEmptyParts)) {
        const qsizetype equals = word.indexOf(u'=');
        const QStringList pieces =
            (equals < 0 ? QStringList{word} : QStringList{word.left(equals), word.mid(equals + 1)});
        QStringList kept;
        for (const QString& piece : pieces)
            if (!piece.isEmpty())
                kept.append(piece);
        if (!kept.isEmpty())
            references.append(kept.last());
    }
    QSet<QString> names;
    for (const QString& reference : references)
        if (const std::optional<QString> name = referencedName(reference))
            names.insert(*name);
    return names;
}

} // namespace ordel

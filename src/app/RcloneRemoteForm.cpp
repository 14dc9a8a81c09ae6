/*
 * Holds the rules of the remote editor: what a form must contain, and how its entries become the
 * parameters to test or save. `applyLoaded` fills `values` from a stored remote, the field
 * bindings then change `values` and `typed`, and `validationMessage` names the first problem.
 * `buildParameters` merges both maps, with typed secrets winning, and drops what the chosen kind
 * or login does not use. A crypt remote's target is one "remote" entry of the form `name:path`,
 * which the crypt accessors split and rejoin.
 */
#include "app/RcloneRemoteForm.h"

#include "model/Texts.h"
#include "rclone/RcloneBridge.h"
#include "rclone/RcloneRemoteParameters.h"

#include <algorithm>

namespace ordel {

namespace {

const QString kHostKeys = QStringLiteral("host_keys");
const QString kRemote = QStringLiteral("remote");

QString needField(const char* labelKey) {
    return localized("rclone.editor.needField %@", {localized(QString::fromLatin1(labelKey))});
}

} // namespace

// These lists also act as the filter for new remotes in `buildParameters`: a key missing here is
// dropped from a new remote before it is saved.
const QStringList& rcloneKindKeys(RcloneRemoteKind kind) {
    static const QStringList sftp{"host", "port", "user", "pass", "key_file", "key_use_agent", "key_file_pass"};
    static const QStringList crypt{"remote", "password", "password2"};
    static const QStringList s3{"provider", "endpoint", "region", "access_key_id", "secret_access_key"};
    static const QStringList b2{"account", "key"};
    static const QStringList webdav{"url", "vendor", "user", "pass"};
    switch (kind) {
    case RcloneRemoteKind::sftp: return sftp;
    case RcloneRemoteKind::crypt: return crypt;
    case RcloneRemoteKind::s3: return s3;
    case RcloneRemoteKind::b2: return b2;
    case RcloneRemoteKind::webdav: return webdav;
    }
    return sftp;
}

const QStringList& rcloneS3Providers() {
    static const QStringList providers{"AWS", "Hetzner", "Cloudflare", "Scaleway", "OVHcloud", "Wasabi", "Minio", "Other"};
    return providers;
}

const QSet<QString>& RcloneRemoteForm::obscuredKeys() {
    static const QSet<QString> keys{"pass", "password", "password2", "key_file_pass"};
    return keys;
}

std::optional<RcloneRemoteKind> RcloneRemoteForm::effectiveKind() const {
    // The stored type decides for an existing remote; `kind` counts only for a new one.
    if (existing)
        return rcloneRemoteKindFromString(existing->type);
    return kind;
}

void RcloneRemoteForm::applyLoaded(const RcloneParameters& parameters) {
    values = parameters;
    if (!existing || existing->type != QLatin1String("sftp"))
        return;
    // A stored key file wins when both entries are present. With neither, the agent is assumed.
    if (parameters.contains(QStringLiteral("key_file")))
        sftpAuth = SftpAuthChoice::keyFile;
    else if (parameters.contains(QStringLiteral("pass")))
        sftpAuth = SftpAuthChoice::password;
    else
        sftpAuth = SftpAuthChoice::agent;
}

bool RcloneRemoteForm::isBlank(const QString& key) const {
    // A stored secret counts as filled in, so an existing remote passes validation without its
    // password being typed again.
    if (!values.value(key).isEmpty())
        return false;
    return typed.value(key).isEmpty();
}

std::optional<QString> RcloneRemoteForm::validationMessage(const std::vector<RcloneRemote>& remotes) const {
    if (loadError)
        return loadError;
    if (isNew()) {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty())
            return localized("rclone.editor.needName");
        // rclone separates a remote's name from its path with a colon, and a leading dash would
        // read as a command-line option.
        if (trimmed.contains(u':') || trimmed.startsWith(u'-'))
            return localized("rclone.editor.badName");
        if (findRemote(remotes, trimmed))
            return localized("rclone.editor.nameTaken");
    }
    // A type without a form has no fields to check, so it counts as complete.
    const auto kindShown = effectiveKind();
    if (!kindShown)
        return std::nullopt;
    switch (*kindShown) {
    case RcloneRemoteKind::sftp:
        if (isBlank(QStringLiteral("host")))
            return needField("endpoint.host");
        break;
    case RcloneRemoteKind::crypt:
        // Tests the name before the colon, so an entry such as `:dir` still asks for a remote.
        if (cryptRemoteName().isEmpty())
            return localized("rclone.editor.needWrapped");
        if (isBlank(QStringLiteral("password")))
            return needField("endpoint.password");
        break;
    case RcloneRemoteKind::s3:
        if (isBlank(QStringLiteral("access_key_id")) || isBlank(QStringLiteral("secret_access_key")))
            return localized("rclone.editor.needKeys");
        break;
    case RcloneRemoteKind::b2:
        if (isBlank(QStringLiteral("account")) || isBlank(QStringLiteral("key")))
            return localized("rclone.editor.needKeys");
        break;
    case RcloneRemoteKind::webdav:
        if (isBlank(QStringLiteral("url")))
            return needField("rclone.webdav.url");
        break;
    }
    return std::nullopt;
}

QString RcloneRemoteForm::value(const QString& key, const QString& fallback) const {
    return values.value(key, fallback);
}

// An emptied field removes its key, so `value` returns the caller's fallback again.
void RcloneRemoteForm::setValue(const QString& key, const QString& text) {
    if (text.isEmpty())
        values.remove(key);
    else
        values.insert(key, text);
}

QString RcloneRemoteForm::cryptRemoteName() const {
    const QString remote = values.value(kRemote);
    const qsizetype colon = remote.indexOf(u':');
    return colon > 0 ? remote.left(colon) : QString();
}

void RcloneRemoteForm::setCryptRemoteName(const QString& remote) {
    // Clearing the name drops the path too, since both live in the same entry.
    if (remote.isEmpty())
        values.remove(kRemote);
    else
        values.insert(kRemote, remote + u':' + cryptPath());
}

QString RcloneRemoteForm::cryptPath() const {
    const QString remote = values.value(kRemote);
    const qsizetype colon = remote.indexOf(u':');
    // Splits at the first colon, so later colons stay in the path: `base:a:b` gives `a:b`.
    return colon < 0 ? QString() : remote.mid(colon + 1);
}

void RcloneRemoteForm::setCryptPath(const QString& path) {
    const QString remote = cryptRemoteName();
    // Without a remote name there is no entry to put the path in, and the text is dropped.
    if (!remote.isEmpty())
        values.insert(kRemote, remote + u':' + path);
}

QStringList RcloneRemoteForm::wrappableRemoteNames(const std::vector<RcloneRemote>& remotes) const {
    // A crypt remote must not be offered itself as its target.
    const QString own = existing ? existing->name : name;
    QStringList names;
    for (const RcloneRemote& remote : remotes)
        if (remote.name != own)
            names.append(remote.name);
    std::sort(names.begin(), names.end());
    return names;
}

RcloneParameters RcloneRemoteForm::buildParameters(const StoredLoader& stored, const Obscurer& obscure) const {
    RcloneParameters result = values;
    // Goes in before the typed entries and the filters below, so the rules for host keys see the
    // newly pinned ones.
    if (pinnedHostKeys)
        result.insert(kHostKeys, *pinnedHostKeys);
    for (auto entry = typed.begin(); entry != typed.end(); ++entry) {
        // An empty secret field means unchanged: the stored value, already obscured, stays as it
        // is.
        if (entry->isEmpty())
            continue;
        // Only typed text is obscured. Doing the same to values from `values` would obscure stored
        // passwords twice.
        result.insert(entry.key(), obscuredKeys().contains(entry.key()) ? obscure(*entry) : *entry);
    }
    const auto kindShown = effectiveKind();
    if (kindShown && isNew()) {
        // Keys a new remote gathered under another kind (secrets included) never reach its item.
        const QStringList& kept = rcloneKindKeys(*kindShown);
        // `erase` returns the next entry, so the loop advances in both cases without using an
        // erased iterator.
        for (auto key = result.begin(); key != result.end();)
            key = kept.contains(key.key()) || key.key() == kHostKeys ? std::next(key) : result.erase(key);
    }
    // Runs after the merge, so a password typed before switching to the agent is removed here as
    // well.
    if (kindShown == RcloneRemoteKind::sftp) {
        switch (sftpAuth) {
        case SftpAuthChoice::password:
            result.remove(QStringLiteral("key_file"));
            result.remove(QStringLiteral("key_use_agent"));
            break;
        case SftpAuthChoice::keyFile:
            result.remove(QStringLiteral("pass"));
            result.remove(QStringLiteral("key_use_agent"));
            break;
        case SftpAuthChoice::agent:
            result.remove(QStringLiteral("pass"));
            result.remove(QStringLiteral("key_file"));
            result.insert(QStringLiteral("key_use_agent"), QStringLiteral("true"));
            break;
        }
        // Keys from a fresh test belong to the current entries and are kept without reading the
        // stored parameters.
        if (existing && !pinnedHostKeys) {
            // Keys pinned for another server are never kept.
            const RcloneParameters before = stored(*existing);
            auto differs = [&](const QString& key) {
                // Presence counts as well as the value: going from no port to `22` is a
                // difference, and the pinned keys are dropped.
                return before.contains(key) != result.contains(key) || before.value(key) != result.value(key);
            };
            if (differs(QStringLiteral("host")) || differs(QStringLiteral("port")))
                result.remove(kHostKeys);
        }
    }
    // Fills in only a missing provider; one that was chosen stays.
    if (kindShown == RcloneRemoteKind::s3 && !result.contains(QStringLiteral("provider")))
        result.insert(QStringLiteral("provider"), QStringLiteral("Other"));
    return result;
}

RcloneParameters RcloneRemoteForm::buildParameters() const {
    return buildParameters(&loadRemoteParameters, &obscureSecret);
}

RcloneRemote RcloneRemoteForm::buildRemote() const {
    // The stored remote is returned unchanged, so edits to `name` or `kind` do not reach an
    // existing one.
    if (existing)
        return *existing;
    // Trimmed as in `validationMessage`, so the name saved is the one that was checked.
    return RcloneRemote{newId, name.trimmed(), storedText(kind)};
}

} // namespace ordel

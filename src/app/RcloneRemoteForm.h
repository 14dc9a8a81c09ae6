#pragma once

#include "model/OrdelConfig.h"
#include "rclone/RcloneResolution.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace ordel {

/// How an sftp remote logs in; decides which of "pass", "key_file" and "key_use_agent" are kept.
enum class SftpAuthChoice { password, keyFile, agent };

/// The parameter keys each kind's form edits.
const QStringList& rcloneKindKeys(RcloneRemoteKind kind);
/// The choices of the S3 provider picker, in order.
const QStringList& rcloneS3Providers();

/// The entries of the remote editor, without widgets: the stored parameters as edited in plain
/// fields (`values`, stored secrets stay obscured there), the secrets typed in this editor
/// (`typed`, clear text) and the rules that turn them into the parameters to save or test.
/// A plain value copied to a background thread for `buildParameters`.
struct RcloneRemoteForm {
    /// The remote being edited; none for a new one.
    std::optional<RcloneRemote> existing;
    QString name;
    RcloneRemoteKind kind = RcloneRemoteKind::sftp;
    RcloneParameters values;
    RcloneParameters typed;
    SftpAuthChoice sftpAuth = SftpAuthChoice::password;
    /// "host_keys" pinned by the last connection test, until `values` change.
    std::optional<QString> pinnedHostKeys;
    std::optional<QString> loadError;
    /// The id a new remote is saved under, fixed when the form is made so tests and saves agree.
    QUuid newId = QUuid::createUuid();

    bool isNew() const { return !existing; }
    /// None for an existing remote of a type the editor has no form for.
    std::optional<RcloneRemoteKind> effectiveKind() const;
    /// Takes the stored parameters of the existing remote and derives the sftp login from them.
    void applyLoaded(const RcloneParameters& parameters);

    /// Neither a stored value nor a typed one.
    bool isBlank(const QString& key) const;
    /// The first problem that blocks saving and testing, localised; none when complete.
    std::optional<QString> validationMessage(const std::vector<RcloneRemote>& remotes) const;

    // Field bindings: a plain field never stores an empty value, a secret field keeps what is typed.
    QString value(const QString& key, const QString& fallback = {}) const;
    void setValue(const QString& key, const QString& text);
    QString secret(const QString& key) const { return typed.value(key); }
    void setSecret(const QString& key, const QString& text) { typed.insert(key, text); }
    bool hasStoredSecret(const QString& key) const { return !values.value(key).isEmpty(); }
    QString cryptRemoteName() const;
    void setCryptRemoteName(const QString& remote);
    QString cryptPath() const;
    void setCryptPath(const QString& path);
    /// The other configured remotes' names, in code-point order.
    QStringList wrappableRemoteNames(const std::vector<RcloneRemote>& remotes) const;

    /// The parameters to save or to test. Obscures typed passwords through the library and, for
    /// an existing sftp remote, reads its stored parameters: blocks, call it off the UI thread.
    /// Throws the library's or the keychain's error.
    using StoredLoader = std::function<RcloneParameters(const RcloneRemote&)>;
    using Obscurer = std::function<QString(const QString&)>;
    RcloneParameters buildParameters(const StoredLoader& stored, const Obscurer& obscure) const;
    RcloneParameters buildParameters() const;
    RcloneRemote buildRemote() const;

    /// The keys whose typed value is saved in rclone's obscured form.
    static const QSet<QString>& obscuredKeys();
};

} // namespace ordel

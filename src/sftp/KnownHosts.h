#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace ordel {

/// A server's public host key: its SSH wire blob.
struct HostPublicKey {
    QByteArray blob;

    /// The key-type name: the blob's first string ("ssh-ed25519"); empty when unreadable.
    QString type() const;
    /// The OpenSSH text: type, one space, Base64 of the blob; no comment.
    QString openSSHText() const;
    /// Reads "type base64" back; nothing for text that is no key of a known type.
    static std::optional<HostPublicKey> fromOpenSSHText(const QString& text);

    bool operator==(const HostPublicKey&) const = default;
};

/// The answer of the known_hosts files for a host, port and presented key.
struct HostKeyVerification {
    enum class Kind { unknown, mismatch, trusted, revoked };
    Kind kind;
    QString fingerprint; ///< the presented key's, for unknown and mismatch; empty otherwise

    static HostKeyVerification unknown(const QString& fingerprint) { return {Kind::unknown, fingerprint}; }
    static HostKeyVerification mismatch(const QString& fingerprint) { return {Kind::mismatch, fingerprint}; }
    static HostKeyVerification trusted() { return {Kind::trusted, {}}; }
    static HostKeyVerification revoked() { return {Kind::revoked, {}}; }

    /// `trusted`, `revoked`, `unknown(fingerprint: "SHA256:…")`, `mismatch(fingerprint: "SHA256:…")`.
    QString description() const;
    bool operator==(const HostKeyVerification&) const = default;
};

/// "SHA256:" and the unpadded Base64 of the SHA-256 of the key blob.
QString hostKeyFingerprint(const HostPublicKey& key);

/// ~/.ssh/known_hosts: read, never written.
QString userKnownHostsPath();
/// ~/.config/ordel/known_hosts: the only file we write.
QString ordelKnownHostsPath();

/// The combined answer of both files for the host and port exactly as the connection was opened.
/// Never fails: a missing or unreadable file gives no answer.
HostKeyVerification verifyKnownHost(const QString& host, int port, const HostPublicKey& key);

/// Records the key in our file (0600, written atomically, no blank lines); with `replacing`, the
/// host's other lines there go first. Refuses host names that could not be read back as one
/// plain name. Throws `Error` on failure.
void addKnownHost(const QString& host, int port, const HostPublicKey& key, bool replacing);

/// The key types on record (not revoked) for the host in either file, in file order, without repeats.
QStringList knownHostKeyTypes(const QString& host, int port);

/// The answer of one file, or nothing when it decides nothing (or cannot be read).
std::optional<HostKeyVerification> checkKnownHostsFile(const QString& path, const QString& host, int port,
                                                       const HostPublicKey& key);
/// A comma-separated host list: a matching negated element fails it, else any matching element passes it.
bool hostListMatches(const QString& hostList, const QString& host, int port);
/// One element: hashed ("|1|salt|hash"), wildcard ("*", "?") or exact, case-insensitive.
bool hostPatternMatches(const QString& pattern, const QString& host, int port);
bool hashedHostMatches(const QString& element, const QString& host, int port);

/// Whether a host name can be written as a known_hosts host field and read back as itself.
bool isRecordableHostName(const QString& host);

} // namespace ordel

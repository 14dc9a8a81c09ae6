/*
 * Fetches SSH host keys from servers and stores them in the parameters of rclone sftp remotes. A
 * remote may wrap another one, so both pinning and repinning walk the chain of remotes and treat
 * each sftp remote on it: pinning fills in missing keys, repinning replaces keys that no longer
 * match. Both rely on `probe`, which makes one short connection per key type and lets the user's
 * trust decision accept or refuse each key found. The variants ending in "Using" take the loading
 * and storing of parameters as arguments; the plain ones supply the real ones.
 */
#include "rclone/RcloneHostKeys.h"

#include "model/LogService.h"
#include "rclone/RcloneError.h"
#include "rclone/RcloneRemoteParameters.h"
#include "sftp/HostKeyTrust.h"
#include "sftp/SSHConnectionError.h"
#include "sftp/SshConnect.h"
#include "sftp/SshConnection.h"
#include "sftp/SshErrors.h"

#include <libssh2.h>

namespace ordel {

namespace {

const QString kHostKeys = QStringLiteral("host_keys");
const QString kHost = QStringLiteral("host");

/// The server's key of one type, or nothing when the server offers no key of that type. The
/// handshake ends at the host key: nothing is sent that could log in.
std::optional<HostPublicKey> presentedKey(const QString& host, int port, const QString& keyType,
                                          const std::stop_token& stop) {
    SshConnection connection(connectTcp(host, port, std::chrono::steady_clock::now() + kConnectTimeout, stop), host, port);
    LIBSSH2_SESSION* session = connection.session();
    // Allowing a single host key type forces the server to present that type or fail the key
    // exchange. A type that libssh2 itself does not support is refused here and counts as not
    // offered.
    if (libssh2_session_method_pref(session, LIBSSH2_METHOD_HOSTKEY, keyType.toLatin1().constData()) != 0)
        return std::nullopt;
    // In non-blocking mode the handshake returns while it is still waiting for the network, so
    // `untilDone` can apply the time limit and the stop request between attempts.
    libssh2_session_set_blocking(session, 0);
    const int result = connection.untilDone([&] { return libssh2_session_handshake(session, connection.socket()); },
                                            kSessionTimeout, stop);
    // Both sides share no key type, which is an ordinary answer for one probe of several. The
    // failures below end the whole probe.
    if (result == LIBSSH2_ERROR_KEX_FAILURE)
        return std::nullopt;
    if (result == LIBSSH2_ERROR_TIMEOUT)
        throw ConnectTimeoutError(host);
    if (result != 0)
        throw SSHSessionError(QStringLiteral("handshake"), result, connection.lastErrorText());
    size_t length = 0;
    int type = 0;
    const char* key = libssh2_session_hostkey(session, &length, &type);
    if (!key)
        throw SSHSessionError(QStringLiteral("hostkey"), libssh2_session_last_errno(session), connection.lastErrorText());
    // The key's memory belongs to the session, which ends with `connection`; the byte array copies
    // it before that.
    return HostPublicKey{QByteArray(key, qsizetype(length))};
}

QString acceptedKeyText(const QString& host, int port, const HostPublicKey& key, const std::stop_token& stop) {
    switch (HostKeyTrust::shared().decide(host, port, key, stop)) {
    case HostKeyTrust::Decision::accepted: return key.openSSHText();
    case HostKeyTrust::Decision::rejected: throw HostKeyError(HostKeyError::Kind::rejected, host);
    case HostKeyTrust::Decision::revoked: throw HostKeyError(HostKeyError::Kind::revoked, host);
    }
    // Reached only for a value outside the three decisions, which then counts as a refusal.
    throw HostKeyError(HostKeyError::Kind::rejected, host);
}

/// Follows the remote's chain ("remote" = "next:path"), each remote once, and applies `step`
/// to its sftp remotes; the step may change the parameters before the chain goes on.
void walkChain(const QString& name, const std::vector<RcloneRemote>& remotes, const RcloneParameterSource& load,
               const std::function<void(const RcloneRemote&, RcloneParameters&)>& step) {
    QSet<QString> visited;
    // The set of visited names ends the walk when remotes refer to each other in a circle.
    for (QString current = name; !visited.contains(current);) {
        const RcloneRemote* remote = findRemote(remotes, current);
        // A name that is not among the known remotes ends the walk without an error.
        if (!remote)
            return;
        visited.insert(current);
        RcloneParameters parameters = load(*remote);
        if (remote->type == QLatin1String("sftp"))
            step(*remote, parameters);
        // Read after the step, so a "remote" value the step has changed is the one followed.
        const QString next = parameters.value(QStringLiteral("remote"));
        const qsizetype colon = next.indexOf(u':');
        // "box:dir" has its colon at 3 and leads on to the remote "box". No colon (-1) means a
        // plain path, and a colon at 0 means a remote written out in place; neither names a
        // further configured remote.
        if (colon <= 0)
            return;
        current = next.left(colon);
    }
}

} // namespace

QStringList RcloneHostKeys::probe(const QString& host, int port, const std::stop_token& stop) {
    QStringList keys;
    try {
        // The library's SSH client may negotiate any type the server offers, so every type is pinned.
        for (const QString& type : hostKeyPreference(knownHostKeyTypes(host, port)).split(u','))
            if (const std::optional<HostPublicKey> key = presentedKey(host, port, type, stop))
                keys.append(acceptedKeyText(host, port, *key, stop));
    } catch (const std::exception& error) {
        // The qualifier is needed: inside this class the plain name means the member function,
        // which tests for `RcloneError` instead. Errors about the host key pass through
        // unclassified.
        if (ordel::isHostKeyError(error))
            throw;
        if (std::optional<SSHConnectionError> classified = classifyConnectionError(error, host, port))
            throw *classified;
        // A bare `throw` keeps the error's own type; this is the path for failures that the
        // classifier does not recognise, as it is for a stop request it leaves alone.
        throw;
    }
    // Placed after the handler, so this error reaches the caller as it is and is not classified as
    // a connection failure.
    if (keys.isEmpty())
        throw SSHSessionError(QStringLiteral("handshake"), LIBSSH2_ERROR_KEX_FAILURE,
                              QStringLiteral("the server offers no host key type we can check"));
    return keys;
}

void RcloneHostKeys::pinMissingHostKeys(const QString& name, const std::vector<RcloneRemote>& remotes,
                                        const std::stop_token& stop) {
    pinMissingHostKeysUsing(name, remotes, loadRemoteParameters,
                            [](const RcloneRemote& remote, const RcloneParameters& parameters) {
                                saveRemoteParameters(parameters, remote);
                            }, stop);
}

void RcloneHostKeys::pinMissingHostKeysUsing(const QString& name, const std::vector<RcloneRemote>& remotes,
                                             const RcloneParameterSource& load, const Store& store,
                                             const std::stop_token& stop) {
    walkChain(name, remotes, load, [&](const RcloneRemote& remote, RcloneParameters& parameters) {
        // Existing pins are left alone here, even outdated ones; replacing them is the task of
        // `repinHostKeysUsing`. A remote without a "host" gives nothing to probe.
        if (!parameters.value(kHostKeys).isEmpty() || !parameters.contains(kHost))
            return;
        parameters.insert(kHostKeys, probe(parameters.value(kHost), port(parameters), stop).join(u','));
        // Each remote is stored as soon as its keys are known, so keys pinned earlier on the chain
        // remain when a later probe throws.
        store(remote, parameters);
    });
}

bool RcloneHostKeys::repinHostKeys(const QString& name, const std::vector<RcloneRemote>& remotes,
                                   const std::stop_token& stop) {
    return repinHostKeysUsing(name, remotes, loadRemoteParameters,
                              [](const RcloneRemote& remote, const RcloneParameters& parameters) {
                                  saveRemoteParameters(parameters, remote);
                              }, stop);
}

bool RcloneHostKeys::repinHostKeysUsing(const QString& name, const std::vector<RcloneRemote>& remotes,
                                        const RcloneParameterSource& load, const Store& store,
                                        const std::stop_token& stop) {
    bool changed = false;
    walkChain(name, remotes, load, [&](const RcloneRemote& remote, RcloneParameters& parameters) {
        // The reverse of the test for pinning: only remotes that already have keys are probed
        // again.
        if (parameters.value(kHostKeys).isEmpty() || !parameters.contains(kHost))
            return;
        const QStringList probed = probe(parameters.value(kHost), port(parameters), stop);
        const QStringList pinned = pinnedKeys(parameters.value(kHostKeys));
        // Only a key that is presented but not pinned counts as a change. With A and B pinned, a
        // server showing just A changes nothing; one showing A and C has the list replaced by A
        // and C, and B is dropped.
        if (std::all_of(probed.begin(), probed.end(), [&](const QString& key) { return pinned.contains(key); }))
            return;
        parameters.insert(kHostKeys, probed.join(u','));
        store(remote, parameters);
        LogService::log(QStringLiteral("rclone: new host key pinned for ") + remote.name, LogLevel::info,
                        QStringLiteral("HostKey"));
        // Set once any remote on the chain was stored anew. The result tells the caller whether
        // another connection attempt can go differently.
        changed = true;
    });
    return changed;
}

bool RcloneHostKeys::isHostKeyError(const std::exception& error) {
    const auto* rcloneError = dynamic_cast<const RcloneError*>(&error);
    // The library reports a key mismatch only as text inside a longer message, so detection
    // depends on these exact words surviving the clean-up done by `RcloneError`.
    return rcloneError && (rcloneError->message.contains(QLatin1String("host key mismatch")) ||
                           rcloneError->message.contains(QLatin1String("no key is pinned for this algorithm")));
}

int RcloneHostKeys::port(const RcloneParameters& parameters) {
    bool isNumber = false;
    const int value = parameters.value(QStringLiteral("port")).toInt(&isNumber, 10);
    // An absent port reads as an empty string, which is not a number, so it becomes 22 just as
    // "ssh" would.
    return isNumber ? value : 22;
}

QStringList RcloneHostKeys::pinnedKeys(const QString& hostKeys) {
    QStringList keys;
    // Only the ends of a piece are trimmed, because an OpenSSH key text has a blank between type
    // and key. " a b , ,c" gives "a b" and "c".
    for (const QString& piece : hostKeys.split(u',')) {
        qsizetype start = 0, end = piece.size();
        while (start < end && (piece[start] == u' ' || piece[start] == u'\t'))
            ++start;
        while (end > start && (piece[end - 1] == u' ' || piece[end - 1] == u'\t'))
            --end;
        if (end > start)
            keys.append(piece.mid(start, end - start));
    }
    return keys;
}

} // namespace ordel

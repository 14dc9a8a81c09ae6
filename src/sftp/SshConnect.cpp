/*
 * Opens an SSH connection with libssh2: TCP connect, algorithm choice, handshake, host key check
 * and login, in that order. The session is non-blocking during these steps so that each wait can
 * observe a timeout and a stop request, and it is switched to blocking before it is handed out.
 * Around this core, connectSSH repeats an unreachable attempt once if a local network check finds
 * the host reachable after all, and connectWithMethods tries the login methods in turn, each on a
 * new connection.
 */
#include "sftp/SshConnect.h"

#include "model/Cancellation.h"
#include "model/LogService.h"
#include "sftp/HostKeyTrust.h"
#include "sftp/KnownHosts.h"
#include "sftp/LocalNetworkPermission.h"
#include "sftp/SFTPProviderError.h"
#include "sftp/SSHConnectionError.h"
#include "sftp/SshErrors.h"

#include <libssh2.h>

#include <cstdlib>
#include <cstring>

namespace ordel {

namespace {

// libssh2 1.10 has no AES-GCM and no chacha20: AES-CTR with HMAC-SHA2 it is; SHA-1 comes last.
const char* const kKeyExchanges =
    "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp256,ecdh-sha2-nistp384,ecdh-sha2-nistp521,"
    "diffie-hellman-group-exchange-sha256,diffie-hellman-group16-sha512,diffie-hellman-group18-sha512,"
    "diffie-hellman-group14-sha256,diffie-hellman-group14-sha1";
// In SSH the client's order decides: the first name here that the server also offers is used.
const char* const kCiphers = "aes128-ctr,aes192-ctr,aes256-ctr";
const char* const kMacs = "hmac-sha2-256,hmac-sha2-512,hmac-sha1";
const QStringList kHostKeyTypes{"ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521",
                                "ssh-rsa"};

// libssh2 ignores names it does not support and fails only when none is left, so an error here
// means that the whole list was unusable.
void setPreference(LIBSSH2_SESSION* session, int kind, const QByteArray& preference) {
    const int result = libssh2_session_method_pref(session, kind, preference.constData());
    if (result != 0)
        throw SSHSessionError("algorithms", result, QString::fromLatin1(preference));
}

// Has to run before the handshake, which negotiates from these lists. Ciphers and MACs are set
// once for each direction, client to server and server to client.
void setAlgorithms(LIBSSH2_SESSION* session, const QString& host, int port) {
    setPreference(session, LIBSSH2_METHOD_KEX, kKeyExchanges);
    setPreference(session, LIBSSH2_METHOD_HOSTKEY, hostKeyPreference(knownHostKeyTypes(host, port)).toLatin1());
    for (const int kind : {LIBSSH2_METHOD_CRYPT_CS, LIBSSH2_METHOD_CRYPT_SC})
        setPreference(session, kind, kCiphers);
    for (const int kind : {LIBSSH2_METHOD_MAC_CS, LIBSSH2_METHOD_MAC_SC})
        setPreference(session, kind, kMacs);
}

/// What the sign callback needs, and what it brings back when signing failed.
struct SignContext {
    const SshSigner* signer;
    // A C++ exception must not travel through libssh2's C code, so the callback parks it here and
    // offerPublicKey throws it again.
    std::exception_ptr failure;
};

// Called by libssh2 during the key login. On success it hands over a malloc'ed copy of the
// signature; on -1 the login fails, and context->failure is set only if the signer threw.
int signCallback(LIBSSH2_SESSION*, unsigned char** signature, size_t* signatureLength, const unsigned char* data,
                 size_t dataLength, void** abstract) {
    auto* context = static_cast<SignContext*>(*abstract);
    try {
        const QByteArray bytes = (*context->signer)(QByteArray(reinterpret_cast<const char*>(data), qsizetype(dataLength)));
        // libssh2 frees the signature with its allocator, the C library's by default.
        *signature = static_cast<unsigned char*>(std::malloc(size_t(bytes.size())));
        if (!*signature)
            return -1;
        std::memcpy(*signature, bytes.constData(), size_t(bytes.size()));
        *signatureLength = size_t(bytes.size());
        return 0;
    } catch (...) {
        context->failure = std::current_exception();
        return -1;
    }
}

void handshake(SshConnection& connection, const std::stop_token& stop) {
    const int result = connection.untilDone([&] { return libssh2_session_handshake(connection.session(), connection.socket()); },
                                            kSessionTimeout, stop);
    if (result == LIBSSH2_ERROR_TIMEOUT)
        throw ConnectTimeoutError(connection.host());
    if (result != 0)
        throw SSHSessionError("handshake", result, connection.lastErrorText());
}

// Valid only after the handshake. The returned pointer belongs to the session, so the key is
// copied, using its length because the blob is binary and may contain zero bytes.
HostPublicKey presentedHostKey(const SshConnection& connection) {
    size_t length = 0;
    int type = 0;
    const char* key = libssh2_session_hostkey(connection.session(), &length, &type);
    if (!key)
        throw SSHSessionError("hostkey", libssh2_session_last_errno(connection.session()), connection.lastErrorText());
    return {QByteArray(key, qsizetype(length))};
}

/// The login kinds the server still accepts; empty when the server let us in without one.
QStringList acceptedLoginKinds(SshConnection& connection, const QByteArray& username, const std::stop_token& stop) {
    LIBSSH2_SESSION* session = connection.session();
    const char* list = nullptr;
    const int result = connection.untilDone([&] {
        list = libssh2_userauth_list(session, username.constData(), unsigned(username.size()));
        // A null list has two meanings: the server accepted the login without credentials, or the
        // request failed or must be repeated. The authenticated flag tells the first from the
        // others.
        return list || libssh2_userauth_authenticated(session) ? 0 : libssh2_session_last_errno(session);
    }, kSessionTimeout, stop);
    if (result == LIBSSH2_ERROR_TIMEOUT)
        throw ConnectTimeoutError(connection.host());
    if (result != 0)
        throw SSHSessionError("authentication", result, connection.lastErrorText());
    return list ? QString::fromUtf8(list).split(u',') : QStringList();
}

int offerPublicKey(SshConnection& connection, const QByteArray& username, const SshPublicKeyOffer& offer,
                   const std::stop_token& stop) {
    // The context and the pointer to it live on this stack frame. That is enough, since libssh2
    // calls the signer only within the calls made below.
    SignContext context{&offer.sign, nullptr};
    void* abstract = &context;
    const auto* blob = reinterpret_cast<const unsigned char*>(offer.publicKeyBlob.constData());
    const int result = connection.untilDone([&] {
        return libssh2_userauth_publickey(connection.session(), username.constData(), blob,
                                          size_t(offer.publicKeyBlob.size()), signCallback, &abstract);
    }, kSessionTimeout, stop);
    // Comes before the result is looked at, so the caller sees the signer's own error and not
    // libssh2's general code for a failed callback.
    if (context.failure)
        std::rethrow_exception(context.failure);
    return result;
}

// No password-change callback is passed, so an expired password is not replaced here but comes
// back as an error code.
int offerPassword(SshConnection& connection, const QByteArray& username, const SshPasswordOffer& offer,
                  const std::stop_token& stop) {
    return connection.untilDone([&] {
        return libssh2_userauth_password_ex(connection.session(), username.constData(), unsigned(username.size()),
                                            offer.password.constData(), unsigned(offer.password.size()), nullptr);
    }, kSessionTimeout, stop);
}

void authenticate(SshConnection& connection, const SshAuthMethod& method, const std::stop_token& stop) {
    const QByteArray username = method.username.toUtf8();
    const QStringList kinds = acceptedLoginKinds(connection, username, stop);
    // Asking for the accepted kinds can itself log the user in; then the configured method is not
    // used at all.
    if (libssh2_userauth_authenticated(connection.session()))
        return;
    // The variant holds one of two types, so one of these pointers is set and the other is null.
    // The choices below rely on that.
    const auto* key = std::get_if<SshPublicKeyOffer>(&method.offer);
    const auto* password = std::get_if<SshPasswordOffer>(&method.offer);
    // A method the server does not take makes no offer at all.
    if (!kinds.contains(key ? QStringLiteral("publickey") : QStringLiteral("password")))
        throw SSHAuthenticationRefusedError(method.username);
    const int result = key ? offerPublicKey(connection, username, *key, stop) : offerPassword(connection, username, *password, stop);
    if (result == LIBSSH2_ERROR_TIMEOUT)
        throw ConnectTimeoutError(connection.host());
    // Both codes mean that the server turned the credentials down. They are kept apart from other
    // session errors, which carry libssh2's code and text.
    if (result == LIBSSH2_ERROR_AUTHENTICATION_FAILED || result == LIBSSH2_ERROR_PUBLICKEY_UNVERIFIED)
        throw SSHAuthenticationRefusedError(method.username);
    if (result != 0)
        throw SSHSessionError("authentication", result, connection.lastErrorText());
}

SshConnection openAuthenticated(const QString& host, int port, const SshAuthMethod& method, const std::stop_token& stop) {
    // This deadline covers the TCP connect alone; the handshake and the login steps each get their
    // own kSessionTimeout afterwards.
    SocketHandle socket = connectTcp(host, port, std::chrono::steady_clock::now() + kConnectTimeout, stop);
    SshConnection connection(std::move(socket), host, port);
    LIBSSH2_SESSION* session = connection.session();
    setAlgorithms(session, host, port);
    libssh2_session_set_blocking(session, 0);
    handshake(connection, stop);
    // The session timeout does not run here: the user may take their time over the key.
    OrdelHostKeyValidator(host, port).validate(presentedHostKey(connection), stop);
    // A stop may have arrived during the host key check. Login starts only after this test, so no
    // credentials go out before the key was validated or after a cancellation.
    throwIfCancelled(stop);
    authenticate(connection, method, stop);
    libssh2_session_set_blocking(session, 1);
    return connection;
}

} // namespace

// Puts the types already recorded for the host first, so that a server with several keys presents
// one that can be compared. A recorded "ssh-rsa" gives "ssh-rsa,ssh-ed25519,..."; unsupported
// types and repeats are dropped, and with nothing recorded the default order remains.
QString hostKeyPreference(const QStringList& recordedTypes) {
    QStringList order;
    for (const QString& type : recordedTypes + kHostKeyTypes)
        if (kHostKeyTypes.contains(type) && !order.contains(type))
            order.append(type);
    return order.join(u',');
}

SshConnection connectSSHOnce(const QString& host, int port, const SshAuthMethod& method, const std::stop_token& stop) {
    try {
        return openAuthenticated(host, port, method, stop);
    } catch (const std::exception& error) {
        // An error that cannot be classified is rethrown with its original type, which
        // connectWithMethods needs to decide whether to try the next method.
        auto classified = classifyConnectionError(error, host, port);
        if (!classified)
            throw;
        LogService::log(host + ":" + QString::number(port) + " connection failed: " + QString::fromUtf8(error.what()),
                        LogLevel::warning, "SFTPProvider");
        throw *classified;
    }
}

SshConnection connectSSH(const QString& host, int port, const SshAuthMethod& method, const std::stop_token& stop) {
    try {
        return connectSSHOnce(host, port, method, stop);
    } catch (const SSHConnectionError& error) {
        if (error.cause.kind != SSHConnectionCause::Kind::unreachable)
            throw;
        using Outcome = LocalNetworkPermission::Outcome;
        switch (LocalNetworkPermission::check(host, port, kLocalNetworkCheckTimeout, stop)) {
        // The second attempt runs inside the handler, so its errors go straight to the caller and
        // there is no third attempt.
        case Outcome::reachable: return connectSSHOnce(host, port, method, stop);
        case Outcome::denied:
            throw SSHConnectionError(host, port, SSHConnectionCause::of(SSHConnectionCause::Kind::localNetworkDenied));
        case Outcome::unreachable:
            throw SSHConnectionError(host, port, SSHConnectionCause::of(SSHConnectionCause::Kind::unreachable));
        }
        throw;
    }
}

SshConnection connectWithMethods(const QString& host, int port, const std::vector<SshAuthMethod>& methods,
                                 const std::stop_token& stop) {
    if (methods.empty())
        throw SFTPProviderError::authenticationFailed("No authentication methods available");
    // The loop has no end condition because every path leaves by return or throw. With two
    // methods, a refusal at i = 0 moves on, and one at i = 1 is rethrown since i + 1 equals the
    // size. The caller thus sees the last method's error.
    for (size_t i = 0;; ++i) {
        throwIfCancelled(stop);
        try {
            return connectSSH(host, port, methods[i], stop);
        } catch (const SSHConnectionError&) {
            // A connection failure does not depend on the login method, so the remaining methods
            // are not tried.
            throw;
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            // A host key problem would meet every other method as well, so it ends the loop at
            // once.
            if (isHostKeyError(error) || i + 1 == methods.size())
                throw;
        }
    }
}

// An empty path, "." and "~" become the folder in which the server starts the session. An absolute
// path is returned unchanged without asking the server; "docs" is resolved as "./docs".
QString resolveBasePath(SshConnection& connection, const QString& basePath) {
    if (basePath.isEmpty() || basePath == u'.' || basePath == u'~')
        return connection.realpath(QStringLiteral("."));
    if (basePath.startsWith(u'/'))
        return basePath;
    return connection.realpath("./" + basePath);
}

// The text is searched too, so an error that only carries the name in its message, without being
// of that type, also counts.
bool isHostKeyError(const std::exception& error) {
    return dynamic_cast<const HostKeyError*>(&error) || QByteArray(error.what()).contains("HostKeyError");
}

} // namespace ordel

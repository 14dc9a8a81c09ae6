/*
 * Turns the keys an SSH agent lists into public-key login methods. The socket path from the
 * environment is used twice: once to list the identities, then again inside each method, whose
 * callback holds a copy of the key and asks the agent for a signature when it is called.
 * Identities of an unsupported type or with an unreadable blob are left out and the others still
 * count. The private half stays in the agent, so its socket must still answer at signing time.
 */
#include "sftp/SSHAgentKeys.h"

#include "sftp/SshWire.h"

namespace ordel {

namespace {

constexpr std::uint32_t kRsaSha256Flag = 2;

struct AgentKeyType {
    const char* agentName;
    SSHAgentKey::Kind kind;
};

constexpr AgentKeyType kAgentKeyTypes[] = {
    {"ssh-ed25519", SSHAgentKey::Kind::ed25519},
    {"ssh-rsa", SSHAgentKey::Kind::rsa},
    {"ecdsa-sha2-nistp256", SSHAgentKey::Kind::ecdsaP256},
    {"ecdsa-sha2-nistp384", SSHAgentKey::Kind::ecdsaP384},
    {"ecdsa-sha2-nistp521", SSHAgentKey::Kind::ecdsaP521},
};

} // namespace

QString SSHAgentKey::typeName() const {
    switch (kind) {
    case Kind::ed25519: return QStringLiteral("ssh-ed25519");
    case Kind::rsa: return QStringLiteral("rsa-sha2-256");
    case Kind::ecdsaP256: return QStringLiteral("ecdsa-sha2-nistp256");
    case Kind::ecdsaP384: return QStringLiteral("ecdsa-sha2-nistp384");
    case Kind::ecdsaP521: return QStringLiteral("ecdsa-sha2-nistp521");
    }
    return {};
}

// RSA needs the flag because an agent asked without it signs with SHA-1, which would contradict
// the "rsa-sha2-256" name in the offered blob.
std::uint32_t SSHAgentKey::signFlags() const { return kind == Kind::rsa ? kRsaSha256Flag : 0; }

// An Ed25519 `publicPart` is the bare key and gets its length prefix here; the other kinds kept
// their fields framed, so they go in raw. For RSA the new type name makes the result differ from
// `keyBlob`, which is why `sign` names the key by `keyBlob` instead.
QByteArray SSHAgentKey::publicKeyBlob() const {
    SshWireWriter writer;
    writer.string(typeName().toUtf8());
    if (kind == Kind::ed25519)
        writer.string(publicPart);
    else
        writer.raw(publicPart);
    return writer.bytes();
}

QByteArray SSHAgentKey::sign(const QByteArray& data) const {
    const auto blob = SSHAgentClient(agentSocketPath).signWithAgent(keyBlob, data, signFlags());
    if (!blob)
        throw SSHAgentError(SSHAgentError::Kind::signFailed);
    SshWireReader reader(*blob);
    reader.readString(); // the agent's algorithm name; the flags already chose it
    const auto signature = reader.readString();
    if (!signature)
        throw SSHAgentError(SSHAgentError::Kind::invalidSignature);
    return *signature;
}

std::optional<SSHAgentKey> agentPrivateKey(const SSHAgentClient::AgentKey& identity, const QString& socketPath) {
    for (const AgentKeyType& type : kAgentKeyTypes) {
        if (identity.keyType != QLatin1String(type.agentName))
            continue;
        SshWireReader reader(identity.blob);
        // Reading the type name moves the reader past it, so that `remaining` below starts at the
        // key body.
        if (!reader.readString())
            return std::nullopt;
        if (type.kind != SSHAgentKey::Kind::ed25519)
            return SSHAgentKey{type.kind, identity.blob, reader.remaining(), socketPath};
        const auto publicKey = reader.readString();
        if (!publicKey || publicKey->size() != 32)
            return std::nullopt;
        return SSHAgentKey{type.kind, identity.blob, *publicKey, socketPath};
    }
    return std::nullopt;
}

std::vector<SshAuthMethod> agentAuthMethods(const QString& username) {
    if (!qEnvironmentVariableIsSet("SSH_AUTH_SOCK"))
        return {};
    const QString socketPath = qEnvironmentVariable("SSH_AUTH_SOCK");
    std::vector<SshAuthMethod> methods;
    for (const auto& identity : SSHAgentClient(socketPath).listIdentities()) {
        const auto key = agentPrivateKey(identity, socketPath);
        if (!key)
            continue;
        methods.push_back({username, SshPublicKeyOffer{key->publicKeyBlob(), [key = *key](const QByteArray& data) {
                                                           return key.sign(data);
                                                       }}});
    }
    return methods;
}

} // namespace ordel

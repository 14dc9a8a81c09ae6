#pragma once

#include "sftp/SSHAgentClient.h"
#include "sftp/SshAuthMethod.h"

#include <optional>
#include <vector>

namespace ordel {

/// A key held by the SSH agent: we know its public part and ask the agent for every signature.
struct SSHAgentKey {
    enum class Kind { ed25519, rsa, ecdsaP256, ecdsaP384, ecdsaP521 };
    Kind kind;
    QByteArray keyBlob;    ///< the agent's blob, naming the key in sign requests
    QByteArray publicPart; ///< Ed25519: the 32 key bytes; others: the blob after its type name
    QString agentSocketPath;

    /// The name of key, public key and signature: RSA keys always sign with SHA-256, as "rsa-sha2-256".
    QString typeName() const;
    std::uint32_t signFlags() const;
    /// Type name followed by the public-key body: the agent's own blob for Ed25519 and ECDSA keys.
    QByteArray publicKeyBlob() const;
    /// The signature bytes of `data`; throws `SSHAgentError` (signFailed, invalidSignature).
    QByteArray sign(const QByteArray& data) const;
};

/// The agent-backed key for one identity, or nothing for unsupported types and blobs that do not fit.
std::optional<SSHAgentKey> agentPrivateKey(const SSHAgentClient::AgentKey& identity, const QString& socketPath);

/// One public-key method per usable key of the agent at SSH_AUTH_SOCK, in the agent's order;
/// empty without an agent. Never throws.
std::vector<SshAuthMethod> agentAuthMethods(const QString& username);

} // namespace ordel

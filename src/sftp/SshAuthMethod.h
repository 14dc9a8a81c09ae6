#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <variant>

namespace ordel {

/// Signs the data the SSH library hands over during public-key authentication and returns the
/// signature bytes without the algorithm-name framing; throws on failure.
using SshSigner = std::function<QByteArray(const QByteArray& data)>;

/// A key offered to the server: the private half stays with the signer (agent or key file).
struct SshPublicKeyOffer {
    QByteArray publicKeyBlob; ///< sent to the server; its first string names the signature algorithm
    SshSigner sign;
};

/// A password; never logged, never part of an error text.
struct SshPasswordOffer {
    QByteArray password;
};

/// One way of logging in; each connection attempt tries exactly one method, and a key method
/// makes at most one offer.
struct SshAuthMethod {
    QString username;
    std::variant<SshPublicKeyOffer, SshPasswordOffer> offer;
};

} // namespace ordel

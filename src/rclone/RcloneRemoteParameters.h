#pragma once

#include "platform/Keychain.h"
#include "rclone/RcloneResolution.h"

namespace ordel {

/// The keychain service under which every remote's parameters are stored.
inline constexpr auto kRcloneKeychainService = "com.velmora.ordel.rclone";

/// The keychain item of a remote's parameters.
KeychainQuery remoteKeychainQuery(const RcloneRemote& remote);
/// Stores the parameters as a JSON object of texts; throws on a keychain failure.
void saveRemoteParameters(const RcloneParameters& parameters, const RcloneRemote& remote);
/// The stored parameters; empty when there is no item. Throws on a keychain or decoding failure.
RcloneParameters loadRemoteParameters(const RcloneRemote& remote);

/// `resolveRemoteUsing` with the parameters stored in the keychain.
QString resolveRemote(const QString& name, const QString& path, const std::vector<RcloneRemote>& remotes,
                      const QSet<QString>& visited = {});

} // namespace ordel

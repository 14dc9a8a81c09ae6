#pragma once

#include "model/OrdelConfig.h"
#include "rclone/RcloneResolution.h"
#include "model/ConnectionTestOutcome.h"

#include <QString>

#include <exception>
#include <optional>
#include <stop_token>
#include <vector>

namespace ordel {

/// The text shown for a failed rclone connection test: the login-refused text for the
/// services' authentication failures, else the error's own description.
QString isAuthFailureMessage(const std::exception& error);

/// What a test of the remote editor found, and the "host_keys" pinned for the tested remote.
struct RcloneRemoteTestResult {
    ConnectionTestOutcome outcome;
    std::optional<QString> pinnedHostKeys;
};

/// Tries the remote with the editor's parameters before anything is saved: pins missing sftp
/// host keys (asking the host-key trust), resolves, connects and checks the root; after a
/// host-key error it re-pins once and tries once more. Keys of the tested remote stay in the
/// result; keys of other remotes of the chain are written to their keychain items at once.
/// A stop request ends it between steps and in the middle of a host-key probe (a call into the
/// library runs to its end). Blocks on the network and the keychain: call it off the UI
/// thread. Never throws.
RcloneRemoteTestResult testRcloneRemote(const RcloneRemote& tested, const RcloneParameters& parameters,
                                        const std::vector<RcloneRemote>& configured, std::stop_token stop);

/// The same road for a path on a configured remote, with every parameter from the keychain.
ConnectionTestOutcome testRcloneEndpoint(const QString& name, const QString& path,
                                         const std::vector<RcloneRemote>& remotes, std::stop_token stop);

} // namespace ordel

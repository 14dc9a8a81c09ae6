#pragma once

#include "rclone/RcloneResolution.h"

#include <QStringList>

#include <exception>
#include <functional>
#include <stop_token>

namespace ordel {

/// Keeps the "host_keys" parameter of rclone sftp remotes filled with the server's keys, as the
/// user's host-key trust accepts them, because the library reaches a server only through them.
class RcloneHostKeys {
public:
    using Store = std::function<void(const RcloneRemote&, const RcloneParameters&)>;

    /// The server's host keys as OpenSSH texts, one per key type it offers that we can probe,
    /// the key the SSH client prefers first; each is decided by `HostKeyTrust`. A probe
    /// handshake stops at the host key and never logs in. Throws `HostKeyError`,
    /// `SSHConnectionError`, `CancellationError` or the SSH library's error.
    static QStringList probe(const QString& host, int port, const std::stop_token& stop = {});

    /// Probes and stores the keys of every sftp remote on the remote's chain that has none.
    static void pinMissingHostKeys(const QString& name, const std::vector<RcloneRemote>& remotes,
                                   const std::stop_token& stop = {});
    static void pinMissingHostKeysUsing(const QString& name, const std::vector<RcloneRemote>& remotes,
                                        const RcloneParameterSource& load, const Store& store,
                                        const std::stop_token& stop = {});

    /// Probes every pinned sftp remote on the chain again and replaces pinned keys the server no
    /// longer presents. True when a key changed.
    static bool repinHostKeys(const QString& name, const std::vector<RcloneRemote>& remotes,
                              const std::stop_token& stop = {});
    static bool repinHostKeysUsing(const QString& name, const std::vector<RcloneRemote>& remotes,
                                   const RcloneParameterSource& load, const Store& store,
                                   const std::stop_token& stop = {});

    /// An `RcloneError` saying that the server's key is not among the pinned ones.
    static bool isHostKeyError(const std::exception& error);

    /// The port of an sftp remote: "port" when it is a decimal integer, else 22.
    static int port(const RcloneParameters& parameters);
    /// The pieces of a "host_keys" value, blanks and tabs trimmed, empty pieces dropped.
    static QStringList pinnedKeys(const QString& hostKeys);
};

} // namespace ordel

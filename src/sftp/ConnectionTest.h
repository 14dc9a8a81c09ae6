#pragma once

#include "model/Endpoint.h"
#include "model/SyncOptions.h"

#include <QString>

#include <exception>

namespace ordel {

/// What a connection test of an endpoint sheet found.
struct ConnectionTestOutcome {
    enum class Kind { failed, success, folderMissing };
    Kind kind = Kind::failed;
    /// The text to show when the test failed.
    QString message;

    static ConnectionTestOutcome failed(QString message) { return {Kind::failed, std::move(message)}; }
    static ConnectionTestOutcome success() { return {Kind::success, {}}; }
    static ConnectionTestOutcome folderMissing() { return {Kind::folderMissing, {}}; }
    bool operator==(const ConnectionTestOutcome&) const = default;
};

/// Connects as a sync would, checks the base folder and disconnects. Never throws.
ConnectionTestOutcome testSFTPConnection(const Endpoint& endpoint);

/// The text shown for a failed connect to `host`.
QString connectionTestMessage(const std::exception& error, const QString& host);

} // namespace ordel

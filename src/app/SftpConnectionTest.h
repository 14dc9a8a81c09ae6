#pragma once

#include "model/ConnectionTestOutcome.h"
#include "model/Endpoint.h"

#include <QString>

#include <exception>
#include <stop_token>

namespace ordel {

/// Connects as a sync would, checks the base folder and disconnects. A stop request ends it
/// at the next step of the connection. Blocks on the network: call it off the UI thread.
/// Never throws.
ConnectionTestOutcome testSFTPConnection(const Endpoint& endpoint, std::stop_token stop);

/// The text shown for a failed connect to `host`.
QString connectionTestMessage(const std::exception& error, const QString& host);

} // namespace ordel

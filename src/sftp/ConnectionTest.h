#pragma once

#include "model/ConnectionTestOutcome.h"
#include "model/Endpoint.h"
#include "model/SyncOptions.h"

#include <QString>

#include <exception>

namespace ordel {

/// Connects as a sync would, checks the base folder and disconnects. Never throws.
ConnectionTestOutcome testSFTPConnection(const Endpoint& endpoint);

/// The text shown for a failed connect to `host`.
QString connectionTestMessage(const std::exception& error, const QString& host);

} // namespace ordel

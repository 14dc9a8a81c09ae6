#pragma once

#include "model/ConnectionTestOutcome.h"
#include "model/Endpoint.h"

#include <stop_token>

namespace ordel {

/// Connects as a sync would, checks the base folder and disconnects. A stop request ends it
/// at the next step of the connection. Blocks on the network: call it off the UI thread.
/// Never throws.
ConnectionTestOutcome testSFTPConnection(const Endpoint& endpoint, std::stop_token stop);

} // namespace ordel

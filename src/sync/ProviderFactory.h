#pragma once

#include "model/Endpoint.h"
#include "model/Error.h"
#include "model/OrdelConfig.h"
#include "model/SyncOptions.h"
#include "providers/SyncProvider.h"

#include <functional>
#include <memory>
#include <vector>

namespace ordel {

/// An endpoint type whose backend this build does not have: connecting to it fails.
class BackendUnavailableError : public Error {
public:
    explicit BackendUnavailableError(const Endpoint& endpoint);
};

/// The backend of one side, by endpoint type; nothing is connected yet. Throws
/// `BackendUnavailableError` for a type without a backend; callers treat that as a failed
/// connection.
std::unique_ptr<SyncProvider> makeProvider(const Endpoint& endpoint, SymlinkMode symlinkMode, int scanConcurrency,
                                           const std::vector<RcloneRemote>& rcloneRemotes);

/// Builds the backend of one side for a run; the orchestrator's own is `makeProvider` over the
/// job's rclone remotes.
using ProviderMaker =
    std::function<std::unique_ptr<SyncProvider>(const Endpoint& endpoint, SymlinkMode symlinkMode, int scanConcurrency)>;

/// The thread count of a side: the job's entry under the endpoint's host label, else 10.
int hostThreadCount(const SyncOptions& options, const Endpoint& endpoint);

} // namespace ordel

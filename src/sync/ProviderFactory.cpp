/*
 * Chooses the backend of one side from its endpoint type and looks up how many threads its host
 * gets. Local and SMB endpoints share the local file backend, built on the endpoint's local path.
 */
#include "sync/ProviderFactory.h"

#include "model/Texts.h"
#include "providers/LocalProvider.h"
#include "rclone/RcloneProvider.h"
#include "sftp/SFTPProvider.h"

namespace ordel {

namespace {

constexpr int kDefaultHostThreads = 10;

} // namespace

BackendUnavailableError::BackendUnavailableError(const Endpoint& endpoint)
    : Error(localized("error.backend.unavailable %@", {endpoint.displayString()})) {}

std::unique_ptr<SyncProvider> makeProvider(const Endpoint& endpoint, SymlinkMode symlinkMode, int scanConcurrency,
                                           const std::vector<RcloneRemote>& rcloneRemotes) {
    switch (endpoint.type) {
    case EndpointType::local:
    case EndpointType::smb:
        return std::make_unique<LocalProvider>(endpoint.localPath(), symlinkMode, scanConcurrency);
    case EndpointType::sftp:
        return std::make_unique<SFTPProvider>(endpoint, symlinkMode, scanConcurrency);
    case EndpointType::rclone:
        return std::make_unique<RcloneProvider>(endpoint, rcloneRemotes, scanConcurrency);
    // A type with no case above leaves the switch and ends in the throw, so the caller does not
    // receive a null provider.
    default:
        break;
    }
    throw BackendUnavailableError(endpoint);
}

int hostThreadCount(const SyncOptions& options, const Endpoint& endpoint) {
    return int(options.hostThreads.value(endpoint.hostLabel(), kDefaultHostThreads));
}

} // namespace ordel

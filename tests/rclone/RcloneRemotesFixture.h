#pragma once

// Remotes and endpoints for the tests of the program's rclone layer.

#include "model/Endpoint.h"
#include "model/OrdelConfig.h"
#include "rclone/RcloneProvider.h"
#include "rclone/RcloneRemoteParameters.h"

#include <QUuid>

#include <memory>

namespace ordel::test {

inline RcloneRemote rcloneRemote(const QString& name, const QString& type) { return {QUuid::createUuid(), name, type}; }

inline Endpoint rcloneEndpoint(const QString& remoteName, const QString& path) {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.type = EndpointType::rclone;
    endpoint.path = path;
    endpoint.rcloneRemote = remoteName;
    return endpoint;
}

/// A connected backend on `folder` of a remote of type "local", the way jobs reach it.
inline std::unique_ptr<RcloneProvider> connectedLocalProvider(const QString& folder, int scanConcurrency = 4) {
    auto provider = std::make_unique<RcloneProvider>(rcloneEndpoint("disk", folder),
                                                     std::vector{rcloneRemote("disk", "local")}, scanConcurrency);
    provider->connect({});
    return provider;
}

} // namespace ordel::test

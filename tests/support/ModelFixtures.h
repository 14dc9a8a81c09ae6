/*
 * Builds endpoints, folder pairs and jobs for tests, each builder resting on the one before it.
 * Every call draws a new QUuid, so two results with equal paths still differ by identifier.
 */
#pragma once

#include "model/SyncJob.h"

#include <QUuid>

#include <optional>

namespace ordel::test {

/// An endpoint with a fresh identifier.
inline Endpoint makeEndpoint(EndpointType type, const QString& path, std::optional<MountOrigin> origin = std::nullopt) {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.type = type;
    endpoint.path = path;
    endpoint.mountOrigin = std::move(origin);
    return endpoint;
}

inline Endpoint localEndpoint(const QString& path, std::optional<MountOrigin> origin = std::nullopt) {
    return makeEndpoint(EndpointType::local, path, std::move(origin));
}

/// A pair with a fresh identifier.
inline FolderPair pairOf(const Endpoint& source = {}, const Endpoint& target = {}, bool enabled = true) {
    // Only the pair gets a new identifier here; the endpoints keep theirs, so a default endpoint
    // stays without one from makeEndpoint.
    FolderPair pair;
    pair.id = QUuid::createUuid();
    pair.source = source;
    pair.target = target;
    pair.enabled = enabled;
    return pair;
}

/// A job of one pair of local folders.
inline SyncJob localJob(const QString& source, const QString& target, SyncMode mode) {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = QStringLiteral("local pair");
    job.syncMode = mode;
    job.pairs = {pairOf(localEndpoint(source), localEndpoint(target))};
    return job;
}

} // namespace ordel::test

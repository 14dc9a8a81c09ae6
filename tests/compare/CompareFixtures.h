#pragma once

#include "model/SyncJob.h"

#include <QDateTime>
#include <QUuid>

namespace ordel::test {

/// A whole second in UTC, the usual base of the listings in these tests.
inline const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

inline Endpoint localEndpoint(const QString& path) {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.type = EndpointType::local;
    endpoint.path = path;
    return endpoint;
}

/// A pair with a fresh identifier.
inline FolderPair pairOf(const Endpoint& source = {}, const Endpoint& target = {}) {
    FolderPair pair;
    pair.id = QUuid::createUuid();
    pair.source = source;
    pair.target = target;
    return pair;
}

} // namespace ordel::test

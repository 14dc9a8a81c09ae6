#pragma once

// Remotes and endpoints for the tests of the program's rclone layer.

#include "ModelFixtures.h"
#include "TestHome.h"

#include "model/Endpoint.h"
#include "model/OrdelConfig.h"
#include "rclone/RcloneProvider.h"
#include "rclone/RcloneRemoteParameters.h"
#include "sync/SyncOrchestrator.h"

#include <QFile>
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

/// Compares and syncs a mirror job from a local folder to `target`, an rclone endpoint.
inline SyncResult mirrorToRemote(const QString& source, const Endpoint& target, std::vector<RcloneRemote> remotes) {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.syncMode = SyncMode::mirror;
    job.pairs = {pairOf(localEndpoint(source), target)};
    SyncOrchestrator orchestrator(job, std::move(remotes));
    orchestrator.runComparison({});
    return orchestrator.runSync(orchestrator.comparisonTrees(), {});
}

/// Writes a file whose modification time lies `ageSeconds` in the past.
inline void writeAgedFile(const QString& path, const QByteArray& content, qint64 ageSeconds) {
    writeFile(path, content);
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
}

} // namespace ordel::test

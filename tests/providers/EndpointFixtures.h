#pragma once

#include "TestHome.h"
#include "model/SyncJob.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace ordel::test {

inline Endpoint makeEndpoint(EndpointType type, const QString& path, std::optional<MountOrigin> origin = std::nullopt) {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.type = type;
    endpoint.path = path;
    endpoint.mountOrigin = std::move(origin);
    return endpoint;
}

inline FolderPair makePair(const Endpoint& source, const Endpoint& target) {
    FolderPair pair;
    pair.id = QUuid::createUuid();
    pair.source = source;
    pair.target = target;
    return pair;
}

/// Writes a one-line mount table in which the device holding `path` is mounted at
/// `mountPoint` as `type` from `source`; returns the table's path.
inline QString writeMountTable(const QString& table, const QString& path, const QString& mountPoint,
                               const QString& type, const QString& source) {
    struct stat status {};
    stat(QFile::encodeName(path).constData(), &status);
    writeFile(table, QStringLiteral("30 1 %1:%2 / %3 rw - %4 %5 rw\n")
                         .arg(major(status.st_dev))
                         .arg(minor(status.st_dev))
                         .arg(mountPoint, type, source)
                         .toUtf8());
    return table;
}

} // namespace ordel::test

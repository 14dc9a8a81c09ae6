#pragma once

#include "ModelFixtures.h"
#include "TestHome.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace ordel::test {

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

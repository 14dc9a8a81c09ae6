#pragma once

#include "compare/RelativePath.h"

#include <QDateTime>
#include <QString>

namespace ordel {

/// A relative path the backends may act on: not empty, no leading "/", no NUL, and no
/// component that is empty, "." or "..".
bool isSafeRelativePath(const QString& path);

/// ".ordel-" + 8 lower-case hexadecimal digits + ".tmp": the name of a write in progress.
bool isTemporaryName(QStringView name);

/// A temporary file of ours that no running write can own: a live one is written to
/// continuously, so one untouched for more than an hour was left behind by a run that died.
bool isStaleTemporary(QStringView name, const QDateTime& modified, const QDateTime& now);

/// A fresh temporary sibling of `absolutePath`, named so that `isTemporaryName` accepts it.
QString temporaryPath(const QString& absolutePath);

/// Whether a link at `linkPath` (relative) with this target text resolves inside the base
/// folder, judged on the texts alone.
bool linkStaysInside(const QString& linkPath, const QString& target);

/// The stored spelling of `relativePath` from a listing's disk paths; a path below a listed
/// folder keeps that folder's spelling, and an unlisted path is its own spelling.
QString diskRelativePath(const PathMap<QString>& diskPaths, const QString& relativePath);

/// Names a folder removal may sweep away: desktop metadata, "._" companions and temporary files.
bool isJunkName(const QString& name);

} // namespace ordel

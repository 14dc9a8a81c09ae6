#pragma once

#include "model/SyncOptions.h"

#include <QByteArray>
#include <QStringList>

namespace ordel {

/// One word for `sh`: the bytes inside single quotes, each single quote written as '\''.
/// Nothing inside can end the word, expand or run anything, whatever the bytes are.
QByteArray shellQuoted(const QByteArray& text);

/// The remote folder as find's starting point: with a trailing "/", and "./" in front of a
/// path that is not absolute, so that a name beginning with "-" is never read as an option.
QByteArray findStartingPoint(const QByteArray& basePath);

/// Server-side pruning of excluded top-level folders: one `-path` test for each exclude of
/// the plain form "/name/"; empty when there is none. Ends with a blank when not empty.
QByteArray findPruneClause(const QByteArray& basePath, const QStringList& excludes);

/// The shell command that lists everything below `basePath` as NUL-separated records and ends
/// with the marker field "__ORDEL_FIND_EXIT__" followed by find's exit status.
QByteArray findCommand(const QByteArray& basePath, SymlinkMode mode, const QByteArray& pruneClause);

} // namespace ordel

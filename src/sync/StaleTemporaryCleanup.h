#pragma once

#include "compare/RelativePath.h"
#include "model/LogLine.h"
#include "providers/SyncProvider.h"

#include <functional>

namespace ordel {

using RunLogger = std::function<void(const QString& text, LogLine::Kind kind)>;

/// Deletes our temporary files that runs which died left behind (never to the Trash: they
/// were never the user's files), with one log line per folder. A file is checked again just
/// before it goes, so one written to since the scan stays. A failure is a warning only.
void removeStaleTemporaries(SyncProvider& provider, const PathSet& paths, const RunLogger& log);

} // namespace ordel

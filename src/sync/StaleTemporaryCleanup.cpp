/*
 * Looks at each listed path afresh, deletes it only if it still counts as a stale temporary, and
 * tallies the deletions by parent folder for a closing summary. An exception is caught per file,
 * so one failure does not keep the rest from being tried.
 */
#include "sync/StaleTemporaryCleanup.h"

#include "model/Texts.h"
#include "providers/PathRules.h"
#include "model/Error.h"

#include <QDateTime>

#include <map>

namespace ordel {

namespace {

/// Whether the file at `path` is still a stale temporary; failures to look are thrown.
bool stillStale(SyncProvider& provider, const QString& path) {
    const FileEntry current = provider.stat(path);
    return !current.isDirectory && isStaleTemporary(lastPathComponent(path), current.modificationDate,
                                                    QDateTime::currentDateTimeUtc());
}

} // namespace

void removeStaleTemporaries(SyncProvider& provider, const PathSet& paths, const RunLogger& log) {
    std::map<QString, qint64, decltype(&pathLess)> removedByFolder(&pathLess);
    for (const QString& path : paths) {
        try {
            if (!stillStale(provider, path))
                continue;
            provider.deleteFile(path);
            // Counted only after the deletion has returned, so a folder where nothing was removed
            // gets no summary line.
            removedByFolder[parentPath(path)] += 1;
        } catch (const std::exception& error) {
            log(localized("log.staleTemporaries.failed %@ %@", {path, errorText(error)}),
                LogLine::Kind::warning);
        }
    }
    for (const auto& [folder, count] : removedByFolder)
        log(localized("log.staleTemporaries.removed %lld %@",
                      {count, folder.isEmpty() ? QStringLiteral("/") : folder}),
            LogLine::Kind::info);
}

} // namespace ordel

/*
 * Assembles a new job in memory and returns it by value, without storing it anywhere. Its
 * identifier is drawn on every call, so two jobs made in a row stay distinct.
 */
#include "app/DefaultJob.h"

#include "app/JobEditRules.h"

namespace ordel {

SyncJob makeDefaultJob() {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.pairs = {makeNewPair()};
    job.syncMode = SyncMode::mirror;
    job.comparison = ComparisonMethod::timeAndSize;
    // Stored as patterns of the job, so they show in the editor like patterns the user typed.
    job.globalFilters.excludes = {QStringLiteral(".DS_Store"),        QStringLiteral("._*"),
                                  QStringLiteral(".Trashes/"),        QStringLiteral(".Spotlight-V100/"),
                                  QStringLiteral(".fseventsd/"),      QStringLiteral(".TemporaryItems/"),
                                  QStringLiteral("Thumbs.db")};
    // The options are written out one by one, so new jobs keep these values even if the defaults
    // of the options type change.
    job.options.preservePermissions = true;
    job.options.symlinkMode = SymlinkMode::follow;
    job.options.deletePolicy = DeletePolicy::trash;
    job.options.ignoreErrors = false;
    job.options.retryCount = 0;
    job.options.retryDelay = 5.0;
    job.options.operationTimeout = 120.0;
    job.options.hostThreads.clear();
    return job;
}

} // namespace ordel

#include "app/DefaultJob.h"

namespace ordel {

namespace {

Endpoint emptyLocalEndpoint() {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.type = EndpointType::local;
    return endpoint;
}

} // namespace

SyncJob makeDefaultJob() {
    SyncJob job;
    job.id = QUuid::createUuid();
    FolderPair pair;
    pair.id = QUuid::createUuid();
    pair.source = emptyLocalEndpoint();
    pair.target = emptyLocalEndpoint();
    pair.enabled = true;
    job.pairs = {pair};
    job.syncMode = SyncMode::mirror;
    job.comparison = ComparisonMethod::timeAndSize;
    // Stored as patterns of the job, so they show in the editor like patterns the user typed.
    job.globalFilters.excludes = {QStringLiteral(".DS_Store"),        QStringLiteral("._*"),
                                  QStringLiteral(".Trashes/"),        QStringLiteral(".Spotlight-V100/"),
                                  QStringLiteral(".fseventsd/"),      QStringLiteral(".TemporaryItems/"),
                                  QStringLiteral("Thumbs.db")};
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

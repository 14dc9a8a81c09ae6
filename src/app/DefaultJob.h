#pragma once

#include "model/SyncJob.h"

namespace ordel {

/// The job every New job action adds: one local-to-local pair with empty paths, mirror mode,
/// the usual system clutter excluded, deletions to the trash. Four fresh identifiers per call.
SyncJob makeDefaultJob();

} // namespace ordel

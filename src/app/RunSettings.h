#pragma once

#include "model/SyncJob.h"

namespace ordel {

/// Whether a sync may run with a comparison made of `compared` now that the job is stored as
/// `stored`: everything that decides what is copied or deleted is unchanged (pairs and their
/// endpoints, mode, comparison method, filters, options). Names, notes, group, the last result
/// and recorded mount origins do not count.
bool sameRunSettings(const SyncJob& compared, const SyncJob& stored);

} // namespace ordel

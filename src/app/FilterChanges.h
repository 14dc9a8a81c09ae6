#pragma once

#include "model/SyncJob.h"

#include <QUuid>

namespace ordel {

// Whether an edit of a job's filters made from the compare window calls for a new comparison.
// Added excludes do not: the window applies them to the current trees at once. Anything that
// can bring paths back, or changes which files count as newest, does.

/// The pair's own filters; none when it has none or the job has no pair with that id.
std::optional<FilterSet> pairFiltersOf(const SyncJob& job, const QUuid& pairId);

/// The pair's effective filters before and after the edit differ in includes or newest-only
/// patterns (as sequences), or lost an exclude (as sets).
bool pairFiltersChanged(const QUuid& pairId, const SyncJob& before, const SyncJob& after);
/// The job's own includes changed or lost an exclude, or some pair's effective filters changed.
bool jobFiltersChanged(const SyncJob& before, const SyncJob& after);

} // namespace ordel

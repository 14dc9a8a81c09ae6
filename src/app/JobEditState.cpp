#include "app/JobEditState.h"

namespace ordel {

JobEditState::JobEditState(const SyncJob& job, QObject* parent) : QObject(parent), job_(job), savedJob_(job) {}

void JobEditState::setJob(const SyncJob& job) {
    if (job == job_)
        return;
    job_ = job;
    emit jobChanged();
}

void JobEditState::setSavedJob(const SyncJob& job) {
    if (job == savedJob_)
        return;
    savedJob_ = job;
    emit savedJobChanged();
}

bool JobEditState::editedFieldsDiffer(const SyncJob& a, const SyncJob& b) {
    // The job's own equality for every edited field (texts by canonical equivalence, lists in
    // order), with the fields the editor never edits taken over from the other side.
    SyncJob other = b;
    other.id = a.id;
    other.lastRun = a.lastRun;
    other.lastResult = a.lastResult;
    return !(a == other);
}

} // namespace ordel

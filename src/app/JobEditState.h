#pragma once

#include "model/SyncJob.h"

#include <QObject>

namespace ordel {

/// The working copy of one job in the job editor, beside the version it is measured against.
/// The tabs write `job` through `setJob`; the editor alone moves `savedJob`. Assigning a value
/// equal to the current one notifies nobody. Lives on the UI thread.
class JobEditState : public QObject {
    Q_OBJECT
public:
    explicit JobEditState(const SyncJob& job, QObject* parent = nullptr);

    const SyncJob& job() const { return job_; }
    const SyncJob& savedJob() const { return savedJob_; }
    void setJob(const SyncJob& job);
    void setSavedJob(const SyncJob& job);

    /// The working copy differs from the saved one in a field the editor edits.
    bool isDirty() const { return editedFieldsDiffer(job_, savedJob_); }

    /// Name, notes, group, mode, comparison, filters, options and pairs, in that order; the id
    /// and the last run take no part. Nothing is trimmed: a blank added to the name counts.
    static bool editedFieldsDiffer(const SyncJob& a, const SyncJob& b);

signals:
    void jobChanged();
    void savedJobChanged();

private:
    SyncJob job_;
    SyncJob savedJob_;
};

} // namespace ordel

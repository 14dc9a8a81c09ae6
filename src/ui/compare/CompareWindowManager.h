#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

namespace ordel {

class AppState;
class CompareWindow;

/// Opens, raises and closes the compare windows: at most one per job.
class CompareWindowManager : public QObject {
    Q_OBJECT
public:
    static CompareWindowManager& shared();

    /// Raises the job's window when it has one; otherwise starts a comparison and opens it.
    void showCompareWindow(AppState& state, const QUuid& jobId);
    /// Closes the job's window without asking.
    void close(const QUuid& jobId);
    CompareWindow* window(const QUuid& jobId) const;

private:
    QHash<QUuid, QPointer<CompareWindow>> windows_;
};

} // namespace ordel

#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace ordel {

class AppState;
class JobCard;
struct SyncJob;

/// The overview shown while no job is selected: the jobs whose last run needs attention, then
/// every job as a card, in the groups of the job list; or, with no jobs, a call to create one.
/// It keeps no data: every refresh reads the state. Cards are kept per job id across refreshes.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(AppState& state, QWidget* parent = nullptr);

    /// The navigation title and its subtitle (the job count).
    QString title() const;
    QString subtitle() const;

    void refresh();

signals:
    void titleChanged();

private:
    QWidget* buildEmptyState();
    QWidget* buildLoadingState();
    QWidget* buildAttentionRow(const SyncJob& job);
    void clearContent();
    JobCard* cardFor(const QUuid& jobId);

    AppState& state_;
    QStackedLayout* pages_;
    QWidget* emptyState_;
    /// Until the first load of the configuration ends, an empty list says nothing yet.
    QWidget* loadingState_;
    QPushButton* newJob_;
    QScrollArea* scroll_;
    QVBoxLayout* content_;
    /// Cards made earlier and not placed in a grid now, kept for when their place comes into view.
    QHash<QUuid, JobCard*> spareCards_;
};

} // namespace ordel

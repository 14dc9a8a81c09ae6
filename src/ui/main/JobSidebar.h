#pragma once

#include "app/JobGrouping.h"

#include <QTimer>
#include <QUuid>
#include <QWidget>

class QLineEdit;
class QMenu;
class QToolButton;
class QTreeView;

namespace ordel {

class AppState;
class JobListModel;
class JobRowDelegate;
struct SyncJob;

/// The sidebar column: a search field, the job list (Dashboard entry, then collapsible group
/// sections) whose highlight is the state's selection, and a bar with the New Job button.
/// The list is rebuilt from the state; a rebuild restores the highlight and the expansion
/// without reporting them as user choices.
class JobSidebar : public QWidget {
    Q_OBJECT
public:
    explicit JobSidebar(AppState& state, QWidget* parent = nullptr);

    QTreeView* list() const { return list_; }
    QLineEdit* searchField() const { return search_; }
    JobListModel* model() const { return model_; }

    /// The context menu of a job row (built, not shown): compare, duplicate, group, delete.
    QMenu* jobMenu(const QUuid& jobId);
    /// The Delete command: asks to delete the selected job, when there is one.
    void deleteSelectedJob();

signals:
    /// The owner confirms before anything is deleted.
    void deleteRequested(const SyncJob& job);

private:
    void rebuild();
    void restoreView();
    void userSelected(const QModelIndex& index);
    void userExpanded(const QModelIndex& index, bool expanded);
    void stateChanged(const QUuid& jobId);
    void askForGroupName(const QUuid& jobId);
    QMenu* groupMenu(const SyncJob& job, QWidget* parent);

    AppState& state_;
    QLineEdit* search_;
    QTreeView* list_;
    JobListModel* model_;
    JobRowDelegate* delegate_;
    QToolButton* newJob_;
    CollapsedGroups collapsed_;
    QTimer spinnerTimer_;
    bool restoring_ = false;
};

} // namespace ordel

#pragma once

#include "app/CompareFilter.h"
#include "app/CompareRowID.h"
#include "compare/FileEntry.h"
#include "kit/BackgroundTask.h"
#include "model/SyncJob.h"
#include "app/SyncPlan.h"
#include "sync/SyncOrchestrator.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace ordel {

class ActionRegistry;
class AppState;
class CompareFiltersPanel;
class CompareTableView;
class CompareTreeSidebar;
class ElidedLabel;
class ProminentButton;

/// The comparison of one job: the scope bar, the filters panel, the comparing progress or the
/// folder tree beside the table, and the bottom bar with the summary, Compare and Sync. Keeps
/// only view state; every change of the comparison or the job goes through `AppState`.
class CompareView : public QWidget {
    Q_OBJECT
public:
    CompareView(AppState& state, const QUuid& jobId, QWidget* parent = nullptr);
    ~CompareView() override;

    const QUuid& jobId() const { return jobId_; }
    CompareTableView* table() const { return table_; }
    CompareTreeSidebar* sidebar() const { return sidebar_; }
    CompareFiltersPanel* filtersPanel() const { return filtersPanel_; }
    ActionRegistry& actions() const { return *actions_; }
    QComboBox* filterMenu() const { return filterMenu_; }

    std::optional<QUuid> scopePairId() const { return scopePairId_; }
    const QString& selectedFolder() const { return selectedFolder_; }
    CompareFilter compareFilter() const { return compareFilter_; }
    bool needsRecompare() const { return needsRecompare_; }
    const ComparisonSummary& summary() const { return summaryCache_; }
    /// Which page the main area shows: "progress", "comparison", "error" or "placeholder".
    QString currentPage() const;
    /// Work started by the window that has not come back yet (row lists, tree data, summary,
    /// re-filtering, pattern saves).
    bool isBusy() const;

    void setScope(const std::optional<QUuid>& pairId, const QString& folder);
    void setCompareFilter(const CompareFilter& filter);
    void setFiltersShown(bool shown);

    // Handlers of the table and the sidebar.
    void excludeRows(const QList<CompareRowID>& rows);
    void changeAction(const QUuid& pairId, const QString& path, FileAction action);
    void bulkChangeAction(const CompareRowSet& rows, FileAction action);
    void addFilterPattern(const QUuid& pairId, const QString& pattern, bool exclude);
    void applyFilters();
    void compareAgain();
    void requestSync();

private:
    void buildLayout();
    QWidget* buildScopeBar();
    QWidget* buildBottomBar();
    QWidget* buildProgressPage();
    QWidget* buildErrorPage();
    QWidget* buildComparisonPage();
    void registerActions();
    void connectState();

    std::optional<SyncJob> job() const;
    void treesChanged();
    void rebuildTable();
    void rebuildSidebar();
    void refreshSummary();
    void refreshContent();
    void refreshScopeBar();
    void refreshBottomBar();
    void updateActions();
    void updateElapsed();
    void loadFilters();
    std::optional<QUuid> filterPairId() const;
    void refilterTrees(const SyncJob& job);
    void confirmSync(const SyncPlan& plan);

    AppState& state_;
    QUuid jobId_;
    ActionRegistry* actions_;

    // View state.
    std::optional<QUuid> scopePairId_;
    QString selectedFolder_;
    CompareFilter compareFilter_ = CompareFilter::differences();
    SortState sort_;
    bool needsRecompare_ = false;
    bool filtersInitialized_ = false;
    std::optional<QUuid> chosenFilterPair_;
    ComparisonSummary summaryCache_;
    bool hasActionsCache_ = false;
    /// Raised by every change of the job's trees, whoever made it.
    quint64 treeRevision_ = 0;
    int pendingPatternSaves_ = 0;
    bool rebuildQueued_ = false;

    BackgroundTask<ComparisonSummary> summaryTask_{this};
    BackgroundTask<ComparisonTrees> refilterTask_{this};
    BackgroundTask<SyncPlan> planTask_{this};

    // Widgets.
    QLabel* jobName_ = nullptr;
    QWidget* scopeBadge_ = nullptr;
    ElidedLabel* scopeText_ = nullptr;
    QComboBox* filterMenu_ = nullptr;
    QToolButton* filtersButton_ = nullptr;
    CompareFiltersPanel* filtersPanel_ = nullptr;
    QWidget* filtersFrame_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* stateLabel_ = nullptr;
    QTimer* elapsedTimer_ = nullptr;
    QLabel* errorMessage_ = nullptr;
    QSplitter* splitter_ = nullptr;
    CompareTreeSidebar* sidebar_ = nullptr;
    CompareTableView* table_ = nullptr;
    QWidget* summaryRow_ = nullptr;
    QWidget* recompareNotice_ = nullptr;
    QPushButton* compareButton_ = nullptr;
    ProminentButton* syncButton_ = nullptr;
};

} // namespace ordel

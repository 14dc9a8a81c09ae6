#pragma once

#include "app/CompareFilter.h"
#include "app/CompareFolderTree.h"
#include "model/SyncJob.h"
#include "kit/BackgroundTask.h"
#include "sync/SyncOrchestrator.h"
#include "ui/compare/CompareFolderModel.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <optional>

class QTreeView;

namespace ordel {

/// The folders of every pair with their counts; a click narrows the table to a pair or to one
/// of its folders. The tree data and its rows are built off the UI thread; expansion is kept by
/// path.
class CompareTreeSidebar : public QWidget {
    Q_OBJECT
public:
    using enum CompareFolderModel::Role;
    using Kind = FolderRowKind;

    explicit CompareTreeSidebar(QWidget* parent = nullptr);

    /// Rebuilds the folder data of every pair from its tree under the filter.
    void rebuild(const QList<FolderPair>& pairs, const ComparisonTrees& trees, const CompareFilter& filter);
    /// Highlights the row of the window's scope; without a row for it nothing is highlighted.
    void showScope(const std::optional<QUuid>& scopePairId, const QString& folder);

    QTreeView* treeView() const { return view_; }
    /// The row of a pair's folder (the empty path for its root); invalid when not shown.
    QModelIndex indexOf(const QUuid& pairId, const QString& path) const;
    QModelIndex allPairsIndex() const;
    /// The menu of a row; the caller owns it.
    QMenu* contextMenuFor(const QModelIndex& index);
    bool isRebuilding() const { return rebuilds_.isRunning(); }

signals:
    void scopeChosen(const std::optional<QUuid>& pairId, const QString& folder);
    void excludeRequested(const QUuid& pairId, const QString& path);
    void addFilterPatternRequested(const QUuid& pairId, const QString& pattern, bool exclude);
    void rebuilt();

private:
    using PairData = QHash<QUuid, FolderTreeData>;
    struct Built {
        PairData data;
        std::shared_ptr<const FolderRows> rows;
    };
    struct Scope {
        std::optional<QUuid> pairId;
        QString folder;
        bool operator==(const Scope&) const = default;
    };
    /// The scope a row stands for; none for a placeholder.
    std::optional<Scope> scopeOf(const QModelIndex& index) const;
    void showRows(std::shared_ptr<const FolderRows> rows);
    void showCountingBars();
    int countColumnWidth() const;
    void restoreExpansion();
    void userMoved(const QModelIndex& current);
    void userExpanded(const QModelIndex& index, bool expanded);

    QTreeView* view_;
    CompareFolderModel* model_;
    QList<FolderPair> pairs_;
    QSet<QUuid> pairsWithTree_;
    CompareFilter filter_;
    /// Expanded folders per pair; the empty path is the pair's root.
    QHash<QUuid, QSet<QString>> expanded_;
    QSet<QUuid> collapsedHeaders_;
    /// Set while the rows or the highlight are put back, which the user did not ask for.
    bool restoring_ = false;
    std::optional<QUuid> scopePairId_;
    QString folder_;
    /// The folder data last shown, kept on screen while a newer one is built.
    PairData shown_;
    BackgroundTask<Built> rebuilds_{this};
};

} // namespace ordel

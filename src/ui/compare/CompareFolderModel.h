#pragma once

#include "app/CompareFolderTree.h"
#include "model/SyncJob.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <memory>

namespace ordel {

/// The folder sidebar's rows over one `FolderRows` tree: a folder column and a count column.
/// A new tree is shown by one reset, whatever its size.
class CompareFolderModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        kindRole = Qt::UserRole + 1,
        pairRole,
        pathRole,
        /// A pair header's two sides (a QStringList of two), which are cut each on its own.
        pairSidesRole,
    };

    explicit CompareFolderModel(QObject* parent = nullptr);

    /// Shows the rows built for `pairs`, each pair's header with its icon.
    void setRows(std::shared_ptr<const FolderRows> rows, QList<FolderPair> pairs, QList<QIcon> headerIcons);
    const FolderRows& rows() const { return *rows_; }
    /// The row of a pair's root (the empty path) or folder; invalid when it has none.
    QModelIndex folderIndex(const QUuid& pairId, const QString& path) const;
    QModelIndex indexOfNode(qint32 node, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const FolderRows::Node& nodeOf(const QModelIndex& index) const { return rows_->nodes[size_t(index.internalId())]; }
    QVariant nameData(const FolderRows::Node& node, int role) const;
    QVariant countData(const FolderRows::Node& node, int role) const;

    std::shared_ptr<const FolderRows> rows_;
    QList<FolderPair> pairs_;
    QList<QIcon> headerIcons_;
    QIcon allPairsIcon_;
};

} // namespace ordel

#pragma once

#include "app/CompareRows.h"
#include "app/CompareSummary.h"
#include "model/SyncJob.h"

#include <QAbstractTableModel>
#include <QHash>

#include <memory>

namespace ordel {

/// The flat model of the compare table over one built row list. Pair headers and directory
/// rows span the whole width; file rows have a source side, the action and a target side.
class CompareTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { sourceName, sourceSize, sourceDate, action, targetName, targetSize, targetDate, columnCount_ };
    enum Role {
        /// The value behind a cell: the size (qint64), the date (QDateTime), the action (int)
        /// or the name.
        rawValueRole = Qt::UserRole + 1,
        /// `CompareRow::Kind` as an int.
        rowKindRole,
        /// The relative path of a file row or the folder of a directory row.
        pathRole,
        /// A pair header's two sides (a QStringList of two; none for a pair without a label),
        /// which are cut each on its own.
        pairSidesRole,
    };

    explicit CompareTableModel(QObject* parent = nullptr);

    /// Replaces the rows with one reset: a row list is applied whole.
    void setRows(std::shared_ptr<const CompareRowList> rows);
    const CompareRowList& rows() const { return *rows_; }
    std::shared_ptr<const CompareRowList> rowList() const { return rows_; }
    void setSyncMode(SyncMode mode) { syncMode_ = mode; }
    SyncMode syncMode() const { return syncMode_; }
    void setPairLabels(QHash<QUuid, PairLabel> labels) { pairLabels_ = std::move(labels); }
    /// The pair's label as one text ("—" for a pair without one).
    QString pairLabel(const QUuid& pairId) const;
    /// Rows show full paths whenever they are not sorted by name.
    void setShowFullPath(bool show) { showFullPath_ = show; }
    bool showFullPath() const { return showFullPath_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The side a column shows; none for the action column.
    static std::optional<bool> isSourceColumn(int column);

private:
    QVariant fileData(const ComparisonEntry& entry, int column, int role) const;

    std::shared_ptr<const CompareRowList> rows_;
    QHash<QUuid, PairLabel> pairLabels_;
    SyncMode syncMode_ = SyncMode::mirror;
    bool showFullPath_ = false;
};

} // namespace ordel

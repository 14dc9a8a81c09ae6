#pragma once

#include "model/SyncJob.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

namespace ordel {

/// The rows of the job list: the Dashboard entry, then one section per job group with its jobs.
/// Job rows can be dragged within their own section; a drop becomes `moveRequested` with the
/// section's shown jobs, never a change made here (the list is rebuilt from the state).
class JobListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        JobIdRole,
        SectionKeyRole,
        SubtitleRole,
        ModeSymbolRole,
        BusyRole,
        HasErrorsRole,
    };
    enum class Kind { dashboard, section, job };

    struct Section {
        QString key;
        QString title;
        QList<SyncJob> jobs;
    };

    explicit JobListModel(QObject* parent = nullptr);

    /// Replaces every row (one model reset).
    void setContent(QList<Section> sections, QSet<QUuid> busyJobs);
    /// Changes the busy mark of one job row in place.
    void setBusy(const QUuid& jobId, bool busy);
    bool anyBusy() const { return !busy_.isEmpty(); }

    QModelIndex dashboardIndex() const { return index(0, 0); }
    QModelIndex sectionIndex(int section) const { return index(section + 1, 0); }
    QModelIndex jobIndex(const QUuid& jobId) const;
    int sectionCount() const { return int(sections_.size()); }
    const Section& section(int section) const { return sections_[section]; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    /// `ids` are the section's shown jobs in shown order; offsets count among them.
    void moveRequested(const QList<QUuid>& ids, const QSet<int>& sourceOffsets, int destinationOffset);

private:
    /// The section a drop lands in and the offset it lands at; none when it may not land there.
    std::optional<std::pair<int, int>> dropTarget(const QMimeData* data, int row, const QModelIndex& parent) const;

    QList<Section> sections_;
    QSet<QUuid> busy_;
};

} // namespace ordel

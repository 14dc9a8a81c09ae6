/*
 * Presents the jobs as a two-level tree: a dashboard row, then the sections with their jobs
 * beneath them. setContent replaces the content as a whole, while setBusy changes one job's flag
 * and signals just that row. An index carries its section in the internal id, which index writes
 * and parent, rowCount and data read back. A drag packs the section key and row numbers in
 * mimeData; dropTarget checks them, and a drop emits moveRequested but leaves the rows here
 * unchanged until new content arrives.
 */
#include "ui/main/JobListModel.h"

#include "app/JobOutcome.h"
#include "app/RelativeText.h"
#include "model/Texts.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace ordel {

namespace {

const QString kJobRowsMime = QStringLiteral("application/x-ordel-job-rows");
// Top-level rows carry this id; a job row carries its section's top-level row.
constexpr quintptr kTopLevel = 0;

QString subtitle(const SyncJob& job) {
    return job.lastRun ? relativeDateText(*job.lastRun, displayNow()) : localized("job.list.never.run");
}

} // namespace

JobListModel::JobListModel(QObject* parent) : QAbstractItemModel(parent) {}

// A full reset: indexes taken earlier are no longer valid and must be looked up again, for a job
// through jobIndex.
void JobListModel::setContent(QList<Section> sections, QSet<QUuid> busyJobs) {
    beginResetModel();
    sections_ = std::move(sections);
    busy_ = std::move(busyJobs);
    endResetModel();
}

// A change for a job outside the sections is still recorded, but no row is signalled.
void JobListModel::setBusy(const QUuid& jobId, bool busy) {
    if (busy_.contains(jobId) == busy)
        return;
    if (busy)
        busy_.insert(jobId);
    else
        busy_.remove(jobId);
    const QModelIndex row = jobIndex(jobId);
    if (row.isValid())
        emit dataChanged(row, row, {BusyRole});
}

QModelIndex JobListModel::jobIndex(const QUuid& jobId) const {
    for (int s = 0; s < sections_.size(); ++s) {
        for (int j = 0; j < sections_[s].jobs.size(); ++j) {
            if (sections_[s].jobs[j].id == jobId)
                return index(j, 0, sectionIndex(s));
        }
    }
    return {};
}

QModelIndex JobListModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    // Row 0 is the dashboard, so with 3 sections the rows 0 to 3 exist; hence <= and not <.
    if (!parent.isValid())
        return row <= sections_.size() ? createIndex(row, 0, kTopLevel) : QModelIndex();
    // Job rows and the dashboard row have no children.
    if (parent.internalId() != kTopLevel || parent.row() == 0)
        return {};
    // Section rows start at 1, so the stored row cannot be mistaken for kTopLevel. The second job
    // of the first section has row 1 and id 1.
    return row < sections_[parent.row() - 1].jobs.size() ? createIndex(row, 0, quintptr(parent.row())) : QModelIndex();
}

QModelIndex JobListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kTopLevel)
        return {};
    // The id is the parent's own row: id 2 leads to the second section.
    return createIndex(int(child.internalId()), 0, kTopLevel);
}

int JobListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(sections_.size()) + 1;
    if (parent.internalId() == kTopLevel && parent.row() > 0)
        return int(sections_[parent.row() - 1].jobs.size());
    return 0;
}

int JobListModel::columnCount(const QModelIndex&) const { return 1; }

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (index.internalId() == kTopLevel && index.row() == 0) {
        switch (role) {
        case Qt::DisplayRole: return localized("dashboard.title");
        case KindRole: return int(Kind::dashboard);
        case ModeSymbolRole: return QStringLiteral("square.grid.2x2");
        default: return {};
        }
    }
    if (index.internalId() == kTopLevel) {
        const Section& section = sections_[index.row() - 1];
        switch (role) {
        case Qt::DisplayRole: return section.title;
        case KindRole: return int(Kind::section);
        case SectionKeyRole: return section.key;
        default: return {};
        }
    }
    // Both top-level kinds have returned by now, so the id is at least 1, and id 1 means
    // sections_[0].
    const SyncJob& job = sections_[index.internalId() - 1].jobs[index.row()];
    switch (role) {
    case Qt::DisplayRole: return job.displayName();
    case Qt::ToolTipRole: return displayName(job.syncMode);
    case KindRole: return int(Kind::job);
    case JobIdRole: return job.id;
    case SubtitleRole: return subtitle(job);
    case ModeSymbolRole: return modeSymbol(job.syncMode);
    case BusyRole: return busy_.contains(job.id);
    // Also false for a job that has no stored result.
    case HasErrorsRole: return job.lastResult && !job.lastResult->errors.empty();
    default: return {};
    }
}

// A section takes drops between its rows and a job takes drops onto itself; the dashboard row
// takes none.
Qt::ItemFlags JobListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    switch (Kind(index.data(KindRole).toInt())) {
    case Kind::dashboard: return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case Kind::section: return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    case Kind::job: return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    }
    return Qt::NoItemFlags;
}

QStringList JobListModel::mimeTypes() const { return {kJobRowsMime}; }

QMimeData* JobListModel::mimeData(const QModelIndexList& indexes) const {
    QList<int> rows;
    int sectionRow = -1;
    for (const QModelIndex& index : indexes) {
        if (index.internalId() == kTopLevel)
            return nullptr;
        if (sectionRow >= 0 && int(index.internalId()) != sectionRow)
            return nullptr; // rows of two sections are never dragged together
        sectionRow = int(index.internalId());
        rows << index.row();
    }
    if (rows.isEmpty())
        return nullptr;
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    // Key first, then rows: dropTarget and dropMimeData read them back in this order.
    stream << sections_[sectionRow - 1].key << rows;
    auto* data = new QMimeData;
    data->setData(kJobRowsMime, encoded);
    return data;
}

// Gives the zero-based section and the row to insert before, or nothing when the data is of
// another format or comes from another section. In a section of 4 jobs, a drop on the title (row
// -1) gives 4, the end; row 2 gives 2; a drop onto the job at row 1 gives 1.
std::optional<std::pair<int, int>> JobListModel::dropTarget(const QMimeData* data, int row, const QModelIndex& parent) const {
    if (!data || !data->hasFormat(kJobRowsMime) || !parent.isValid())
        return std::nullopt;
    QDataStream stream(data->data(kJobRowsMime));
    QString key;
    QList<int> rows;
    stream >> key >> rows;
    // Dropped onto a job: in front of it; between the rows of a section: at that row.
    const bool ontoJob = parent.internalId() != kTopLevel;
    const int sectionRow = ontoJob ? int(parent.internalId()) : parent.row();
    if (sectionRow < 1 || sectionRow > sections_.size() || sections_[sectionRow - 1].key != key)
        return std::nullopt;
    const int count = int(sections_[sectionRow - 1].jobs.size());
    const int destination = ontoJob ? parent.row() : (row < 0 ? count : qMin(row, count));
    return std::pair{sectionRow - 1, destination};
}

bool JobListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) const {
    return action == Qt::MoveAction && dropTarget(data, row, parent).has_value();
}

// Sends the section's ids in their present order, the dragged rows, and a destination that still
// counts those rows. It returns false even for an accepted drop, so the view does not go on to
// remove the dragged rows itself.
bool JobListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) {
    const auto target = dropTarget(data, row, parent);
    if (action != Qt::MoveAction || !target)
        return false;
    QDataStream stream(data->data(kJobRowsMime));
    QString key;
    QList<int> rows;
    stream >> key >> rows;
    QList<QUuid> ids;
    for (const SyncJob& job : sections_[target->first].jobs)
        ids << job.id;
    emit moveRequested(ids, QSet<int>(rows.begin(), rows.end()), target->second);
    // The rows move when the state has reordered the jobs and the list is rebuilt.
    return false;
}

} // namespace ordel

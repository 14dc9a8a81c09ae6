/*
 * Turns one built row list into the cells of a flat table, where the kind of a row decides what
 * its columns answer. Pair headers and directory rows give their content through column 0, while
 * file rows go on to fileData, which picks the source or target entry by column. Display text is
 * formatted for reading, and a separate role gives the plain value behind it. Labels, sync mode
 * and the full path flag are stored without any model signal, so whoever sets them has to repaint
 * or reset afterwards.
 */
#include "ui/compare/CompareTableModel.h"

#include "app/CompareFilter.h"
#include "app/CompareSummary.h"
#include "app/EditorFormatting.h"
#include "app/OneLineText.h"
#include "model/Texts.h"

namespace ordel {

CompareTableModel::CompareTableModel(QObject* parent)
    : QAbstractTableModel(parent), rows_(std::make_shared<CompareRowList>()) {}

void CompareTableModel::setRows(std::shared_ptr<const CompareRowList> rows) {
    beginResetModel();
    // A null list becomes an empty one, so rows_ can be used without a check everywhere else.
    rows_ = rows ? std::move(rows) : std::make_shared<CompareRowList>();
    endResetModel();
}

QString CompareTableModel::pairLabel(const QUuid& pairId) const {
    const auto label = pairLabels_.constFind(pairId);
    return label == pairLabels_.cend() ? QStringLiteral("\u2014") : label->joined();
}

int CompareTableModel::rowCount(const QModelIndex& parent) const {
    // Cells of a table have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(rows_->size());
}

int CompareTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

std::optional<bool> CompareTableModel::isSourceColumn(int column) {
    if (column == action)
        return std::nullopt;
    // Relies on the order of the Column enum: the source columns are 0 to 2, action is 3 and the
    // target columns are 4 to 6. For targetSize, 5 < 3 gives false.
    return column < action;
}

Qt::ItemFlags CompareTableModel::flags(const QModelIndex& index) const {
    // Cells are not selectable for Qt, since the view keeps the selection itself.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant CompareTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case sourceName: return localized("compare.source") + QStringLiteral(" \u00B7 ") + localized("compare.header.name");
    case targetName: return localized("compare.target") + QStringLiteral(" \u00B7 ") + localized("compare.header.name");
    case sourceSize:
    case targetSize: return localized("compare.header.size");
    case sourceDate:
    case targetDate: return localized("compare.header.date");
    case action: return localized("compare.action");
    }
    return {};
}

QVariant CompareTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_->size())
        return {};
    const CompareRow& row = rows_->row(index.row());
    // Answered in each column, because the delegate asks from whichever cell it is painting.
    if (role == rowKindRole)
        return int(row.kind);
    switch (row.kind) {
    case CompareRow::Kind::pairHeader:
        if (index.column() == 0 && (role == Qt::DisplayRole || role == rawValueRole))
            return pairLabel(rows_->pairId(row));
        if (index.column() == 0 && role == pairSidesRole) {
            const auto label = pairLabels_.constFind(rows_->pairId(row));
            return label == pairLabels_.cend() ? QStringList() : QStringList{label->source, label->target};
        }
        return {};
    case CompareRow::Kind::directory:
        if (index.column() != 0)
            return {};
        // These roles give the folder as stored; only the display text goes through oneLineText.
        if (role == rawValueRole || role == pathRole)
            return rows_->folders[size_t(row.index)];
        if (role == Qt::DisplayRole)
            return oneLineText(rows_->folders[size_t(row.index)]);
        return {};
    case CompareRow::Kind::file:
        if (const ComparisonEntry* entry = rows_->fileEntry(index.row()))
            return fileData(*entry, index.column(), role);
        return {};
    }
    return {};
}

QVariant CompareTableModel::fileData(const ComparisonEntry& entry, int column, int role) const {
    if (role == pathRole)
        return entry.relativePath();
    // Comes before the check for a missing side, so the empty half of a one-sided file still shows
    // its path as a tooltip.
    if (role == Qt::ToolTipRole)
        return column == action ? actionDisplayName(entry.action) : oneLineText(entry.relativePath());
    if (column == action) {
        if (role == rawValueRole)
            return int(entry.action);
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return actionDisplayName(entry.action);
        return {};
    }
    // The action column has returned above, so the optional holds a value.
    const std::optional<FileEntry>& side = *isSourceColumn(column) ? entry.sourceEntry : entry.targetEntry;
    if (!side || (role != Qt::DisplayRole && role != rawValueRole))
        return {};
    switch (column) {
    case sourceName:
    case targetName: {
        // The full path is that of the entry and reads the same on both sides, while the short
        // name comes from the side itself.
        const QString name = showFullPath_ ? entry.relativePath() : side->name();
        return role == rawValueRole ? name : oneLineText(name);
    }
    case sourceSize:
    case targetSize:
        return role == rawValueRole ? QVariant(side->size) : QVariant(formatByteCount(side->size));
    case sourceDate:
    case targetDate:
        if (role == rawValueRole)
            return side->modificationDate;
        return shortDateTimeFormatter().string(side->modificationDate);
    }
    return {};
}

} // namespace ordel

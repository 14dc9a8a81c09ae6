/*
 * Serves a folder tree that was built elsewhere to a Qt view as a two-column item model, with the
 * row's name in one column and its count in the other. A model index carries only the node's
 * position in the shared node array, so parent, child and data lookups all go back to that array.
 * Nodes in turn name their pair by its position in the pair list, so the tree, the pairs and the
 * header icons must belong together and are replaced in one step.
 */
#include "ui/compare/CompareFolderModel.h"

#include "app/CompareSummary.h"
#include "app/OneLineText.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "ui/compare/ActionDisplay.h"

#include <QBrush>

namespace ordel {

namespace {

enum Column { nameColumn, countColumn, columnCount_ };

} // namespace

CompareFolderModel::CompareFolderModel(QObject* parent)
    : QAbstractItemModel(parent), rows_(std::make_shared<FolderRows>()) {}

void CompareFolderModel::setRows(std::shared_ptr<const FolderRows> rows, QList<FolderPair> pairs, QList<QIcon> headerIcons) {
    // Indexes hold positions in the old node array, which could name other nodes in the new one.
    // The reset makes views drop them before anything is swapped.
    beginResetModel();
    rows_ = std::move(rows);
    pairs_ = std::move(pairs);
    headerIcons_ = std::move(headerIcons);
    allPairsIcon_ = symbolIcon(QStringLiteral("square.stack.3d.up"));
    endResetModel();
}

QModelIndex CompareFolderModel::folderIndex(const QUuid& pairId, const QString& path) const {
    // The pair's position in the list, not its id, is what the tree is searched by.
    for (qint32 pair = 0; pair < pairs_.size(); ++pair)
        if (pairs_[pair].id == pairId)
            return indexOfNode(rows_->folderNode(pair, path));
    return {};
}

// A node number outside the array gives the invalid index, which Qt reads as the root. parent()
// and folderIndex() rely on that when there is no node to point at.
QModelIndex CompareFolderModel::indexOfNode(qint32 node, int column) const {
    if (node < 0 || size_t(node) >= rows_->nodes.size())
        return {};
    return createIndex(rows_->rowOf(node), column, quintptr(node));
}

QModelIndex CompareFolderModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount_ || row >= rowCount(parent))
        return {};
    // Siblings lie next to each other in the node array and the top level starts at node 0. With a
    // firstChild of 12, row 2 of that parent is node 14.
    const qint32 first = parent.isValid() ? nodeOf(parent).firstChild : 0;
    return createIndex(row, column, quintptr(first + row));
}

QModelIndex CompareFolderModel::parent(const QModelIndex& child) const {
    return child.isValid() ? indexOfNode(nodeOf(child).parent) : QModelIndex();
}

int CompareFolderModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return rows_->topCount;
    // By Qt's convention children hang under the first column only, so the count cell of a folder
    // reports none.
    return parent.column() == nameColumn ? nodeOf(parent).childCount : 0;
}

int CompareFolderModel::columnCount(const QModelIndex&) const { return columnCount_; }

Qt::ItemFlags CompareFolderModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A placeholder offers nothing to choose: the keyboard passes over it.
    if (index.column() == nameColumn && nodeOf(index).kind == FolderRowKind::placeholder)
        return Qt::ItemIsSelectable;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant CompareFolderModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const FolderRows::Node& node = nodeOf(index);
    return index.column() == nameColumn ? nameData(node, role) : countData(node, role);
}

QVariant CompareFolderModel::nameData(const FolderRows::Node& node, int role) const {
    // Rows that belong to no pair have a negative number here. The pair header case below uses the
    // pointer unchecked, so a header node must have a pair.
    const FolderPair* pair = node.pair >= 0 ? &pairs_[node.pair] : nullptr;
    // These three roles are answered for each kind of row, before the kind decides about text and
    // icons.
    switch (role) {
    case kindRole: return int(node.kind);
    case pairRole: return pair ? pair->id : QUuid();
    case pathRole: return node.path;
    }
    switch (node.kind) {
    case FolderRowKind::allPairs:
        if (role == Qt::DisplayRole)
            return localized("compare.allpairs");
        if (role == Qt::DecorationRole)
            return allPairsIcon_;
        return {};
    case FolderRowKind::pairHeader:
        if (role == Qt::DisplayRole)
            return pairLabel(*pair).joined();
        if (role == pairSidesRole) {
            const PairLabel label = pairLabel(*pair);
            return QStringList{label.source, label.target};
        }
        // value() gives an empty icon when the list is shorter than the pairs.
        if (role == Qt::DecorationRole)
            return headerIcons_.value(node.pair);
        if (role == Qt::ToolTipRole)
            return pair->source.displayString() + kPairJoiner + pair->target.displayString();
        if (role == Qt::FontRole)
            return Theme::font(TextStyle::callout, QFont::DemiBold);
        return {};
    case FolderRowKind::root:
        if (role == Qt::DisplayRole)
            return localized("compare.root");
        if (role == Qt::DecorationRole)
            return folderIcon();
        return {};
    case FolderRowKind::folder:
        if (role == Qt::DisplayRole)
            return oneLineText(node.name);
        if (role == Qt::DecorationRole)
            return folderIcon();
        if (role == Qt::ToolTipRole)
            return oneLineText(node.path);
        return {};
    case FolderRowKind::placeholder:
        // While counting is under way the row stays but shows no text, so it doesn't claim that
        // there is no comparison.
        if (role == Qt::DisplayRole)
            return node.counting ? QString() : localized("compare.no.comparison");
        if (role == Qt::ForegroundRole)
            return QBrush(Theme::foreground(Emphasis::secondary));
        return {};
    }
    return {};
}

QVariant CompareFolderModel::countData(const FolderRows::Node& node, int role) const {
    // A negative count means that there is no number to show and leaves the cell blank, while a
    // count of 0 is shown as a number.
    if (node.count < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole: return localized("%lld", {node.count});
    case Qt::TextAlignmentRole: return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole: return QBrush(Theme::foreground(Emphasis::secondary));
    }
    return {};
}

} // namespace ordel

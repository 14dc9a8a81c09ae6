#include "ui/compare/CompareTreeSidebar.h"

#include "app/CompareSummary.h"
#include "compare/FilterEngine.h"
#include "kit/RightClickFilter.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "providers/MountOrigins.h"
#include "ui/compare/ActionDisplay.h"
#include "ui/compare/CompareWork.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ordel {

namespace {

QStandardItem* item(const QString& text, CompareTreeSidebar::Kind kind, const QUuid& pairId = {}, const QString& path = {}) {
    auto* row = new QStandardItem(text);
    row->setEditable(false);
    row->setData(int(kind), CompareTreeSidebar::kindRole);
    row->setData(pairId, CompareTreeSidebar::pairRole);
    row->setData(path, CompareTreeSidebar::pathRole);
    if (kind == CompareTreeSidebar::Kind::placeholder) {
        // Nothing to choose: the keyboard passes over it.
        row->setEnabled(false);
        row->setForeground(Theme::foreground(Emphasis::secondary));
    }
    return row;
}

QStandardItem* countItem(qint64 count) {
    auto* cell = new QStandardItem(localized("%lld", {count}));
    cell->setEditable(false);
    cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cell->setForeground(Theme::foreground(Emphasis::secondary));
    return cell;
}

CompareTreeSidebar::Kind kindOf(const QModelIndex& index) {
    return CompareTreeSidebar::Kind(index.siblingAtColumn(0).data(CompareTreeSidebar::kindRole).toInt());
}

} // namespace

CompareTreeSidebar::CompareTreeSidebar(QWidget* parent)
    : QWidget(parent), view_(new QTreeView(this)), model_(new QStandardItemModel(this)) {
    setObjectName(QStringLiteral("compare.sidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(localized("compare.folders"), this);
    Theme::apply(title, TextStyle::subheadline, QFont::DemiBold, Emphasis::secondary);
    title->setContentsMargins(Theme::spacing(8), Theme::spacing(6), Theme::spacing(8), Theme::spacing(6));
    layout->addWidget(title);

    view_->setObjectName(QStringLiteral("compare.sidebar.tree"));
    view_->setModel(model_);
    view_->setHeaderHidden(true);
    view_->setUniformRowHeights(true);
    view_->setIconSize({16, 16});
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setFrameShape(QFrame::NoFrame);
    // Long pair labels and folder names keep their start and their end.
    view_->setTextElideMode(Qt::ElideMiddle);
    // Only the disclosure arrow opens and closes a folder; a second click is another choice.
    view_->setExpandsOnDoubleClick(false);
    // A right-click opens the row's menu and moves neither the highlight nor the scope.
    keepRightClicksOffRows(view_);
    layout->addWidget(view_);
    // The highlighted row is the scope: a click or a key that moves it narrows the table.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { userMoved(current); });
    connect(view_, &QTreeView::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = contextMenuFor(view_->indexAt(pos));
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(view_->viewport()->mapToGlobal(pos));
    });
    connect(view_, &QTreeView::expanded, this, [this](const QModelIndex& index) { userExpanded(index, true); });
    connect(view_, &QTreeView::collapsed, this, [this](const QModelIndex& index) { userExpanded(index, false); });
}

void CompareTreeSidebar::userExpanded(const QModelIndex& index, bool expanded) {
    if (restoring_)
        return;
    const QUuid pairId = index.data(pairRole).toUuid();
    const Kind kind = kindOf(index);
    if (kind == Kind::pairHeader) {
        if (expanded)
            collapsedHeaders_.remove(pairId);
        else
            collapsedHeaders_.insert(pairId);
    } else if (kind == Kind::root || kind == Kind::folder) {
        QSet<QString>& paths = expanded_[pairId];
        if (expanded)
            paths.insert(index.data(pathRole).toString());
        else
            paths.remove(index.data(pathRole).toString());
    }
}

void CompareTreeSidebar::rebuild(const QList<FolderPair>& pairs, const ComparisonTrees& trees, const CompareFilter& filter) {
    for (const FolderPair& pair : pairs)
        if (!expanded_.contains(pair.id))
            expanded_.insert(pair.id, {QString()}); // the root starts expanded
    pairs_ = pairs;
    filter_ = filter;
    pairsWithTree_.clear();
    for (const FolderPair& pair : pairs)
        if (trees.contains(pair.id))
            pairsWithTree_.insert(pair.id);
    // A pair seen for the first time shows its header and a progress bar until its folders
    // arrive; pairs already shown keep their old rows meanwhile.
    if (std::any_of(pairsWithTree_.begin(), pairsWithTree_.end(), [this](const QUuid& id) { return !shown_.contains(id); }))
        showData(shown_);
    rebuilds_.start(
        [pairs, trees, filter](std::stop_token stop) {
            PairData data;
            for (const FolderPair& pair : pairs) {
                if (stop.stop_requested())
                    break;
                if (const auto found = trees.constFind(pair.id); found != trees.cend())
                    data.insert(pair.id, FolderTreeData::build(found->entries, filter));
            }
            return data;
        },
        [this](const Attempt<PairData>& built) {
            const PairData* data = succeeded(built);
            if (!data)
                return;
            shown_ = *data;
            showData(*data);
            emit rebuilt();
        });
}

void CompareTreeSidebar::showData(const PairData& data) {
    restoring_ = true;
    const int scrolled = view_->verticalScrollBar()->value();
    model_->clear();
    model_->setColumnCount(2);
    const bool showHeaders = pairs_.size() > 1;
    if (showHeaders) {
        QStandardItem* all = item(localized("compare.allpairs"), Kind::allPairs);
        all->setIcon(symbolIcon(QStringLiteral("square.stack.3d.up")));
        model_->appendRow({all, new QStandardItem});
    }
    for (const FolderPair& pair : pairs_) {
        QStandardItem* parent = model_->invisibleRootItem();
        const auto found = data.constFind(pair.id);
        if (found == data.cend()) {
            if (!pairsWithTree_.contains(pair.id))
                model_->appendRow({item(localized("compare.no.comparison"), Kind::placeholder, pair.id),
                                   new QStandardItem});
            else
                appendProgressRow(showHeaders ? appendPairHeader(pair) : model_->invisibleRootItem(), pair.id);
            continue;
        }
        const FolderTreeData& folders = found.value();
        if (folders.isEmptyUnder(filter_))
            continue;
        if (showHeaders)
            parent = appendPairHeader(pair);
        QStandardItem* root = item(localized("compare.root"), Kind::root, pair.id, QString());
        root->setIcon(folderIcon());
        parent->appendRow({root, countItem(folders.rootTotal())});
        fill(root, folders, pair.id, folders.rootPaths);
    }
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // With one pair the root row is at the top and opens and closes like a folder.
    view_->setRootIsDecorated(!showHeaders);
    restoreExpansion();
    showScope(scopePairId_, folder_);
    view_->doItemsLayout();
    view_->verticalScrollBar()->setValue(scrolled);
    restoring_ = false;
}

QStandardItem* CompareTreeSidebar::appendPairHeader(const FolderPair& pair) {
    QStandardItem* header = item(pairLabel(pair), Kind::pairHeader, pair.id);
    header->setIcon(symbolIcon(pair.source.type == EndpointType::sftp ? QStringLiteral("server.rack")
                                                                      : QStringLiteral("internaldrive"),
                               Theme::accent(palette())));
    header->setToolTip(pair.source.displayString() + QStringLiteral(" \u2192 ") + pair.target.displayString());
    header->setFont(Theme::font(TextStyle::callout, QFont::DemiBold));
    model_->appendRow({header, new QStandardItem});
    return header;
}

void CompareTreeSidebar::appendProgressRow(QStandardItem* parent, const QUuid& pairId) {
    QStandardItem* row = item(QString(), Kind::placeholder, pairId);
    parent->appendRow({row, new QStandardItem});
    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("compare.sidebar.progress"));
    progress->setRange(0, 0); // busy, without a figure
    progress->setTextVisible(false);
    progress->setMaximumHeight(view_->fontMetrics().height() / 2);
    view_->setIndexWidget(row->index(), progress);
}

void CompareTreeSidebar::fill(QStandardItem* parent, const FolderTreeData& data, const QUuid& pairId, const QStringList& paths) {
    for (const QString& path : paths) {
        QStandardItem* folder = item(data.names.value(path, QStringLiteral("?")), Kind::folder, pairId, path);
        folder->setIcon(folderIcon());
        folder->setToolTip(path);
        parent->appendRow({folder, countItem(data.totals.value(path, 0))});
        fill(folder, data, pairId, data.childrenOf.value(path));
    }
}

void CompareTreeSidebar::restoreExpansion() {
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex top = model_->index(row, 0);
        if (kindOf(top) == Kind::pairHeader && !collapsedHeaders_.contains(top.data(pairRole).toUuid()))
            view_->expand(top);
    }
    for (const FolderPair& pair : pairs_)
        for (const QString& path : expanded_.value(pair.id))
            if (const QModelIndex index = indexOf(pair.id, path); index.isValid())
                view_->expand(index);
}

QModelIndex CompareTreeSidebar::indexOf(const QUuid& pairId, const QString& path) const {
    const QModelIndexList found = model_->match(model_->index(0, 0), pathRole, path, -1,
                                                Qt::MatchExactly | Qt::MatchRecursive);
    for (const QModelIndex& index : found)
        if (index.data(pairRole).toUuid() == pairId && (kindOf(index) == Kind::root || kindOf(index) == Kind::folder))
            return index;
    return {};
}

QModelIndex CompareTreeSidebar::allPairsIndex() const {
    const QModelIndex first = model_->index(0, 0);
    return first.isValid() && kindOf(first) == Kind::allPairs ? first : QModelIndex();
}

void CompareTreeSidebar::showScope(const std::optional<QUuid>& scopePairId, const QString& folder) {
    scopePairId_ = scopePairId;
    folder_ = folder;
    // A pair header and its root row stand for the same scope: the one the user is on stays.
    QModelIndex current = view_->currentIndex();
    if (!current.isValid() || scopeOf(current) != std::optional(Scope{scopePairId, folder}))
        current = scopePairId ? indexOf(*scopePairId, folder) : allPairsIndex();
    const bool wasRestoring = std::exchange(restoring_, true);
    // Scrolling to the row would open its collapsed parents and move the list.
    view_->setAutoScroll(false);
    if (current.isValid())
        view_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        view_->selectionModel()->clear();
    view_->setAutoScroll(true);
    restoring_ = wasRestoring;
}

std::optional<CompareTreeSidebar::Scope> CompareTreeSidebar::scopeOf(const QModelIndex& index) const {
    const QModelIndex first = index.siblingAtColumn(0);
    const QUuid pairId = first.data(pairRole).toUuid();
    switch (kindOf(first)) {
    case Kind::allPairs: return Scope{std::nullopt, QString()};
    case Kind::pairHeader:
    case Kind::root: return Scope{pairId, QString()};
    case Kind::folder: return Scope{pairId, first.data(pathRole).toString()};
    case Kind::placeholder: break;
    }
    return std::nullopt;
}

void CompareTreeSidebar::userMoved(const QModelIndex& current) {
    if (restoring_)
        return;
    if (const std::optional<Scope> scope = scopeOf(current))
        emit scopeChosen(scope->pairId, scope->folder);
}

QMenu* CompareTreeSidebar::contextMenuFor(const QModelIndex& index) {
    auto* menu = new QMenu(this);
    if (!index.isValid() || kindOf(index) != Kind::folder)
        return menu;
    const QUuid pairId = index.siblingAtColumn(0).data(pairRole).toUuid();
    const QString path = index.siblingAtColumn(0).data(pathRole).toString();
    menu->addAction(localized("compare.exclude.temp"), this,
                    [this, pairId, path] { emit excludeRequested(pairId, path); });
    const QStringList patterns = FilterEngine::suggestedDirectoryPatterns(path);
    if (patterns.isEmpty())
        return menu;
    menu->addSeparator();
    for (const bool exclude : {true, false}) {
        QMenu* sub = menu->addMenu(localized(exclude ? QStringLiteral("compare.add.exclusion") : QStringLiteral("compare.add.inclusion")));
        for (const QString& pattern : patterns)
            sub->addAction(pattern, this, [this, pairId, pattern, exclude] { emit addFilterPatternRequested(pairId, pattern, exclude); });
    }
    return menu;
}

} // namespace ordel

/*
 * Shows the folders of the compared pairs as a tree with counts and turns a move of the highlight
 * into a scope for the table. rebuild stores its input, has the folder data and rows built on a
 * worker, and passes the result to showRows, which swaps the rows and then puts expansion,
 * highlight and scroll position back. The view sends the same signals for these repairs as for a
 * user's action, so restoring_ is set around them and userMoved and userExpanded return early.
 * Expansion and scope are kept by pair id and path, so they outlive the rows.
 */
#include "ui/compare/CompareTreeSidebar.h"

#include "app/CompareSummary.h"
#include "compare/FilterEngine.h"
#include "kit/JoinedTextDelegate.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/RightClickFilter.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "ui/compare/CompareTableView.h"
#include "ui/compare/CompareWork.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ordel {

namespace {

// Reads column 0 whichever cell was hit. An invalid index gives the kind with value 0, not "no
// kind", so showScope, allPairsIndex and contextMenuFor test validity before they rely on the
// kind.
CompareTreeSidebar::Kind kindOf(const QModelIndex& index) {
    return CompareTreeSidebar::Kind(index.siblingAtColumn(0).data(CompareTreeSidebar::kindRole).toInt());
}

/// Pair rows cut each side on its own, and every row stands as tall as the table's rows beside it.
class FolderRowDelegate : public JoinedTextDelegate {
public:
    using JoinedTextDelegate::JoinedTextDelegate;
    // The width stays the base delegate's, which countColumnWidth relies on when it measures a
    // count cell.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {JoinedTextDelegate::sizeHint(option, index).width(), CompareTableView::rowHeight()};
    }
};

} // namespace

CompareTreeSidebar::CompareTreeSidebar(QWidget* parent)
    : QWidget(parent), view_(new QTreeView(this)), model_(new CompareFolderModel(this)) {
    setObjectName(QStringLiteral("compare.sidebar"));
    auto* layout = columnLayout(this, 0);
    auto* title = styledLabel(localized("compare.folders"), TextStyle::subheadline, QFont::DemiBold, Emphasis::secondary, this);
    title->setContentsMargins(Theme::spacing(8), Theme::spacing(6), Theme::spacing(8), Theme::spacing(6));
    layout->addWidget(title);

    view_->setObjectName(QStringLiteral("compare.sidebar.tree"));
    view_->setModel(model_);
    view_->setHeaderHidden(true);
    // The view measures one row and takes its height for the rest, which holds because
    // FolderRowDelegate gives every row the same height.
    view_->setUniformRowHeights(true);
    view_->setIconSize({16, 16});
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setFrameShape(QFrame::NoFrame);
    // Long pair labels and folder names keep their start and their end; a pair's two sides are
    // cut each on its own, so the arrow and the target stay in sight.
    view_->setTextElideMode(Qt::ElideMiddle);
    // The view does not own its delegate, so the parent argument is what frees it.
    view_->setItemDelegate(new FolderRowDelegate(pairSidesRole, kPairJoiner, view_));
    // Only the disclosure arrow opens and closes a folder; a second click is another choice.
    view_->setExpandsOnDoubleClick(false);
    // A right-click opens the row's menu and moves neither the highlight nor the scope.
    keepRightClicksOffRows(view_);
    layout->addWidget(view_);
    // The highlighted row is the scope: a click or a key that moves it narrows the table.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { userMoved(current); });
    // The position is in viewport coordinates, which both indexAt and the mapping to the screen
    // below expect.
    connect(view_, &QTreeView::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = contextMenuFor(view_->indexAt(pos));
        // Rows without a menu of their own get an empty one, which is freed here because it is
        // never shown and so never closes.
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        // popup returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(view_->viewport()->mapToGlobal(pos));
    });
    // expand calls from restoreExpansion raise this signal too; userExpanded tells them apart by
    // restoring_.
    connect(view_, &QTreeView::expanded, this, [this](const QModelIndex& index) { userExpanded(index, true); });
    connect(view_, &QTreeView::collapsed, this, [this](const QModelIndex& index) { userExpanded(index, false); });
}

// Headers are remembered when closed and folders when open, so a header not seen before starts
// open and a new folder starts closed.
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
    // Only a pair without an entry gets the open root. Once the user closes the root, the entry
    // stays with the empty path removed, so later rebuilds leave it closed.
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
        showRows(std::make_shared<const FolderRows>(FolderRows::build(pairs_, pairsWithTree_, shown_, filter_)));
    // The worker gets copies of everything it reads, so the members may change on the UI thread
    // while it runs.
    rebuilds_.start(
        [pairs, trees, filter, pairsWithTree = pairsWithTree_](std::stop_token stop) {
            Built built;
            for (const FolderPair& pair : pairs) {
                // A stop is noticed between pairs; the build of one pair's tree runs to its end.
                if (stop.stop_requested())
                    break;
                // A pair without a tree gets no entry, so after this result is applied it is
                // missing from shown_ as well.
                if (const auto found = trees.constFind(pair.id); found != trees.cend())
                    built.data.insert(pair.id, FolderTreeData::build(found->entries, filter));
            }
            built.rows = std::make_shared<const FolderRows>(FolderRows::build(pairs, pairsWithTree, built.data, filter));
            return built;
        },
        [this](const Attempt<Built>& attempt) {
            // After a failed build the old rows and shown_ stay as they are and rebuilt is not
            // emitted.
            const Built* built = succeeded(attempt);
            if (!built)
                return;
            shown_ = built->data;
            showRows(built->rows);
            emit rebuilt();
        });
}

// Replaces the rows and restores what the user had set up. The scroll value is read before the
// swap and written last, and restoring_ covers everything between, so no early return may be added
// without resetting it.
void CompareTreeSidebar::showRows(std::shared_ptr<const FolderRows> rows) {
    restoring_ = true;
    const int scrolled = view_->verticalScrollBar()->value();
    QList<QIcon> headerIcons;
    for (const FolderPair& pair : pairs_)
        headerIcons << symbolIcon(pair.source.type == EndpointType::sftp ? QStringLiteral("server.rack")
                                                                         : QStringLiteral("internaldrive"),
                                  Theme::accent(palette()));
    // The icons go in the order of pairs_, one for each pair.
    model_->setRows(std::move(rows), pairs_, headerIcons);
    showCountingBars();
    QHeaderView* header = view_->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Sized once per tree to its widest count: a column sized to its contents measures a
    // thousand rows at every layout.
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(1, countColumnWidth());
    // With one pair the root row is at the top and opens and closes like a folder.
    view_->setRootIsDecorated(pairs_.size() <= 1);
    restoreExpansion();
    showScope(scopePairId_, folder_);
    // Lays the rows out now, because the scroll bar cuts a value to its current range and needs
    // the new range before the old position is set. In a list that became shorter the view ends at
    // the bottom.
    view_->doItemsLayout();
    view_->verticalScrollBar()->setValue(scrolled);
    restoring_ = false;
}

// Finds the count with the widest text and asks the view for the size of that single cell. Each
// distinct count is measured once: for 12, 12 and 1000 the second 12 is skipped and 1000 wins.
int CompareTreeSidebar::countColumnWidth() const {
    const QFontMetrics metrics(view_->font());
    QSet<qint64> measured;
    qint32 widest = -1;
    int widestAdvance = -1;
    const std::vector<FolderRows::Node>& nodes = model_->rows().nodes;
    for (qint32 node = 0; node < qint32(nodes.size()); ++node) {
        const qint64 count = nodes[size_t(node)].count;
        // Negative counts take no part in the width.
        if (count < 0 || measured.contains(count))
            continue;
        measured.insert(count);
        if (const int advance = metrics.horizontalAdvance(QString::number(count)); advance > widestAdvance) {
            widest = node;
            widestAdvance = advance;
        }
    }
    // Without a count to measure, widest stays -1 and the header's own size hint decides.
    const int width = std::max(widest < 0 ? 0 : view_->sizeHintForIndex(model_->indexOfNode(widest, 1)).width(),
                               view_->header()->sectionSizeHint(1));
    return std::clamp(width, view_->header()->minimumSectionSize(), view_->header()->maximumSectionSize());
}

void CompareTreeSidebar::showCountingBars() {
    const std::vector<FolderRows::Node>& nodes = model_->rows().nodes;
    for (qint32 node = 0; node < qint32(nodes.size()); ++node) {
        if (!nodes[size_t(node)].counting)
            continue;
        auto* progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("compare.sidebar.progress"));
        progress->setRange(0, 0); // busy, without a figure
        progress->setTextVisible(false);
        progress->setMaximumHeight(view_->fontMetrics().height() / 2);
        // The view takes ownership of the bar.
        view_->setIndexWidget(model_->indexOfNode(node), progress);
    }
}

// Opens rows from the remembered state. It runs under restoring_, since each expand would
// otherwise come back through userExpanded as the user's own choice. A path that has no row now is
// skipped but stays in expanded_, so a folder that returns after a filter change is open again.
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
    return model_->folderIndex(pairId, path);
}

// Looks at the first top-level row alone; any other kind there means there is no row for all
// pairs.
QModelIndex CompareTreeSidebar::allPairsIndex() const {
    const QModelIndex first = model_->index(0, 0);
    return first.isValid() && kindOf(first) == Kind::allPairs ? first : QModelIndex();
}

void CompareTreeSidebar::showScope(const std::optional<QUuid>& scopePairId, const QString& folder) {
    scopePairId_ = scopePairId;
    folder_ = folder;
    // A pair header and its root row stand for the same scope: the one the user is on stays.
    QModelIndex current = view_->currentIndex();
    // With the highlight on the header of pair P and the scope P with an empty folder, scopeOf
    // gives the same scope and the header stays current, although indexOf would return the root
    // row.
    if (!current.isValid() || scopeOf(current) != std::optional(Scope{scopePairId, folder}))
        current = scopePairId ? indexOf(*scopePairId, folder) : allPairsIndex();
    // The old value is kept because showRows calls this with the flag already set and still needs
    // it set afterwards.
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

// An empty result means the row stands for no scope, while a scope without a pair id means all
// pairs.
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

// A placeholder has no scope, so moving onto it emits nothing and the table keeps its present
// scope.
void CompareTreeSidebar::userMoved(const QModelIndex& current) {
    if (restoring_)
        return;
    if (const std::optional<Scope> scope = scopeOf(current))
        emit scopeChosen(scope->pairId, scope->folder);
}

// Returns an empty menu, never null, for rows that are not folders, so callers test isEmpty.
QMenu* CompareTreeSidebar::contextMenuFor(const QModelIndex& index) {
    auto* menu = new QMenu(this);
    if (!index.isValid() || kindOf(index) != Kind::folder)
        return menu;
    // The actions capture the id and path by value, as the rows may be replaced while the menu is
    // open and the index would then be stale.
    const QUuid pairId = index.siblingAtColumn(0).data(pairRole).toUuid();
    const QString path = index.siblingAtColumn(0).data(pathRole).toString();
    menu->addAction(localized("compare.exclude.temp"), this,
                    [this, pairId, path] { emit excludeRequested(pairId, path); });
    const QStringList patterns = FilterEngine::suggestedDirectoryPatterns(path);
    if (patterns.isEmpty())
        return menu;
    menu->addSeparator();
    // The same patterns are offered twice, first to exclude and then to include.
    for (const bool exclude : {true, false}) {
        QMenu* sub = menu->addMenu(localized(exclude ? QStringLiteral("compare.add.exclusion") : QStringLiteral("compare.add.inclusion")));
        for (const QString& pattern : patterns)
            sub->addAction(pattern, this, [this, pairId, pattern, exclude] { emit addFilterPatternRequested(pairId, pattern, exclude); });
    }
    return menu;
}

} // namespace ordel

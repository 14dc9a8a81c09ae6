/*
 * Shows compared files in a table and turns clicks and menus into a selection of its own and into
 * signals; it changes no comparison data itself. A rebuild makes the row list on a background
 * thread and hands it to apply, which swaps the model's rows, reduces the selection to them and
 * then announces the new rows. Qt's selection is switched off, so the delegate asks the view what
 * is selected, and a change to the selection needs a viewport update to be seen. A click on a
 * header changes only the sort state and its mark: the rows keep their order until a list built
 * for the new state is applied.
 */
#include "ui/compare/CompareTableView.h"

#include "app/CompareFilter.h"
#include "app/EditorFormatting.h"
#include "compare/FilterEngine.h"
#include "kit/SettledWindowState.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "kit/WindowState.h"
#include "model/Texts.h"
#include "ui/compare/ActionDisplay.h"
#include "ui/compare/CompareRowDelegate.h"
#include "ui/compare/CompareTableModel.h"
#include "ui/compare/CompareWork.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QTimer>

namespace ordel {

namespace {

// Both sides' columns lead to the same order, since a file row is sorted as a whole. The action
// column gives none and cannot be sorted by.
std::optional<SortOrder> sortOrderOf(int column) {
    switch (column) {
    case CompareTableModel::sourceName:
    case CompareTableModel::targetName: return SortOrder::name;
    case CompareTableModel::sourceSize:
    case CompareTableModel::targetSize: return SortOrder::size;
    case CompareTableModel::sourceDate:
    case CompareTableModel::targetDate: return SortOrder::date;
    }
    return std::nullopt;
}

/// The header's sort mark is a chevron pointing up over an ascending column. Qt marks an
/// ascending column `SortDown`, whose arrow most styles draw pointing down.
class SortChevronStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        // The cast gives null for an option that is not a header's, so everything but a visible
        // sort mark goes to the base style.
        if (element != PE_IndicatorHeaderArrow || !header || header->sortIndicator == QStyleOptionHeader::None) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QColor colour = option->palette.color(QPalette::ButtonText);
        const QIcon chevron = header->sortIndicator == QStyleOptionHeader::SortDown
            ? symbolIcon(QStringLiteral("chevron.up"), colour)
            : symbolIcon(QStringLiteral("chevron.down"), colour);
        // The mark is a square that fits the area and is no taller than a line of caption text. An
        // area of 10 by 16 with a line height of 13 gives 10 by 10.
        const int side = std::min({option->rect.width(), option->rect.height(), Theme::lineHeight(TextStyle::caption)});
        chevron.paint(painter, QStyle::alignedRect(option->direction, Qt::AlignCenter, QSize(side, side), option->rect));
    }
};

// Qt by default reports the Command key on macOS as ControlModifier, so the first test serves
// there too.
CompareSelection::Modifiers modifiersOf(Qt::KeyboardModifiers modifiers) {
    return {modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier)};
}

/// Row lists are built one at a time on one thread of their own, for every table: a build
/// reuses the memory the previous one freed, where builds spread over the pool's threads
/// would leave each thread's heap holding the largest build it ever ran.
QThreadPool* rowListBuilder() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        // A negative timeout keeps the idle thread alive. With the default one it would end after
        // a pause, and the next build would run on a new thread.
        created->setExpiryTimeout(-1);
        // A build or release still running at quit ends before the application goes.
        qAddPostRoutine([] { rowListBuilder()->waitForDone(); });
        return created;
    }();
    return pool;
}

/// Loads what the first paint of rows would otherwise load on the spot, a moment after the first
/// table is made, while its window waits for the comparison or for its first row list: the icon
/// theme with the file and folder icons, the action symbols and the fonts of the rows. Once per
/// run of the program.
void warmUpRowPainting(CompareTableView* table) {
    static bool started = false;
    // The flag is set by the first call, whether or not the timer gets to fire.
    if (std::exchange(started, true))
        return;
    constexpr int kAfterShowingMs = 100;
    // The table is the timer's context, so the work is dropped if the table is destroyed before
    // the delay is over.
    QTimer::singleShot(kAfterShowingMs, table, [table] {
        const QSize iconSize(16, 16);
        const qreal ratio = table->devicePixelRatioF();
        fileIcon(QStringLiteral("a.txt")).pixmap(iconSize, ratio);
        folderIcon().pixmap(iconSize, ratio);
        // Walks the actions by number up to skip, so an action placed after it in the enum would
        // not be loaded here.
        for (int action = 0; action <= int(FileAction::skip); ++action)
            actionIcon(FileAction(action), table->palette()).pixmap(iconSize, ratio);
        // Text is drawn into an image that is thrown away, which makes the fonts load without
        // showing anything.
        QImage sample(QSize(480, 24), QImage::Format_ARGB32_Premultiplied);
        sample.fill(Qt::transparent);
        QPainter painter(&sample);
        // These are the four fonts that CompareRowDelegate paints with; a font added there needs
        // adding here to be loaded early.
        const QFont fonts[] = {Theme::font(TextStyle::body), Theme::font(TextStyle::callout),
                               Theme::font(TextStyle::body, QFont::DemiBold), Theme::font(TextStyle::callout, QFont::Medium)};
        for (const QFont& font : fonts) {
            painter.setFont(font);
            painter.drawText(sample.rect(), Qt::AlignVCenter, painter.fontMetrics().elidedText(
                QStringLiteral("0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz .,:/-_()"),
                Qt::ElideMiddle, sample.width()));
        }
    });
}

} // namespace

// The order of the set-up matters. The model comes before the column settings, because the header
// has no sections without it. The default widths come before the stored state, so that stored
// widths win, and the watcher comes after both, so that setting them up doesn't count as a change
// to save.
CompareTableView::CompareTableView(QWidget* parent)
    : QTableView(parent), model_(new CompareTableModel(this)), rebuilds_(this, rowListBuilder()) {
    setObjectName(QStringLiteral("compare.table"));
    setModel(model_);
    setItemDelegate(new CompareRowDelegate(this));
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    setWordWrap(false);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setContextMenuPolicy(Qt::DefaultContextMenu);

    // Every row has one height; a vertical header sized to contents would measure them all.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The same height that the delegate's size hint gives; the two must agree.
    verticalHeader()->setDefaultSectionSize(rowHeight());

    QHeaderView* header = horizontalHeader();
    auto* headerStyle = new SortChevronStyle;
    // setStyle doesn't take ownership, so the header is made the parent and deletes the style with
    // itself.
    headerStyle->setParent(header);
    header->setStyle(headerStyle);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The two name columns share the width that the other columns leave over.
    header->setSectionResizeMode(CompareTableModel::sourceName, QHeaderView::Stretch);
    header->setSectionResizeMode(CompareTableModel::targetName, QHeaderView::Stretch);
    header->setSectionResizeMode(CompareTableModel::action, QHeaderView::Fixed);
    for (int column : {int(CompareTableModel::sourceSize), int(CompareTableModel::targetSize)})
        header->resizeSection(column, Theme::spacing(72));
    // Wide enough for the longest short date of the locale in the cells' font.
    const QFontMetrics cellFont(Theme::font(TextStyle::callout));
    // Day, month, hour and minute have two digits each, so formats without leading zeros are
    // measured at their longer form.
    const QString longestDate = shortDateTimeFormatter().string(QDateTime(QDate(2024, 12, 28), QTime(23, 58)));
    // The 12 added covers the 4 that the delegate leaves free on each side of a cell, with 4 to
    // spare. At a scale of 1, a text of 110 gives 122 and the minimum of 128 wins, while a text of
    // 130 gives 142.
    const int dateWidth = std::max(Theme::spacing(128), cellFont.horizontalAdvance(longestDate) + Theme::spacing(12));
    for (int column : {int(CompareTableModel::sourceDate), int(CompareTableModel::targetDate)})
        header->resizeSection(column, dateWidth);
    header->resizeSection(CompareTableModel::action, Theme::spacing(44));
    connect(header, &QHeaderView::sectionClicked, this, &CompareTableView::headerClicked);
    // Column widths are shared by every compare window and kept across sessions.
    header->restoreState(readWindowState(WindowStateKey::compareTableHeader()));
    auto* storedHeader =
        new SettledWindowState(WindowStateKey::compareTableHeader(), [header] { return header->saveState(); }, this);
    storedHeader->watchDragsOn(header->viewport());
    connect(header, &QHeaderView::sectionResized, storedHeader, &SettledWindowState::markChanged);
    // Has to follow restoreState, because a header's saved state includes its sort mark, which
    // would otherwise replace the one for the current sort state.
    showSortIndicator();
    warmUpRowPainting(this);
}

int CompareTableView::rowHeight() { return Theme::spacing(28); }

void CompareTableView::setSyncMode(SyncMode mode) {
    model_->setSyncMode(mode);
    viewport()->update();
}

void CompareTableView::setPairLabels(QHash<QUuid, PairLabel> labels) {
    model_->setPairLabels(std::move(labels));
    // The model sends no signal for new labels, so the visible headers are repainted here.
    viewport()->update();
}

// Stores the state and moves the mark without sorting anything or emitting sortChanged.
void CompareTableView::setSortState(SortState sort) {
    sort_ = sort;
    showSortIndicator();
}

void CompareTableView::showSortIndicator() {
    QHeaderView* header = horizontalHeader();
    // The mark sits on the source side's column even when the target side's header was clicked. An
    // order without a column gives -1, which hides the mark.
    const int column = sort_.order == SortOrder::name ? CompareTableModel::sourceName
                     : sort_.order == SortOrder::size ? CompareTableModel::sourceSize
                     : sort_.order == SortOrder::date ? CompareTableModel::sourceDate
                                                      : -1;
    header->setSortIndicatorShown(column >= 0);
    header->setSortIndicator(column, sort_.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CompareTableView::headerClicked(int section) {
    const std::optional<SortOrder> order = sortOrderOf(section);
    if (!order) {
        // Qt moves the mark to a clicked header by itself, so for the action column it is put back
        // where it was.
        showSortIndicator();
        return;
    }
    // The state is stored before the signal goes out, so a receiver that calls rebuild at once
    // gets an apply that matches the new order.
    setSortState(sort_.clicked(*order));
    emit sortChanged(sort_);
}

void CompareTableView::rebuild(CompareRowRequest request) {
    // The request is moved into the task, so the build works on its own copy and doesn't read the
    // view from the other thread.
    rebuilds_.start([request = std::move(request)](std::stop_token stop) { return buildRowList(request, stop); },
                    [this](const Attempt<std::shared_ptr<const CompareRowList>>& built) {
                        // A build that failed or gave no list leaves the present rows on show.
                        if (const auto* rows = succeeded(built); rows && *rows)
                            apply(*rows);
                    });
}

void CompareTableView::apply(std::shared_ptr<const CompareRowList> rows) {
    // Held here so that setRows doesn't drop what may be the last reference to the old list.
    std::shared_ptr<const CompareRowList> replaced = model_->rowList();
    // Set before the rows, because the flag sends no signal of its own and the reset that follows
    // makes the cells read it.
    model_->setShowFullPath(sort_.order != SortOrder::name);
    model_->setRows(std::move(rows));
    // The replaced list may hold the last reference to trees edited since, whose hundreds of
    // thousands of entries would take the UI thread tens of milliseconds to free.
    rowListBuilder()->start([replaced = std::move(replaced)]() mutable { replaced.reset(); });
    // The selection as it is now, so clicks made while the rows were built survive.
    selection_.reduceTo(model_->rows());
    scrollToTop();
    // Sent last, when rows, selection and scroll position all fit together.
    emit rowsApplied();
}

bool CompareTableView::isFileRowSelected(int row) const {
    const std::optional<CompareRowID> id = model_->rows().rowID(row);
    // A row for which the list has no id counts as not selected.
    return id && selection_.contains(*id);
}

bool CompareTableView::isDirectoryRowSelected(int row) const {
    return selection_.isDirectorySelected(model_->rows(), row);
}

// A click on a pair header or outside the rows changes nothing, and one on an action cell only
// sends a request. The other clicks change the selection and end in a repaint.
void CompareTableView::clickRow(int row, int column, Qt::KeyboardModifiers modifiers) {
    const CompareRowList& rows = model_->rows();
    if (row < 0 || row >= rows.size())
        return;
    switch (rows.row(row).kind) {
    case CompareRow::Kind::pairHeader:
        return;
    case CompareRow::Kind::directory:
        // Only Ctrl matters for a directory row; Shift is not passed on.
        selection_.clickDirectory(rows, row, modifiers.testFlag(Qt::ControlModifier));
        break;
    case CompareRow::Kind::file:
        if (const ComparisonEntry* entry = rows.fileEntry(row)) {
            // The action cell is a button of its own: it cycles and does not select.
            if (column == CompareTableModel::action) {
                // The request concerns the clicked file alone, even when it is part of a larger
                // selection. The shown action stays until the model's data changes.
                emit changeActionRequested(rows.pairId(rows.row(row)), entry->relativePath(),
                                           nextAction(*entry, model_->syncMode()));
                return;
            }
            selection_.clickFile(rows, row, modifiersOf(modifiers));
        }
        break;
    }
    // One click can change many rows, and Qt doesn't know about this selection, so the whole
    // viewport is repainted.
    viewport()->update();
}

void CompareTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click in the empty space below the rows keeps the selection.
    if (index.isValid())
        clickRow(index.row(), index.column(), event->modifiers());
}

// Qt sends the second press of a quick pair as a double click. Treating it as a press makes two
// fast clicks on an action cell count as two.
void CompareTableView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CompareTableView::keyPressEvent(QKeyEvent* event) {
    // The table has no keyboard selection; scrolling keys still work.
    QAbstractScrollArea::keyPressEvent(event);
}

void CompareTableView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = contextMenuForRow(rowAt(event->pos().y()));
    // popup() returns while the menu is still open, so the menu has to delete itself on closing.
    // An empty menu is never opened and therefore never closes, which is why it is deleted by hand
    // below.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}

QMenu* CompareTableView::contextMenuForRow(int row) {
    const CompareRowList& rows = model_->rows();
    const ComparisonEntry* entry = rows.fileEntry(row);
    // The bulk menu needs a click on a row that belongs to a selection of at least two. With five
    // files selected, a right click on one of them acts on all five, while a click on a sixth file
    // opens that file's own menu and leaves the selection alone. Rows without a file entry get the
    // bulk menu.
    if (entry && !(isFileRowSelected(row) && selection_.size() > 1))
        return fileMenu(row, *entry);
    return bulkMenu();
}

QMenu* CompareTableView::fileMenu(int row, const ComparisonEntry& entry) {
    // The id and the path are copied into the menu's actions, because the row list, and the entry
    // with it, may be replaced while the menu is open.
    const QUuid pairId = model_->rows().pairId(model_->rows().row(row));
    const QString path = entry.relativePath();
    auto* menu = new QMenu(this);
    const QStringList patterns = FilterEngine::suggestedPatterns(path);
    // The same suggested patterns are offered twice, first for exclusion and then for inclusion.
    for (const bool exclude : {true, false}) {
        QMenu* sub = menu->addMenu(localized(exclude ? QStringLiteral("compare.add.exclusion") : QStringLiteral("compare.add.inclusion")));
        for (const QString& pattern : patterns)
            sub->addAction(pattern, this, [this, pairId, pattern, exclude] { emit addFilterPatternRequested(pairId, pattern, exclude); });
    }
    menu->addSeparator();
    // Only what this entry allows in the current sync mode is offered.
    for (const FileAction action : entry.allowedActions(model_->syncMode()))
        menu->addAction(actionDisplayName(action), this, [this, pairId, path, action] { emit changeActionRequested(pairId, path, action); });
    menu->addSeparator();
    menu->addAction(localized("compare.exclude.temp"), this,
                    [this, pairId, path] { emit excludeRequested({CompareRowID{pairId, path}}); });
    menu->addSeparator();
    menu->addAction(localized("compare.copy.path"), this, [path] { QApplication::clipboard()->setText(path); });
    return menu;
}

QMenu* CompareTableView::bulkMenu() {
    auto* menu = new QMenu(this);
    const qsizetype count = selection_.size();
    // With nothing selected the menu stays empty, which tells contextMenuEvent not to open it.
    if (count == 0)
        return menu;
    menu->addSection(localizedCount("compare.bulk.action %lld", count));
    // The selection is read when the action is chosen, not when the menu is built, and it is kept
    // afterwards.
    for (const FileAction action : bulkActions(model_->syncMode()))
        menu->addAction(actionDisplayName(action), this, [this, action] { emit bulkChangeActionRequested(selection_.ids(), action); });
    menu->addSeparator();
    menu->addAction(localizedCount("compare.exclude.temp.selection %lld", count), this, [this] {
        // The ids are copied out first because the next line empties the selection. Clearing comes
        // before the signal, so whoever handles it finds the rows no longer selected.
        const QList<CompareRowID> rows(selection_.ids().cbegin(), selection_.ids().cend());
        selection_.clear();
        viewport()->update();
        emit excludeRequested(rows);
    });
    return menu;
}

} // namespace ordel

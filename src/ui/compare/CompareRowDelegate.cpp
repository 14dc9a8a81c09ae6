/*
 * Draws the rows of the compare table in one of three ways, chosen by the row kind that the model
 * reports. Pair headers and directory rows share one band routine that spans the viewport, while
 * file rows are drawn cell by cell from the comparison entry behind the row. Whether a row is
 * selected is asked of the view and not read from the style option, because the view keeps its own
 * selection. The painter is saved and restored around each call, so the helpers set clip, font and
 * pen without putting them back.
 */
#include "ui/compare/CompareRowDelegate.h"

#include "app/CompareSummary.h"
#include "kit/ElidedLabel.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "ui/compare/ActionDisplay.h"
#include "ui/compare/CompareTableModel.h"
#include "ui/compare/CompareTableView.h"

#include <QFontMetricsF>
#include <QPainter>

#include <functional>

namespace ordel {

namespace {

constexpr int kIconSize = 16;

void drawIcon(QPainter* painter, const QIcon& icon, const QRect& area) {
    // QRect's centre rounds down for an even height, which the added 1 evens out. In a row from y
    // 0 to 27 the centre is 13, so the icon starts at 6 and ends at 21, with 6 pixels free above
    // and below.
    const QRect target(area.left(), area.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);
    icon.paint(painter, target);
}

/// The text of a band cut to the room it gets.
using CutText = std::function<QString(const QFontMetricsF& metrics, int room)>;

/// A row across the whole width: a fill, an icon and one line of text.
void paintBand(QPainter* painter, const QRect& row, const QColor& fill, const QIcon& icon, const QFont& font,
               const QColor& color, const CutText& text, int gap) {
    painter->fillRect(row, fill);
    const QRect content = row.adjusted(Theme::spacing(8), 0, -Theme::spacing(8), 0);
    drawIcon(painter, icon, content);
    painter->setFont(font);
    painter->setPen(color);
    const QRect area = content.adjusted(kIconSize + Theme::spacing(gap), 0, 0, 0);
    // The text is cut with metrics for the device being painted on, so the measured width agrees
    // with the drawn one.
    painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft, text(QFontMetricsF(font, painter->device()), area.width()));
}

} // namespace

CompareRowDelegate::CompareRowDelegate(CompareTableView* view) : QStyledItemDelegate(view), view_(view) {}

QSize CompareRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The width is left at 0 because columns get theirs from the header; the height is the one the
    // view also gives its vertical header.
    return {0, view_->rowHeight()};
}

void CompareRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto kind = CompareRow::Kind(index.data(CompareTableModel::rowKindRole).toInt());
    const QPalette& palette = option.palette;
    painter->save();
    painter->setClipRect(option.rect);
    // The band is laid out from the viewport's left edge and not from the cell, so the slices
    // painted by neighbouring cells line up into one icon and one text.
    const QRect row(0, option.rect.top(), view_->viewport()->width(), option.rect.height());
    switch (kind) {
    case CompareRow::Kind::pairHeader: paintPairHeader(painter, row, index, palette); break;
    case CompareRow::Kind::directory: paintDirectory(painter, row, index, palette); break;
    case CompareRow::Kind::file: paintFileCell(painter, option.rect, index, palette); break;
    }
    painter->restore();
}

void CompareRowDelegate::paintPairHeader(QPainter* painter, const QRect& row, const QModelIndex& index,
                                         const QPalette& palette) const {
    // The call may come from a cell in another column, but the model answers the label roles for
    // column 0 only.
    const QModelIndex first = index.siblingAtColumn(0);
    const QStringList sides = first.data(CompareTableModel::pairSidesRole).toStringList();
    const QString whole = first.data().toString();
    // Each side is cut on its own, so the arrow and the target stay in sight.
    const CutText cut = [&](const QFontMetricsF& metrics, int room) {
        // A pair without a label has no sides, and its whole text, a dash, is used instead.
        return sides.size() == 2 ? elidedPair(metrics, sides[0], kPairJoiner, sides[1], room)
                                 : cutInTheMiddle(whole, metrics, room);
    };
    paintBand(painter, row, Theme::withOpacity(Theme::accent(palette), 0.1),
              symbolIcon(QStringLiteral("arrow.left.arrow.right.circle.fill"), Theme::accent(palette)),
              Theme::font(TextStyle::body, QFont::DemiBold), Theme::foreground(Emphasis::primary, palette), cut, 5);
}

void CompareRowDelegate::paintDirectory(QPainter* painter, const QRect& row, const QModelIndex& index,
                                        const QPalette& palette) const {
    const bool selected = view_->isDirectoryRowSelected(index.row());
    paintBand(painter, row, selected ? Theme::withOpacity(Theme::accent(palette), 0.1) : Theme::quaternaryFill(palette),
              folderIcon(), Theme::font(TextStyle::callout, QFont::Medium), Theme::foreground(Emphasis::secondary, palette),
              [path = index.siblingAtColumn(0).data().toString()](const QFontMetricsF& metrics, int room) {
                  // Cutting on the left keeps the end of the path, the innermost folder, readable.
                  return metrics.elidedText(path, Qt::ElideLeft, room);
              },
              6);
}

void CompareRowDelegate::paintFileCell(QPainter* painter, const QRect& cell, const QModelIndex& index,
                                       const QPalette& palette) const {
    // The cast is unchecked: the view must use a CompareTableModel directly, with no proxy model
    // in between.
    const auto* model = static_cast<const CompareTableModel*>(index.model());
    const ComparisonEntry* entry = model->rows().fileEntry(index.row());
    if (!entry)
        return;
    const bool selected = view_->isFileRowSelected(index.row());
    // The selection colour takes the place of the action's tint; the two are not mixed.
    painter->fillRect(cell, selected ? Theme::withOpacity(Theme::accent(palette), 0.15) : actionTint(entry->action, palette));

    const int column = index.column();
    if (column == CompareTableModel::action) {
        const QRect icon(cell.center().x() - kIconSize / 2, cell.center().y() - kIconSize / 2, kIconSize, kIconSize);
        actionIcon(entry->action, palette).paint(painter, icon);
        return;
    }
    // The action column has returned above, and it is the one column without a side, so the
    // optional holds a value here.
    const bool source = *CompareTableModel::isSourceColumn(column);
    const std::optional<FileEntry>& side = source ? entry->sourceEntry : entry->targetEntry;
    // A file that exists on one side only leaves the other side's cells with just their
    // background.
    if (!side)
        return;
    const QRect content = cell.adjusted(Theme::spacing(4), 0, -Theme::spacing(4), 0);
    const QString text = index.data().toString();
    if (column == CompareTableModel::sourceName || column == CompareTableModel::targetName) {
        drawIcon(painter, side->isDirectory ? folderIcon() : fileIcon(side->name()), content);
        painter->setFont(Theme::font(TextStyle::body));
        painter->setPen(Theme::foreground(Emphasis::primary, palette));
        const QRect name = content.adjusted(kIconSize + Theme::spacing(6), 0, 0, 0);
        // A cut in the middle keeps both the start of the name and its extension in sight.
        painter->drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(text, Qt::ElideMiddle, name.width()));
        return;
    }
    painter->setFont(Theme::font(TextStyle::callout));
    painter->setPen(Theme::foreground(Emphasis::secondary, palette));
    painter->drawText(content, Qt::AlignVCenter | Qt::AlignRight,
                      painter->fontMetrics().elidedText(text, Qt::ElideLeft, content.width()));
}

} // namespace ordel

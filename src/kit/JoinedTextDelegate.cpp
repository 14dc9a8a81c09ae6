/*
 * Swaps the text of a two-sided row for a pair shortened to the room the style leaves, then has
 * the style draw the whole item, so the rest of the row looks like its neighbours.
 */
#include "kit/JoinedTextDelegate.h"

#include "kit/ElidedLabel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QStyle>

namespace ordel {

JoinedTextDelegate::JoinedTextDelegate(int sidesRole, QString joiner, QObject* parent)
    : QStyledItemDelegate(parent), sidesRole_(sidesRole), joiner_(std::move(joiner)) {}

void JoinedTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QStringList sides = index.data(sidesRole_).toStringList();
    if (sides.size() != 2)
        return QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem item = option;
    // Must run before item.text is set below, since it fills the text and font from the index.
    initStyleOption(&item, index);
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    // The style keeps a margin on each side of the text within its rectangle.
    const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1);
    // With a focus margin of 2, margins is 2 * (2 + 1) = 6, so a text rectangle 200 wide leaves
    // 194.
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget).width() - margins;
    item.text = elidedPair(QFontMetricsF(item.font), sides[0], joiner_, sides[1], room);
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
}

} // namespace ordel

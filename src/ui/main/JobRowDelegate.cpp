/*
 * Sizes and paints the job list's rows and answers tooltips over them, branching on the row kind
 * read from the model. Dashboard and section rows are restyled and left to the base delegate; job
 * rows are painted by hand over the style's own background. Painting and tooltips share the same
 * rectangle helpers, so the error mark's tooltip covers exactly the place where the mark is drawn.
 */
#include "ui/main/JobRowDelegate.h"

#include "kit/BusySpinner.h"
#include "kit/RowColours.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "ui/main/JobListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace ordel {

namespace {

// A missing role value converts to 0, which is Kind::dashboard, so an invalid index counts as a
// dashboard row.
JobListModel::Kind kindOf(const QModelIndex& index) {
    return JobListModel::Kind(index.data(JobListModel::KindRole).toInt());
}

QRect contentArea(const QRect& row) {
    return row.adjusted(Theme::spacing(4), Theme::spacing(4), -Theme::spacing(6), -Theme::spacing(4));
}

/// Where a job row shows its busy spinner or error mark, at its right end.
QRect indicatorRect(const QRect& row) {
    const QRect area = contentArea(row);
    const int side = Theme::spacing(14);
    return {area.right() - side, area.center().y() - side / 2, side, side};
}

// Busy wins over errors: while the spinner occupies the indicator's place, neither the mark nor
// its tooltip appears.
bool showsErrorMark(const QModelIndex& index) {
    return !index.data(JobListModel::BusyRole).toBool() && index.data(JobListModel::HasErrorsRole).toBool();
}

} // namespace

QSize JobRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    if (kindOf(index) != JobListModel::Kind::job)
        return {base.width(), qMax(base.height(), Theme::spacing(26))};
    // These are the fonts and the gap that paintJob uses, so both must change together. Text
    // heights of 17 and 13 with a gap of 1 make 31 and, with 8 more for the vertical margins of
    // contentArea, a row of 39.
    const int lines = QFontMetrics(Theme::font(TextStyle::body)).height() + Theme::spacing(1)
        + QFontMetrics(Theme::font(TextStyle::caption)).height();
    return {base.width(), lines + Theme::spacing(8)};
}

void JobRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem styled = option;
    initStyleOption(&styled, index);
    // The base paint fills its own copy of the option from the model again, so the font, colour
    // and icon set here hold only while the model gives none for those roles.
    switch (kindOf(index)) {
    case JobListModel::Kind::section:
        styled.font = Theme::font(TextStyle::subheadline, QFont::DemiBold);
        styled.palette.setColor(QPalette::Text, Theme::foreground(Emphasis::secondary, option.palette));
        break;
    case JobListModel::Kind::dashboard:
        styled.icon = symbolIcon(index.data(JobListModel::ModeSymbolRole).toString());
        styled.features |= QStyleOptionViewItem::HasDecoration;
        break;
    case JobListModel::Kind::job:
        paintJob(painter, styled, index);
        return;
    }
    QStyledItemDelegate::paint(painter, styled, index);
}

bool JobRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    // The error mark has a tooltip of its own; the rest of the row names the job's mode.
    if (event->type() == QEvent::ToolTip && kindOf(index) == JobListModel::Kind::job && showsErrorMark(index)
        && indicatorRect(option.rect).contains(event->pos())) {
        // The last argument ties the tooltip to the mark: it disappears once the pointer leaves
        // that rectangle.
        QToolTip::showText(event->globalPos(), localized("report.errors"), view->viewport(),
                           indicatorRect(option.rect));
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void JobRowDelegate::paintJob(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The selection and hover background first, without text or icon.
    QStyleOptionViewItem background = option;
    // The option still carries the text from initStyleOption; left in, the style would draw it
    // beneath the hand-painted lines.
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const bool selected = option.state & QStyle::State_Selected;
    const auto [primary, secondary] = rowColours(option.palette, selected);
    const QRect area = contentArea(option.rect);
    const int iconSide = Theme::spacing(16);
    const QRect iconRect(area.left(), area.center().y() - iconSide / 2, iconSide, iconSide);
    symbolIcon(index.data(JobListModel::ModeSymbolRole).toString(), primary).paint(painter, iconRect);

    const QRect indicator = indicatorRect(option.rect);
    if (index.data(JobListModel::BusyRole).toBool())
        BusySpinner::paintArc(*painter, indicator, phase_, secondary);
    else if (showsErrorMark(index))
        symbolIcon(QStringLiteral("exclamationmark.triangle.fill"), Theme::color(SystemColor::orange, option.palette))
            .paint(painter, indicator, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);

    const int textLeft = iconRect.right() + Theme::spacing(6);
    // The indicator's place is kept free even when it is empty, so the name does not change its
    // cut-off point when a run starts or ends.
    const int textRight = indicator.left() - Theme::spacing(6);
    const QFont nameFont = Theme::font(TextStyle::body);
    const QFont captionFont = Theme::font(TextStyle::caption);
    const QFontMetrics nameMetrics(nameFont), captionMetrics(captionFont);
    // Centres the two lines as one block: heights 17 and 13, a gap of 1 and a centre at y 20 give
    // top 5, with the caption starting at 23.
    const int top = area.center().y() - (nameMetrics.height() + Theme::spacing(1) + captionMetrics.height()) / 2;
    painter->save();
    painter->setFont(nameFont);
    painter->setPen(primary);
    painter->drawText(QRect(textLeft, top, textRight - textLeft, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRight - textLeft));
    painter->setFont(captionFont);
    painter->setPen(secondary);
    painter->drawText(QRect(textLeft, top + nameMetrics.height() + Theme::spacing(1), textRight - textLeft, captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      captionMetrics.elidedText(index.data(JobListModel::SubtitleRole).toString(), Qt::ElideRight,
                                                textRight - textLeft));
    painter->restore();
}

} // namespace ordel

/*
 * Shows an icon beside one line of text and shortens that line to the room it gets. The full text
 * is kept apart from the title label, and relayoutText derives the visible string from it after
 * each change of text, mode or size.
 */
#include "ui/main/SymbolLabel.h"

#include "kit/Labels.h"
#include "kit/Layouts.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ordel {

SymbolLabel::SymbolLabel(TextStyle style, Emphasis emphasis, QWidget* parent)
    : QWidget(parent), icon_(symbolLabel({}, {}, 0, this)), title_(styledLabel({}, style, emphasis, this)) {
    auto* layout = rowLayout(this, 4);
    layout->addWidget(icon_);
    layout->addWidget(title_, 1);
    icon_->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SymbolLabel::setSymbol(const QString& symbol, std::optional<QColor> tint) {
    symbol_ = symbol;
    const int side = title_->fontMetrics().height();
    const QColor colour = tint.value_or(title_->palette().color(QPalette::WindowText));
    showSymbol(icon_, symbol, colour, side);
    icon_->setVisible(!symbol.isEmpty());
}

void SymbolLabel::setText(const QString& text) {
    text_ = text;
    relayoutText();
    updateGeometry();
}

void SymbolLabel::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    setSizePolicy(mode == Qt::ElideNone ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    relayoutText();
}

// Measures the full text, not the shortened title, so the label can grow back. With a line height
// of 16, spacing 4 and text 100 wide, the width is 16 + 4 + 100 + 2 = 122. isHidden is used
// because isVisible is false until the parents are shown.
QSize SymbolLabel::sizeHint() const {
    const QFontMetrics metrics = title_->fontMetrics();
    const int iconWidth = !icon_->isHidden() ? metrics.height() + layout()->spacing() : 0;
    return {iconWidth + metrics.horizontalAdvance(text_) + 2, metrics.height()};
}

// Text that may be shortened can shrink to two line heights; unshortened text keeps its full
// width.
QSize SymbolLabel::minimumSizeHint() const {
    if (elide_ == Qt::ElideNone)
        return sizeHint();
    return {title_->fontMetrics().height() * 2, title_->fontMetrics().height()};
}

void SymbolLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayoutText();
}

void SymbolLabel::relayoutText() {
    if (elide_ == Qt::ElideNone) {
        title_->setText(text_);
        return;
    }
    title_->setText(title_->fontMetrics().elidedText(text_, elide_, qMax(0, title_->width())));
}

} // namespace ordel

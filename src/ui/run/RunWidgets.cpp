/*
 * Builds the small labels of the run views, with text styled by the theme or a symbol drawn as a
 * pixmap.
 */
#include "ui/run/RunWidgets.h"

#include "kit/SymbolIcons.h"

#include <QFontMetrics>

namespace ordel {

QLabel* styledLabel(const QString& text, TextStyle style, Emphasis emphasis, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    Theme::apply(label, style, emphasis);
    return label;
}

QLabel* symbolLabel(const QString& symbol, const QColor& tint, TextStyle size, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The font's height serves as both sides, keeping the symbol level with text beside it.
    const int side = QFontMetrics(Theme::font(size)).height();
    label->setPixmap(symbolIcon(symbol, tint).pixmap(side, side));
    label->setFixedSize(side, side);
    return label;
}

} // namespace ordel

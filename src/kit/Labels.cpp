#include "kit/Labels.h"

#include "kit/SymbolIcons.h"

namespace ordel {

QLabel* styledLabel(const QString& text, TextStyle style, Emphasis emphasis, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    Theme::apply(label, style, emphasis);
    return label;
}

QLabel* symbolLabel(const QString& symbol, const QColor& tint, int side, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(symbolIcon(symbol, tint).pixmap(side, side));
    // As large as the icon and any margin given it, never stretched by a layout.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace ordel

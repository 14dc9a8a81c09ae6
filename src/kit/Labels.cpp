/*
 * Builds text and symbol labels: the text variants share one plain-text base and leave the look to
 * Theme::apply, while symbol labels are filled by the same showSymbol that later redraws them.
 */
#include "kit/Labels.h"

#include "kit/SymbolIcons.h"

namespace ordel {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // QLabel's default format guesses from the content and would render "<b>x</b>" as bold.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

QLabel* styledLabel(const QString& text, TextStyle style, Emphasis emphasis, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    Theme::apply(label, style, emphasis);
    return label;
}

QLabel* styledLabel(const QString& text, TextStyle style, QFont::Weight weight, Emphasis emphasis, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    Theme::apply(label, style, weight, emphasis);
    return label;
}

QLabel* symbolLabel(const QString& symbol, const QColor& tint, int side, QWidget* parent) {
    auto* label = new QLabel(parent);
    showSymbol(label, symbol, tint, side);
    // As large as the icon and any margin given it, never stretched by a layout.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void showSymbol(QLabel* label, const QString& symbol, const QColor& tint, int side) {
    // An empty symbol also removes the one shown before, so callers can use it to blank the label.
    if (symbol.isEmpty())
        label->clear();
    else
        label->setPixmap(symbolIcon(symbol, tint).pixmap(side, side));
}

} // namespace ordel

/*
 * Builds an icon-only tool button; with no visible text to describe it, the help string serves
 * both as the tooltip and as the accessible name.
 */
#include "kit/SymbolButton.h"

#include "kit/SymbolIcons.h"

#include <QToolButton>

namespace ordel {

QToolButton* symbolButton(const QString& symbol, const QString& name, const QString& help, QWidget* parent,
                          const QColor& tint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    if (!symbol.isEmpty())
        button->setIcon(symbolIcon(symbol, tint));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

} // namespace ordel

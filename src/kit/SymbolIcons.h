#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace ordel {

/// Views name their icons by symbol names ("arrow.right", "exclamationmark.triangle.fill").
/// One table maps each to an icon of the freedesktop theme, and the program draws each itself
/// too, for a desktop whose theme lacks the icon; a test walks every symbol literal
/// of the sources and fails on one that has no icon. Symbol literals are written as the first
/// argument of a call whose name holds "symbol" (`symbolIcon("globe")`, `modeSymbol(...)`),
/// or assigned to a name holding "symbol", so that the test finds them.

/// Whether the table has the symbol.
bool isKnownSymbol(const QString& symbol);
/// The freedesktop icon that draws the symbol; empty when only the program's own drawing does.
QString symbolThemeIconName(const QString& symbol);

/// Every symbol of the table, in table order.
QStringList knownSymbols();

/// The symbol's icon, tinted in the palette's text colour (symbolic icons are drawn in one
/// colour, so they follow the light or dark scheme): the theme's icon where the theme has it,
/// else the program's own drawing. A symbol outside the table gives the theme's
/// "image-missing" icon.
QIcon symbolIcon(const QString& symbol);
/// The same icon in the given colour.
QIcon symbolIcon(const QString& symbol, const QColor& tint);

/// Makes the freedesktop theme findable: the desktop's theme first, Adwaita as fallback.
/// Called once by the application and by every test or tool that shows icons.
void installIconTheme();

} // namespace ordel

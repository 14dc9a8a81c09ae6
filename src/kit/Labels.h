#pragma once

#include "kit/Theme.h"

#include <QLabel>

namespace ordel {

/// The one way to make a label in a text style and emphasis. Its text is shown as given, never
/// read as markup; the emphasis follows a change between light and dark.
QLabel* styledLabel(const QString& text, TextStyle style, Emphasis emphasis = Emphasis::primary,
                    QWidget* parent = nullptr);

/// The one way to show a symbol on its own: its icon, tinted, `side` pixels square
/// (`Theme::lineHeight` gives the side that stands in a line of text).
QLabel* symbolLabel(const QString& symbol, const QColor& tint, int side, QWidget* parent = nullptr);

} // namespace ordel

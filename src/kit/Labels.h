#pragma once

#include "kit/Theme.h"

#include <QLabel>

namespace ordel {

/// The one way to make a label in a text style, weight and emphasis. Its text is shown as given,
/// never read as markup (a job's name, a note or a server's message may hold "<b>" or "&"); the
/// emphasis follows a change between light and dark.
QLabel* styledLabel(const QString& text, TextStyle style, Emphasis emphasis = Emphasis::primary,
                    QWidget* parent = nullptr);
QLabel* styledLabel(const QString& text, TextStyle style, QFont::Weight weight, Emphasis emphasis,
                    QWidget* parent = nullptr);

/// The one way to show a symbol on its own: its icon, tinted, `side` pixels square
/// (`Theme::lineHeight` gives the side that stands in a line of text). An empty symbol leaves the
/// label blank until `showSymbol` draws one.
QLabel* symbolLabel(const QString& symbol, const QColor& tint, int side, QWidget* parent = nullptr);
/// Draws another symbol, tint or size into a label made by `symbolLabel`.
void showSymbol(QLabel* label, const QString& symbol, const QColor& tint, int side);

} // namespace ordel

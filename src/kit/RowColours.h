#pragma once

#include <QColor>
#include <QPalette>

class QAbstractItemView;
class QLabel;

namespace ordel {

/// The text colours of a list row: the list's text and its secondary mix, or on the selection
/// highlight the highlighted-text colour and a secondary mix of it into the highlight.
struct RowColours {
    QColor primary;
    QColor secondary;
};
RowColours rowColours(const QPalette& palette, bool selected);

/// A symbol of a row widget, drawn in the row's primary colour as the selection comes and goes.
QLabel* rowSymbolLabel(const QString& symbol, int side);

/// Keeps the texts of the row widgets a list shows (`setItemWidget`, `setIndexWidget`) in the
/// row colours while the selection moves: a label given a secondary or tertiary emphasis takes the
/// secondary colour, every other label the primary one. Rows replaced later and a switch between
/// light and dark are followed too.
void followRowSelection(QAbstractItemView* view);

} // namespace ordel

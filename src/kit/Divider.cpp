/*
 * Fills its whole area with the separator colour, taken from the palette at each paint, so a new
 * palette needs no stored colour updated.
 */
#include "kit/Divider.h"

#include "kit/Theme.h"

#include <QPainter>

namespace ordel {

SeparatorLine::SeparatorLine(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
}

void SeparatorLine::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::separator(palette()));
}

} // namespace ordel

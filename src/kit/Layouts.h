#pragma once

#include <QBoxLayout>

namespace ordel {

/// A row or column that adds no margin of its own around its items: the one way to lay out
/// widgets inside a widget or a layout that already has its padding. `spacing` is in points
/// (`Theme::spacing`); a negative one keeps the style's.
QHBoxLayout* rowLayout(QWidget* owner = nullptr, qreal spacing = -1);
QVBoxLayout* columnLayout(QWidget* owner = nullptr, qreal spacing = -1);

} // namespace ordel

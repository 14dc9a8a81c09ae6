#pragma once

#include "kit/Theme.h"

#include <QLabel>

namespace ordel {

/// A label in a text style and emphasis.
QLabel* styledLabel(const QString& text, TextStyle style, Emphasis emphasis = Emphasis::primary,
                    QWidget* parent = nullptr);
/// The icon of a symbol, tinted, at the height of a text style.
QLabel* symbolLabel(const QString& symbol, const QColor& tint, TextStyle size, QWidget* parent = nullptr);

} // namespace ordel

#pragma once

// Checks of colours for Qt Test cases: what a widget is drawn in, read from its palette, never
// from its pixels.

#include <QColor>

#include <algorithm>

namespace ordel {

/// Strictly between two colours in lightness: neither of them, nor outside them (a mix of the two).
inline bool isBetweenInLightness(const QColor& colour, const QColor& a, const QColor& b) {
    const int low = std::min(a.lightness(), b.lightness()), high = std::max(a.lightness(), b.lightness());
    return colour.lightness() > low && colour.lightness() < high;
}

} // namespace ordel

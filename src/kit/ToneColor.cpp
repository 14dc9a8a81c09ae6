/*
 * Resolves tones through Theme, so orange and green come back already moved to a legible contrast
 * on the given palette, and a tone without a case gets primary text.
 */
#include "kit/ToneColor.h"

#include "kit/Theme.h"

namespace ordel {

QColor toneColor(SymbolTone tone, const QPalette& palette) {
    switch (tone) {
    case SymbolTone::secondary:
        return Theme::foreground(Emphasis::secondary, palette);
    case SymbolTone::tertiary:
        return Theme::foreground(Emphasis::tertiary, palette);
    case SymbolTone::orange:
        return Theme::color(SystemColor::orange, palette);
    case SymbolTone::green:
        return Theme::color(SystemColor::green, palette);
    }
    return Theme::foreground(Emphasis::primary, palette);
}

} // namespace ordel

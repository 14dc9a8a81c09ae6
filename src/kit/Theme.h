#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace ordel {

/// The text styles views are described in; sizes follow the application font, so the
/// desktop's font size carries through.
enum class TextStyle { title2, title3, headline, body, callout, subheadline, caption, caption2 };

/// Foreground emphasis: primary text, secondary (labels, notes) and tertiary (hints).
enum class Emphasis { primary, secondary, tertiary };

/// Standard colours without a palette role; each has a light and a dark variant, legible as text.
enum class SystemColor { red, orange, yellow, green, blue, purple, pink, gray };

/// Fonts, colours and spacings derived from the application font and palette. Views take
/// every size and colour from here, never from constants of their own.
namespace Theme {

QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);
/// A font of the body size with a fixed pitch, for code, paths and the run log. Figures take the
/// font of their text style: the interface font's digits share one width.
QFont monospaceFont(qreal pointSize = 0);

/// The foreground colour of an emphasis level over the palette's window colour.
QColor foreground(Emphasis emphasis, const QPalette& palette);
QColor foreground(Emphasis emphasis);
/// A standard colour of the palette's scheme, darkened or lightened (hue kept) until text in it
/// reaches the least contrast on the window and on a form section.
QColor color(SystemColor color, const QPalette& palette);
QColor color(SystemColor color);
/// The accent colour of the desktop (the palette's highlight).
QColor accent(const QPalette& palette);
/// The contrast of two colours by their relative luminance, from 1 (none) to 21 (black on white).
qreal contrastRatio(const QColor& a, const QColor& b);
/// The least contrast of text against the fill behind it.
inline constexpr qreal kMinimumTextContrast = 4.5;
/// The accent as a fill behind the palette's highlighted text, darkened or lightened (hue kept)
/// until that text reaches the least contrast.
QColor accentFill(const QPalette& palette);
/// A colour at the given opacity (0 to 1), for tints behind banners and fills.
QColor withOpacity(QColor color, qreal opacity);
/// A quiet fill behind buttons and wells, a little apart from the window colour.
QColor quaternaryFill(const QPalette& palette);
QColor separator(const QPalette& palette);
bool isDark(const QPalette& palette);

/// Gives a widget the font of a style and the foreground of an emphasis level.
void apply(QWidget* widget, TextStyle style, Emphasis emphasis = Emphasis::primary);
void apply(QWidget* widget, TextStyle style, QFont::Weight weight, Emphasis emphasis);
/// Gives a widget the foreground of an emphasis level, kept through a change of scheme.
void setEmphasis(QWidget* widget, Emphasis emphasis);
/// The emphasis level `setEmphasis` gave the widget; primary when none was given.
Emphasis emphasisOf(const QWidget* widget);
/// Gives a widget a foreground colour of its own (text and window text roles).
void setForeground(QWidget* widget, const QColor& color);

/// The height of one line of text of a style: the side of a symbol that stands in that line.
int lineHeight(TextStyle style);

/// A layout length given in points, in pixels: the same number at the usual desktop font,
/// larger where the desktop font is larger.
int spacing(qreal points);

} // namespace Theme
} // namespace ordel

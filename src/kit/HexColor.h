#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>

namespace ordel {

/// Colour text: "#" and six hexadecimal digits (red, green, blue). Reading is lenient: blanks
/// and line breaks around it, a missing "#" and lower-case digits are accepted; anything else
/// (five or seven digits, "##…", a non-digit) gives no colour.
std::optional<QColor> parseHexColor(const QString& text);

/// The canonical text of a colour: upper-case "#RRGGBB", each channel rounded half away from
/// zero; "#000000" for an invalid colour.
QString hexString(const QColor& color);

/// The canonical text of three channel values 0…255 (their integer parts).
QString hexFromChannels(double red, double green, double blue);

/// The six digits of a typed text in upper case with "#" in front, when it is exactly six
/// hexadecimal digits after trimming and one optional "#".
std::optional<QString> canonicalHexInput(const QString& text);

/// Hue (a fraction of a turn, red 0, green 1/3, blue 2/3; 0 for greys), saturation and
/// brightness of the hexcone model.
struct Hsb {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
};
Hsb hsbOf(const QColor& color);
QColor colorFromHsb(const Hsb& hsb);

/// A point of the colour wheel of radius `radius`, measured from its square's top-left corner
/// (y downwards), as a hue (0 at 12 o'clock, clockwise) and a saturation (0 at the centre, 1 at
/// and beyond the rim). None for a wheel of radius 0, which has no angle to read.
std::optional<std::pair<double, double>> wheelPoint(QPointF location, double radius);
/// Where the marker of a hue and saturation sits on a wheel of that radius.
QPointF wheelMarker(double hue, double saturation, double radius);

} // namespace ordel

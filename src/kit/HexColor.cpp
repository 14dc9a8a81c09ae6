/*
 * Converts colours between hex text, QColor, hue-saturation-brightness values and points on a
 * colour wheel. Both readers of text go through one check for six digits, so they accept the same
 * input. The functions keep no state, and input that can't be read comes back as an empty
 * optional.
 */
#include "kit/HexColor.h"

#include <cmath>
#include <numbers>

namespace ordel {

namespace {

// Rounds to the nearest step: 0.5 gives 127.5 and so 128. The clamp keeps the result within two
// hex digits.
int channel(double fraction) { return int(std::clamp(std::round(fraction * 255.0), 0.0, 255.0)); }

// Spelled out as ASCII ranges because QChar's own digit test also accepts digits of other scripts.
bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The six digits of a text after trimming and one optional "#"; none otherwise.
std::optional<QString> sixDigits(const QString& text) {
    QString rest = text.trimmed();
    if (rest.startsWith(u'#'))
        rest.remove(0, 1);
    // Just one "#" was removed, so "##12345" arrives as "#12345": six characters, but refused for
    // the "#".
    if (rest.size() != 6 || !std::all_of(rest.cbegin(), rest.cend(), isHexDigit))
        return std::nullopt;
    return rest;
}

} // namespace

std::optional<QColor> parseHexColor(const QString& text) {
    const auto digits = sixDigits(text);
    if (!digits)
        return std::nullopt;
    // The conversion needs no success check, as six hex digits always fit. "FF8000" splits into
    // 255, 128 and 0.
    const uint value = digits->toUInt(nullptr, 16);
    return QColor::fromRgb(int((value >> 16) & 255), int((value >> 8) & 255), int(value & 255));
}

QString hexString(const QColor& color) {
    if (!color.isValid())
        return QStringLiteral("#000000");
    const QColor rgb = color.toRgb();
    return QStringLiteral("#%1%2%3")
        .arg(channel(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Cuts fractions off where `hexString` rounds: 127.9 becomes 7F, not 80.
QString hexFromChannels(double red, double green, double blue) {
    auto part = [](double value) { return int(std::clamp(std::trunc(value), 0.0, 255.0)); };
    return QStringLiteral("#%1%2%3")
        .arg(part(red), 2, 16, QLatin1Char('0'))
        .arg(part(green), 2, 16, QLatin1Char('0'))
        .arg(part(blue), 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::optional<QString> canonicalHexInput(const QString& text) {
    const auto digits = sixDigits(text);
    if (!digits)
        return std::nullopt;
    return QStringLiteral("#") + digits->toUpper();
}

Hsb hsbOf(const QColor& color) {
    const QColor hsv = color.toHsv();
    // Qt gives greys the hue -1; the wheel reads them as red's 0.
    const double hue = hsv.hsvHueF() < 0 ? 0.0 : hsv.hsvHueF();
    return {hue, hsv.hsvSaturationF(), hsv.valueF()};
}

QColor colorFromHsb(const Hsb& hsb) {
    // Wraps the hue into one turn, as QColor takes 0 to 1: 1.25 and -0.75 both become 0.25.
    const double hue = hsb.hue - std::floor(hsb.hue);
    return QColor::fromHsvF(float(hue), float(std::clamp(hsb.saturation, 0.0, 1.0)),
                            float(std::clamp(hsb.brightness, 0.0, 1.0)))
        .toRgb();
}

std::optional<std::pair<double, double>> wheelPoint(QPointF location, double radius) {
    // Written as a negation so that a NaN radius is refused too.
    if (!(radius > 0) || !std::isfinite(location.x()) || !std::isfinite(location.y()))
        return std::nullopt;
    constexpr double pi = std::numbers::pi;
    const double dx = location.x() - radius;
    const double dy = location.y() - radius;
    // `atan2` measures from 3 o'clock, clockwise here because y points down; the quarter turn
    // moves zero to 12 o'clock. With radius 50, the point (100, 50) has angle 0 + pi/2, hue 0.25
    // and saturation 1. Points in the upper left quarter come out negative and gain a full turn.
    double angle = std::atan2(dy, dx) + pi / 2;
    if (angle < 0)
        angle += 2 * pi;
    if (angle > 2 * pi)
        angle -= 2 * pi;
    const double saturation = std::min(radius, std::hypot(dx, dy)) / radius;
    return std::pair{angle / (2 * pi), saturation};
}

// The inverse of `wheelPoint` up to the rim: hue 0.25 and saturation 1 at radius 50 give (100,
// 50).
QPointF wheelMarker(double hue, double saturation, double radius) {
    const double angle = 2 * std::numbers::pi * hue - std::numbers::pi / 2;
    const double distance = radius * saturation;
    return {radius + distance * std::cos(angle), radius + distance * std::sin(angle)};
}

} // namespace ordel

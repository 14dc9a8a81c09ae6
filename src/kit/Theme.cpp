#include "kit/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ordel::Theme {

namespace {

// Sizes relative to the body font. The small styles stay readable on a desktop whose body
// font is already small, so they shrink less than a strict scale would.
qreal relativeSize(TextStyle style) {
    switch (style) {
    case TextStyle::title2: return 1.3;
    case TextStyle::title3: return 1.15;
    case TextStyle::headline: return 1.0;
    case TextStyle::body: return 1.0;
    case TextStyle::callout: return 0.96;
    case TextStyle::subheadline: return 0.92;
    case TextStyle::caption: return 0.85;
    case TextStyle::caption2: return 0.8;
    }
    return 1.0;
}

QColor mix(const QColor& a, const QColor& b, qreal amountOfA) {
    const qreal k = std::clamp(amountOfA, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() * k + b.redF() * (1 - k)),
                            float(a.greenF() * k + b.greenF() * (1 - k)),
                            float(a.blueF() * k + b.blueF() * (1 - k)));
}

QPalette applicationPalette() { return QApplication::palette(); }

QColor reachingContrast(QColor colour, const QColor& other) {
    // Lightness moves away from the other colour's in small steps; black or white, where it
    // ends, always reach the contrast.
    const float step = other.lightnessF() >= 0.5f ? -0.02f : 0.02f;
    while (contrastRatio(colour, other) < kMinimumTextContrast && colour.lightnessF() > 0.0f && colour.lightnessF() < 1.0f)
        colour = QColor::fromHslF(colour.hslHueF(), colour.hslSaturationF(), std::clamp(colour.lightnessF() + step, 0.0f, 1.0f));
    return colour.toRgb();
}

// Warnings (orange) and errors (red) keep more than 30 degrees of hue and a fifth of luminance
// apart, so the one never reads as the other; purple (case conflicts, links) keeps 30 degrees
// from red. Every colour is then moved until text in it reads (`color`).
QColor standardColor(SystemColor which, bool dark) {
    switch (which) {
    case SystemColor::red: return dark ? QColor(255, 105, 97) : QColor(165, 0, 17);
    case SystemColor::orange: return dark ? QColor(255, 190, 50) : QColor(150, 72, 0);
    case SystemColor::yellow: return dark ? QColor(255, 214, 10) : QColor(178, 80, 0);
    case SystemColor::green: return dark ? QColor(48, 209, 88) : QColor(36, 138, 61);
    case SystemColor::blue: return dark ? QColor(64, 156, 255) : QColor(0, 64, 221);
    case SystemColor::purple: return dark ? QColor(191, 110, 245) : QColor(137, 56, 199);
    case SystemColor::pink: return dark ? QColor(255, 100, 130) : QColor(211, 15, 69);
    case SystemColor::gray: return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
    }
    return dark ? QColor(Qt::white) : QColor(Qt::black);
}

const char* const kEmphasisProperty = "ordel.emphasis";

// Recolours the widgets given an emphasis level when the desktop switches between its light and
// dark schemes, since their text colour was set from the palette of the time.
class EmphasisFollower : public QObject {
public:
    static void install() {
        static EmphasisFollower* follower = [] {
            auto* created = new EmphasisFollower;
            created->setParent(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(created);
            return created;
        }();
        Q_UNUSED(follower);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
            for (QWidget* widget : QApplication::allWidgets())
                if (const QVariant emphasis = widget->property(kEmphasisProperty); emphasis.isValid())
                    setForeground(widget, foreground(Emphasis(emphasis.toInt()), QApplication::palette()));
        return false;
    }
};

} // namespace

void setEmphasis(QWidget* widget, Emphasis emphasis) {
    // A widget never given an emphasis keeps the colour it inherits.
    if (emphasis == Emphasis::primary && !widget->property(kEmphasisProperty).isValid())
        return;
    EmphasisFollower::install();
    widget->setProperty(kEmphasisProperty, int(emphasis));
    // From the colours the widget inherits, not its own: those hold the last emphasis given, which
    // a second one would fade further (a note set again at every edit faded out of sight).
    const QPalette inherited = widget->parentWidget() ? widget->parentWidget()->palette() : applicationPalette();
    setForeground(widget, foreground(emphasis, inherited));
}

Emphasis emphasisOf(const QWidget* widget) {
    const QVariant emphasis = widget->property(kEmphasisProperty);
    return emphasis.isValid() ? Emphasis(emphasis.toInt()) : Emphasis::primary;
}

QFont font(TextStyle style) {
    return font(style, style == TextStyle::headline ? QFont::DemiBold : QFont::Normal);
}

QFont font(TextStyle style, QFont::Weight weight) {
    QFont result = QApplication::font();
    const qreal base = result.pointSizeF() > 0 ? result.pointSizeF() : 10.0;
    result.setPointSizeF(base * relativeSize(style));
    result.setWeight(weight);
    return result;
}

QFont monospaceFont(qreal pointSize) {
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (pointSize > 0)
        result.setPointSizeF(pointSize);
    return result;
}

QColor foreground(Emphasis emphasis, const QPalette& palette) {
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    switch (emphasis) {
    case Emphasis::primary: return text;
    case Emphasis::secondary: return mix(text, window, 0.62);
    case Emphasis::tertiary: return mix(text, window, 0.4);
    }
    return text;
}

QColor foreground(Emphasis emphasis) { return foreground(emphasis, applicationPalette()); }

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor color(SystemColor which, const QPalette& palette) {
    // Text in these colours stands on the window and on the form sections' fill, the darker of
    // the two in a light scheme; a desktop's own palette may need them moved further.
    const QColor background = quaternaryFill(palette);
    const bool dark = isDark(palette);
    thread_local QHash<quint64, QColor> legible;
    const quint64 key = quint64(which) << 33 | quint64(dark) << 32 | background.rgb();
    if (const auto found = legible.constFind(key); found != legible.cend())
        return *found;
    return *legible.insert(key, reachingContrast(standardColor(which, dark), background));
}

QColor color(SystemColor which) { return color(which, applicationPalette()); }

QColor accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }

qreal contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](float channel) {
            return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double first = luminance(a), second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor accentFill(const QPalette& palette) {
    return reachingContrast(accent(palette), palette.color(QPalette::HighlightedText));
}

QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QColor quaternaryFill(const QPalette& palette) {
    return mix(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.08);
}

QColor separator(const QPalette& palette) {
    return mix(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.2);
}

void setForeground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void apply(QWidget* widget, TextStyle style, Emphasis emphasis) {
    widget->setFont(font(style));
    setEmphasis(widget, emphasis);
}

void apply(QWidget* widget, TextStyle style, QFont::Weight weight, Emphasis emphasis) {
    widget->setFont(font(style, weight));
    setEmphasis(widget, emphasis);
}

int lineHeight(TextStyle style) { return QFontMetrics(font(style)).height(); }

int spacing(qreal points) {
    const QFontMetricsF metrics(QApplication::font());
    const qreal scale = std::max(1.0, metrics.height() / 15.0);
    return int(std::lround(points * scale));
}

} // namespace ordel::Theme

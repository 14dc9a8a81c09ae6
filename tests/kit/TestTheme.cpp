/*
 * Checks that Theme derives fonts and colours from the application font and a palette so that
 * texts stay ordered by importance and legible in light and dark schemes. Small builders make the
 * palettes, and rows feed them to the Theme functions. Legibility of status colours is measured
 * with a contrast formula kept here, so an error in Theme's own formula cannot hide itself. The
 * tests that compare with the application's font or palette set it themselves first, because that
 * state is shared by all of them.
 */
#include "kit/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <cmath>
#include <memory>

using namespace ordel;

// Needed for the column of emphasis sequences in emphasisGivenAgainKeepsItsColour.
Q_DECLARE_METATYPE(QList<Emphasis>)

namespace {

// Only these three roles are set, each for all colour groups. The remaining roles keep what a
// default palette has, which follows the application's palette.
QPalette schemePalette(QColor window, QColor text) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    return palette;
}

// The palette is taken by value, so one base palette can serve several rows with different
// accents.
QPalette accentPalette(QPalette palette, QColor accent, QColor label) {
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, label);
    return palette;
}

// The factory hands over ownership of the style, so it is deleted here; the palette is returned as
// a value and outlives it.
QPalette fusionPalette() {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

QPalette darkPalette() { return schemePalette(QColor(43, 43, 46), QColor(232, 232, 235)); }

// WCAG 2 relative luminance and contrast, measured here independently of the code under test.
double luminance(const QColor& colour) {
    // Channels run from 0 to 1; very dark ones are scaled linearly and the others follow a power
    // curve. Grey 118 is 0.463 and becomes about 0.181, which is also its luminance because the
    // three weights add up to 1.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double first = luminance(a), second = luminance(b);
    // The lighter colour goes on top, so the order of arguments does not matter and the result is
    // at least 1. The 0.05 keeps the divisor above zero: white on black is 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Shared by two data functions. The column name has to match the QFETCH of each test that uses
// these rows.
void addPaletteRows() {
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << fusionPalette();
    QTest::newRow("dark") << darkPalette();
    QTest::newRow("another desktop's dark") << schemePalette(QColor(49, 54, 59), QColor(239, 240, 241));
    QTest::newRow("another desktop's light") << schemePalette(QColor(246, 245, 244), QColor(46, 52, 54));
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private slots:
    void stylesFollowTheApplicationFont() {
        QApplication::setFont(QFont("DejaVu Sans", 12));
        // Larger and smaller styles are checked only by their order, so their exact sizes may be
        // tuned. Body is the fixed point and must equal the application font's size.
        QVERIFY(Theme::font(TextStyle::title2).pointSizeF() > Theme::font(TextStyle::title3).pointSizeF());
        QVERIFY(Theme::font(TextStyle::title3).pointSizeF() > Theme::font(TextStyle::body).pointSizeF());
        QCOMPARE(Theme::font(TextStyle::body).pointSizeF(), 12.0);
        QVERIFY(Theme::font(TextStyle::caption).pointSizeF() < Theme::font(TextStyle::subheadline).pointSizeF());
        QCOMPARE(Theme::font(TextStyle::headline).weight(), QFont::DemiBold);
        // A second size shows that the font is worked out from the current application font, not
        // kept from the first call.
        QApplication::setFont(QFont("DejaVu Sans", 16));
        QCOMPARE(Theme::font(TextStyle::body).pointSizeF(), 16.0);
    }

    void emphasisLiesBetweenTextAndWindow() {
        const QPalette light = schemePalette(Qt::white, Qt::black);
        // With black text on a white window, lightness measures the distance from the text colour,
        // so it must grow as the emphasis falls. Staying below 255 keeps the tertiary colour apart
        // from the window.
        const int primary = Theme::foreground(Emphasis::primary, light).lightness();
        const int secondary = Theme::foreground(Emphasis::secondary, light).lightness();
        const int tertiary = Theme::foreground(Emphasis::tertiary, light).lightness();
        QVERIFY(primary < secondary && secondary < tertiary && tertiary < 255);
        QVERIFY(Theme::isDark(schemePalette(QColor(30, 30, 30), Qt::white)));
        QVERIFY(!Theme::isDark(light));
    }

    void contrastRatios_data() {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("expected");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("same colour") << QColor(40, 90, 200) << QColor(40, 90, 200) << 1.0;
        // Grey 118 has a luminance of about 0.181, so the ratio is 1.05 / 0.231, about 4.54,
        // within the tolerance of 0.01.
        QTest::newRow("the lightest grey that reads on white") << QColor(118, 118, 118) << QColor(Qt::white) << 4.54;
    }
    void contrastRatios() {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, expected);
        QVERIFY2(qAbs(Theme::contrastRatio(a, b) - expected) < 0.01, qPrintable(QString::number(Theme::contrastRatio(a, b))));
    }

    // The one forward action's label must read on its fill in every scheme.
    void accentFillKeepsItsLabelLegible_data() {
        QTest::addColumn<QPalette>("palette");
        // Tells whether the fill has to differ from the plain accent. White on (53, 132, 228)
        // reaches only about 3.8:1, so that fill must change; white on (0, 40, 120) has about 13:1
        // and must be left alone.
        QTest::addColumn<bool>("changed");
        const QPalette dark = schemePalette(QColor(43, 43, 46), QColor(232, 232, 235));
        QTest::newRow("light desktop") << fusionPalette() << true;
        QTest::newRow("dark desktop") << accentPalette(dark, QColor(53, 132, 228), Qt::white) << true;
        // Here the label is black, at about 3.4:1, so the fill must get lighter to gain contrast.
        // An adjustment that could only darken would fail this row.
        QTest::newRow("dark accent, dark label") << accentPalette(dark, QColor(30, 90, 200), Qt::black) << true;
        QTest::newRow("dark enough already") << accentPalette(fusionPalette(), QColor(0, 40, 120), Qt::white) << false;
    }
    void accentFillKeepsItsLabelLegible() {
        QFETCH(QPalette, palette);
        QFETCH(bool, changed);
        const QColor accent = Theme::accent(palette);
        const QColor fill = Theme::accentFill(palette);
        QVERIFY(Theme::contrastRatio(fill, palette.color(QPalette::HighlightedText)) >= Theme::kMinimumTextContrast);
        // Fails in both directions: when a needed change is not made, and when an accent that
        // already reads well is altered.
        QCOMPARE(fill != accent, changed);
        // Two degrees are allowed because rounding the colour channels to whole steps can shift
        // the hue slightly.
        QVERIFY2(qAbs(fill.hslHue() - accent.hslHue()) <= 2, "still the accent's hue");
    }

    // Status texts ("Connection works.", a warning, an error) read on the window and on the
    // form sections they stand in.
    void statusColoursAreLegible_data() { addPaletteRows(); }
    void statusColoursAreLegible() {
        QFETCH(QPalette, palette);
        for (SystemColor which : {SystemColor::green, SystemColor::orange, SystemColor::red, SystemColor::blue,
                                  SystemColor::purple}) {
            const QColor text = Theme::color(which, palette);
            // Each colour has to pass on both backgrounds, since the same status text may stand on
            // either. The limit of 4.5 is the WCAG AA minimum for text of normal size.
            for (const QColor& background : {palette.color(QPalette::Window), Theme::quaternaryFill(palette)})
                QVERIFY2(contrast(text, background) >= 4.5,
                         qPrintable(QStringLiteral("colour %1 on %2: %3:1").arg(int(which)).arg(background.name())
                                        .arg(contrast(text, background), 0, 'f', 2)));
        }
    }

    // A warning must not read as an error: apart in hue and in lightness, in either scheme.
    void warningsStandApartFromErrors_data() { addPaletteRows(); }
    void warningsStandApartFromErrors() {
        QFETCH(QPalette, palette);
        const QColor warning = Theme::color(SystemColor::orange, palette);
        const QColor error = Theme::color(SystemColor::red, palette);
        const int apart = qAbs(warning.hslHue() - error.hslHue());
        // Hue is a circle of 360 degrees and red lies at its seam, so the shorter way round
        // counts. Hues of 350 and 20 differ by 330 as numbers but are only 30 apart.
        QVERIFY2(std::min(apart, 360 - apart) >= 30, qPrintable(QString::number(apart)));
        // The contrast ratio depends on luminance alone, so this checks the difference in
        // lightness separately from the hue.
        QVERIFY2(contrast(warning, error) >= 1.2, qPrintable(QString::number(contrast(warning, error))));
    }

    // An emphasis given again, or another one given later, is the colour of that emphasis, as a
    // note whose text is set at every edit shows.
    void emphasisGivenAgainKeepsItsColour_data() {
        // Each row is a sequence applied to one label. It must not be empty, because the test
        // reads its last entry.
        QTest::addColumn<QList<Emphasis>>("given");
        QTest::newRow("secondary twice") << QList<Emphasis>{Emphasis::secondary, Emphasis::secondary};
        QTest::newRow("secondary five times") << QList<Emphasis>(5, Emphasis::secondary);
        QTest::newRow("tertiary, then secondary") << QList<Emphasis>{Emphasis::tertiary, Emphasis::secondary};
        QTest::newRow("secondary, then primary") << QList<Emphasis>{Emphasis::secondary, Emphasis::primary};
    }
    void emphasisGivenAgainKeepsItsColour() {
        QFETCH(QList<Emphasis>, given);
        QApplication::setPalette(schemePalette(Qt::white, Qt::black));
        QWidget parent;
        auto* note = new QLabel(QStringLiteral("note"), &parent);
        // Each call meets a label that may already carry the colour of the one before. If the new
        // colour were mixed from that, the text would fade a little further with every call.
        for (const Emphasis emphasis : given)
            Theme::apply(note, TextStyle::caption, emphasis);
        // The expected colour comes from the parent's palette, which still has the plain text
        // colour. Only the last emphasis given may count.
        QCOMPARE(note->palette().color(QPalette::WindowText), Theme::foreground(given.last(), parent.palette()));
    }

    void emphasisFollowsASchemeChange() {
        QApplication::setPalette(schemePalette(Qt::white, Qt::black));
        // Without a parent, the label takes its palette from the application, so the change below
        // can reach it.
        QLabel note("note");
        Theme::apply(&note, TextStyle::caption, Emphasis::secondary);
        QCOMPARE(note.palette().color(QPalette::WindowText),
                 Theme::foreground(Emphasis::secondary, QApplication::palette()));

        const QPalette dark = schemePalette(QColor(30, 30, 30), QColor(235, 235, 235));
        // Theme::apply is not called again and no event loop runs in between, so the label must
        // have its new colour by the time setPalette returns.
        QApplication::setPalette(dark);
        QCOMPARE(note.palette().color(QPalette::WindowText), Theme::foreground(Emphasis::secondary, dark));
        // A system colour depends on the scheme too: the same red must not be used for a dark and
        // a light window.
        QVERIFY(Theme::color(SystemColor::red, dark) != Theme::color(SystemColor::red, schemePalette(Qt::white, Qt::black)));
    }
};

QTEST_MAIN(TestTheme)
#include "TestTheme.moc"

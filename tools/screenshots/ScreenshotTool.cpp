// Renders every registered scene offscreen into PNG files, at 1× and 2×, in a light and a dark
// palette: the team's way of looking at the windows without a display.
//
//   ordel_screenshots [output folder] [name filter (regular expression)]

#include "Scenes.h"

#include "kit/ApplicationStyle.h"
#include "kit/SymbolIcons.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QTextStream>

#include <cstdlib>
#include <memory>

namespace {

using ordel::screenshots::Scene;

// Each two-argument setColor fills the active, inactive and disabled groups alike, so the loop
// over the Disabled group has to come last; run earlier, its grey would be overwritten by the
// normal text colour.
QPalette darkPalette() {
    QPalette palette;
    const QColor window(43, 43, 46), base(30, 30, 32), text(232, 232, 235), disabled(120, 120, 125);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(38, 38, 41));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(58, 58, 62));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(53, 132, 228));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(120, 174, 237));
    palette.setColor(QPalette::Light, QColor(75, 75, 80));
    palette.setColor(QPalette::Midlight, QColor(64, 64, 68));
    palette.setColor(QPalette::Mid, QColor(50, 50, 54));
    palette.setColor(QPalette::Dark, QColor(25, 25, 27));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

// Draws the widget afresh at the given scale rather than enlarging a finished image: at scale 2 a
// 480 × 60 widget gets a 960 × 120 pixmap, and the device pixel ratio keeps painting in 480 × 60
// logical units, so text stays sharp. Returns false when the file can't be saved.
bool writeImage(QWidget* widget, qreal scale, const QString& path) {
    QPixmap pixmap(widget->size() * scale);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap holds undefined pixels, which would show wherever the widget paints nothing.
    pixmap.fill(widget->palette().color(QPalette::Window));
    widget->render(&pixmap);
    return pixmap.save(path);
}

} // namespace

int main(int argc, char** argv) {
    // Must precede the QApplication constructor, which picks the platform plugin. A platform or
    // display already set in the environment is left in charge.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ordel::ApplicationStyle::install();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    ordel::installIconTheme();

    // Read from QApplication, which has removed Qt's own options, so positions 1 and 2 hold the
    // folder and the filter.
    const QStringList arguments = QApplication::arguments();
    const QString folder = arguments.size() > 1 ? arguments[1] : QStringLiteral("build/screenshots");
    // The empty default matches every name. The match is unanchored, so "settings" selects all
    // three settings scenes.
    const QRegularExpression filter(arguments.size() > 2 ? arguments[2] : QString());
    QDir().mkpath(folder);

    QTextStream out(stdout);
    int failures = 0, written = 0;
    // The light palette comes from the application's current style, so the style must be set
    // before this.
    const std::pair<QString, QPalette> palettes[] = {
        {QStringLiteral("light"), QApplication::style()->standardPalette()},
        {QStringLiteral("dark"), darkPalette()},
    };
    for (const auto& [paletteName, palette] : palettes) {
        // Set before any scene is built, so that widgets reading the palette during construction
        // see the right colours.
        QApplication::setPalette(palette);
        for (const Scene& scene : ordel::screenshots::allScenes()) {
            if (!filter.match(scene.name).hasMatch())
                continue;
            QElapsedTimer clock;
            clock.start();
            // Both scales render this one widget, which is deleted before the next scene is built.
            const auto widget = ordel::screenshots::showScene(scene);
            for (const qreal scale : {1.0, 2.0}) {
                const QString path = QDir(folder).filePath(
                    scene.name + "-" + paletteName + (scale > 1 ? QStringLiteral("@2x") : QString()) + ".png");
                if (writeImage(widget.get(), scale, path)) {
                    ++written;
                    // Reported once per scene and palette; the time covers building, settling and
                    // both images.
                    if (scale > 1)
                        out << path << " (" << clock.elapsed() << " ms)\n";
                } else {
                    out << "could not write " << path << "\n";
                    ++failures;
                }
            }
        }
    }
    out << written << " screenshots in " << QDir(folder).absolutePath() << "\n";
    // A failed image doesn't stop the run, but it does fail the exit code.
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

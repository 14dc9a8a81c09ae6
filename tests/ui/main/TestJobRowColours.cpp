// The text colours of a job row: on the selection highlight the name takes the highlighted-text
// colour and the last run a quieter mix of it, so neither keeps the list's own colours.

#include "TestMain.h"

#include "ui/main/JobRowDelegate.h"

#include <QPalette>

using namespace ordel;

namespace {

QPalette scheme(QColor window, QColor text, QColor highlight, QColor highlightedText) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, highlightedText);
    return palette;
}

/// Strictly between two colours in lightness: neither of them, nor outside them.
bool between(const QColor& colour, const QColor& a, const QColor& b) {
    const int low = std::min(a.lightness(), b.lightness()), high = std::max(a.lightness(), b.lightness());
    return colour.lightness() > low && colour.lightness() < high;
}

} // namespace

class TestJobRowColours : public QObject {
    Q_OBJECT

private slots:
    void rowTextFollowsTheHighlight_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("selected");
        const QPalette light = scheme(Qt::white, Qt::black, QColor(48, 140, 198), Qt::white);
        const QPalette dark = scheme(QColor(30, 30, 30), QColor(235, 235, 235), QColor(42, 130, 218), Qt::white);
        const QPalette paleHighlight = scheme(Qt::white, QColor(30, 30, 30), QColor(170, 210, 255), Qt::black);
        QTest::newRow("light, selected") << light << true;
        QTest::newRow("light, not selected") << light << false;
        QTest::newRow("dark, selected") << dark << true;
        QTest::newRow("dark, not selected") << dark << false;
        QTest::newRow("pale highlight with dark text, selected") << paleHighlight << true;
    }
    void rowTextFollowsTheHighlight() {
        QFETCH(QPalette, palette);
        QFETCH(bool, selected);
        const JobRowColours colours = jobRowColours(palette, selected);
        const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor ground = palette.color(selected ? QPalette::Highlight : QPalette::Window);
        QCOMPARE(colours.primary, text);
        QVERIFY2(between(colours.secondary, text, ground), qPrintable(colours.secondary.name()));
    }
};

ORDEL_TEST_MAIN(TestJobRowColours)
#include "TestJobRowColours.moc"

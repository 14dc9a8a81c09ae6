#include "kit/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace ordel;

namespace {

QPalette schemePalette(QColor window, QColor text) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    return palette;
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private slots:
    void stylesFollowTheApplicationFont() {
        QApplication::setFont(QFont("DejaVu Sans", 12));
        QVERIFY(Theme::font(TextStyle::title2).pointSizeF() > Theme::font(TextStyle::title3).pointSizeF());
        QVERIFY(Theme::font(TextStyle::title3).pointSizeF() > Theme::font(TextStyle::body).pointSizeF());
        QCOMPARE(Theme::font(TextStyle::body).pointSizeF(), 12.0);
        QVERIFY(Theme::font(TextStyle::caption).pointSizeF() < Theme::font(TextStyle::subheadline).pointSizeF());
        QCOMPARE(Theme::font(TextStyle::headline).weight(), QFont::DemiBold);
        QApplication::setFont(QFont("DejaVu Sans", 16));
        QCOMPARE(Theme::font(TextStyle::body).pointSizeF(), 16.0);
    }

    void emphasisLiesBetweenTextAndWindow() {
        const QPalette light = schemePalette(Qt::white, Qt::black);
        const int primary = Theme::foreground(Emphasis::primary, light).lightness();
        const int secondary = Theme::foreground(Emphasis::secondary, light).lightness();
        const int tertiary = Theme::foreground(Emphasis::tertiary, light).lightness();
        QVERIFY(primary < secondary && secondary < tertiary && tertiary < 255);
        QVERIFY(Theme::isDark(schemePalette(QColor(30, 30, 30), Qt::white)));
        QVERIFY(!Theme::isDark(light));
    }

    void emphasisFollowsASchemeChange() {
        QApplication::setPalette(schemePalette(Qt::white, Qt::black));
        QLabel note("note");
        Theme::apply(&note, TextStyle::caption, Emphasis::secondary);
        QCOMPARE(note.palette().color(QPalette::WindowText),
                 Theme::foreground(Emphasis::secondary, QApplication::palette()));

        const QPalette dark = schemePalette(QColor(30, 30, 30), QColor(235, 235, 235));
        QApplication::setPalette(dark);
        QCOMPARE(note.palette().color(QPalette::WindowText), Theme::foreground(Emphasis::secondary, dark));
        QVERIFY(Theme::color(SystemColor::red, dark) != Theme::color(SystemColor::red, schemePalette(Qt::white, Qt::black)));
    }
};

QTEST_MAIN(TestTheme)
#include "TestTheme.moc"

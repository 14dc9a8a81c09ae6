/*
 * Checks hex colours from the plain functions up to the widgets: text to colour and back, the
 * geometry that maps a point on a disc to hue and saturation, the editor's state, and the picker
 * with its popover. Slots that use QFETCH run once for each row of the _data slot of the same
 * name. Editor tests call appear() before they read or change the colour. Widget tests send
 * pointer and key events and read the result from signals or from the hex text, so a fraction is
 * judged by the 8-bit colour it ends up as.
 */
#include "kit/ColorWheel.h"
#include "kit/HexColor.h"
#include "kit/HexColorEditor.h"
#include "kit/HexColorPicker.h"
#include "kit/testing/PointerInput.h"

#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTest>

using namespace ordel;

class TestHexColor : public QObject {
    Q_OBJECT

private slots:
    // Six hex digits are required, with at most one # before them; blanks and line breaks around
    // the text are dropped and letter case does not matter. The two signed rows are six characters
    // long, so a length check followed by an integer conversion would let them through.
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "" for no colour
        QTest::newRow("canonical") << "#1A2B3C" << "#1A2B3C";
        QTest::newRow("no #, lower case") << "1a2b3c" << "#1A2B3C";
        QTest::newRow("blank before, line break after") << " #1a2b3c\n" << "#1A2B3C";
        QTest::newRow("five digits") << "#12345" << "";
        QTest::newRow("seven digits") << "#1234567" << "";
        QTest::newRow("two #") << "##123456" << "";
        QTest::newRow("not a digit") << "#12345G" << "";
        QTest::newRow("plus sign") << "+12345" << "";
        QTest::newRow("minus sign") << "-00000" << "";
        // The short form with three digits and the form with eight are refused, neither expanded
        // nor cut to six.
        QTest::newRow("three digits") << "#abc" << "";
        QTest::newRow("eight digits") << "#11223344" << "";
        QTest::newRow("empty") << "" << "";
        // QColor knows colour names, so a parser that handed its text straight to QColor would
        // accept this row.
        QTest::newRow("a name") << "red" << "";
    }

    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto colour = parseHexColor(text);
        // An empty expected string stands for no value, so this line decides both kinds of row and
        // the checks below run just for a colour.
        QCOMPARE(colour.has_value(), !expected.isEmpty());
        if (colour) {
            QCOMPARE(hexString(*colour), expected);
            // Six digits carry no alpha, so the colour has to come out opaque.
            QCOMPARE(colour->alpha(), 255);
        }
    }

    void format_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("expected");
        // 0.5 × 255 is 127.5 and goes up to 128, hex 80; 0.25 × 255 is 63.75 and becomes 64, hex
        // 40. Cutting off the fraction would give 7F and 3F.
        QTest::newRow("127.5 rounds up") << QColor::fromRgbF(0.5f, 0.25f, 1.0f) << "#8040FF";
        QTest::newRow("black") << QColor(0, 0, 0) << "#000000";
        QTest::newRow("white") << QColor(255, 255, 255) << "#FFFFFF";
        // An invalid colour gives the same text as black, so a caller that must tell the two apart
        // has to test the colour and not the string.
        QTest::newRow("invalid") << QColor() << "#000000";
        // A QColor made from HSV keeps that form inside, yet the text must hold its red, green and
        // blue.
        QTest::newRow("from HSV") << QColor::fromHsv(0, 255, 255) << "#FF0000";
    }

    void format() {
        QFETCH(QColor, colour);
        QFETCH(QString, expected);
        QCOMPARE(hexString(colour), expected);
    }

    // QColor reports -1 as the hue of a colour without one, while hsbOf must give 0. Black is the
    // delicate case, since saturation is the spread of the channels divided by the largest, here 0
    // by 0.
    void greysHaveHueZero() {
        for (const char* grey : {"#000000", "#808080", "#FFFFFF"}) {
            const Hsb hsb = hsbOf(*parseHexColor(grey));
            QCOMPARE(hsb.hue, 0.0);
            QCOMPARE(hsb.saturation, 0.0);
        }
    }

    // Hue is the clockwise part of a turn from the top, and saturation the distance from the
    // centre divided by the radius. With radius 80 the centre is (80, 80), so (120, 80) lies 40 to
    // the right: a quarter turn, 0.25, and 40 / 80 = 0.5.
    void wheelPoints_data() {
        QTest::addColumn<QPointF>("location");
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        QTest::newRow("12 o'clock") << QPointF(80, 0) << 0.0 << 1.0;
        QTest::newRow("3 o'clock") << QPointF(160, 80) << 0.25 << 1.0;
        QTest::newRow("6 o'clock") << QPointF(80, 160) << 0.5 << 1.0;
        QTest::newRow("9 o'clock") << QPointF(0, 80) << 0.75 << 1.0;
        QTest::newRow("halfway to 3 o'clock") << QPointF(120, 80) << 0.25 << 0.5;
        // This point is 320 from the centre, four times the radius. Saturation is held at 1 and
        // the hue still follows the direction.
        QTest::newRow("beyond the rim") << QPointF(400, 80) << 0.25 << 1.0;
    }

    void wheelPoints() {
        QFETCH(QPointF, location);
        QFETCH(double, hue);
        QFETCH(double, saturation);
        const auto point = wheelPoint(location, 80);
        QVERIFY(point);
        QVERIFY(qAbs(point->first - hue) < 1e-9);
        QVERIFY(qAbs(point->second - saturation) < 1e-9);
        const QPointF marker = wheelMarker(hue, saturation, 80);
        // The way back from hue and saturation to a point is compared for rim points alone. A
        // saturation below 1 passes without it, and so does a location right of 160, because the
        // marker of a clamped point sits on the rim at (160, 80) and not under the pointer.
        QVERIFY(saturation < 1 || (marker - location).manhattanLength() < 1e-6 || location.x() > 160);
    }

    // A zero radius leaves nothing to divide by and a NaN coordinate has no direction, so both
    // give no point. The centre does give one, with saturation 0; its hue is left unchecked
    // because no direction is more right than another there.
    void wheelWithoutRadiusIgnoresDrags() {
        QVERIFY(!wheelPoint(QPointF(0, 0), 0));
        QVERIFY(!wheelPoint(QPointF(qQNaN(), 3), 80));
        const auto centre = wheelPoint(QPointF(80, 80), 80);
        QVERIFY(centre && centre->second == 0.0);
    }

    void wheelAnswersInsideItsDisc() {
        ColorWheel wheel;
        wheel.setFixedSize(160, 160);
        wheel.show();
        QSignalSpy picked(&wheel, &ColorWheel::picked);
        // This is 79 to the right of the centre (80, 80), so saturation is about 79 / 80 = 0.99 at
        // a quarter turn. Hence the bound of 0.98 below and the tolerance on the hue.
        ORDEL_AS_USER(clickThroughWindow(&wheel, Qt::LeftButton, {}, QPoint(159, 80)));
        QCOMPARE(picked.count(), 1);
        QVERIFY(qAbs(picked.last().at(0).toDouble() - 0.25) < 0.01);
        QVERIFY(picked.last().at(1).toDouble() > 0.98);
        // 77 left of the centre and 77 above it makes a distance of about 109, well over the
        // radius of 80, so the press must not emit anything.
        ORDEL_AS_USER(clickThroughWindow(&wheel, Qt::LeftButton, {}, QPoint(3, 3)));
        QCOMPARE(picked.count(), 1); // the square's corner is outside the disc
        // A drag that begins inside the disc goes on reporting after it leaves it. The press at
        // the centre gives saturation 0; (80, 400) is straight below, so the hue becomes half a
        // turn and the saturation is held at exactly 1.
        QTest::mousePress(&wheel, Qt::LeftButton, {}, QPoint(80, 80));
        QCOMPARE(picked.last().at(1).toDouble(), 0.0);
        QTest::mouseMove(&wheel, QPoint(80, 400));
        QTest::mouseRelease(&wheel, Qt::LeftButton, {}, QPoint(80, 400));
        QVERIFY(qAbs(picked.last().at(0).toDouble() - 0.5) < 0.01);
        QCOMPARE(picked.last().at(1).toDouble(), 1.0);
    }

    void openingCanonicalisesTheText() {
        HexColorEditor editor("#aabbcc");
        editor.appear();
        QCOMPARE(editor.hex(), QStringLiteral("#AABBCC"));
        QCOMPARE(editor.hexInput(), QStringLiteral("#AABBCC"));
        // Channels are on the scale from 0 to 255, not 0 to 1: hex AA is 170.
        QCOMPARE(editor.red(), 170.0);
    }

    // Opening an editor on text that is no colour must not overwrite that text: no change is
    // signalled and the input stays empty until the user sets something.
    void unreadableTextChangesNothingUntilAnEdit() {
        HexColorEditor editor("red");
        QSignalSpy written(&editor, &HexColorEditor::hexChanged);
        editor.appear();
        QCOMPARE(editor.hex(), QStringLiteral("red"));
        QCOMPARE(editor.hexInput(), QString());
        QCOMPARE(editor.hsb().brightness, 1.0);
        QCOMPARE(written.count(), 0);
        // Green and blue come out as 0 in the result, so an unreadable text leaves the channels at
        // 0 even though the brightness read above is 1.
        editor.setRed(255);
        QCOMPARE(editor.hex(), QStringLiteral("#FF0000"));
        QCOMPARE(editor.hsb().hue, 0.0);
        QCOMPARE(editor.hsb().saturation, 1.0);
        QCOMPARE(editor.hsb().brightness, 1.0);
    }

    void typingWritesOnTheSixthDigit() {
        HexColorEditor editor("#000000");
        editor.appear();
        // Five digits are an unfinished entry: the colour stays as it was until the sixth arrives,
        // which writes at once without a commit.
        editor.setHexInput("abcde");
        QCOMPARE(editor.hex(), QStringLiteral("#000000"));
        editor.setHexInput("abcdef");
        QCOMPARE(editor.hex(), QStringLiteral("#ABCDEF"));
        QCOMPARE(editor.hexInput(), QStringLiteral("#ABCDEF"));
        QCOMPARE(editor.blue(), 239.0);
        // Committing an entry that is no colour leaves the last good colour in place.
        editor.setHexInput("zz");
        editor.commitHexInput();
        QCOMPARE(editor.hex(), QStringLiteral("#ABCDEF"));
    }

    void wheelSettlesOnTheEightBitColour() {
        HexColorEditor editor("#FF0000");
        editor.appear();
        editor.setMode(HexColorEditor::Mode::wheel);
        // A hue of 0.25 is 90 degrees, which makes red 0.5, green 1 and blue 0, and 127.5 rounds
        // up to hex 80. The hue of #80FF00 is (2 - 128 / 255) / 6, about 0.2497, and the editor
        // must report that instead of the 0.25 it was given.
        editor.setHueAndSaturation(0.25, 1.0);
        QCOMPARE(editor.hex(), QStringLiteral("#80FF00"));
        QCOMPARE(editor.hsb().hue, hsbOf(*parseHexColor("#80FF00")).hue);
    }

    void darknessForgetsTheHue() {
        HexColorEditor editor("#FF0000");
        editor.appear();
        editor.setMode(HexColorEditor::Mode::wheel);
        // At brightness 0 the colour is #000000, which has neither hue nor saturation, so the red
        // is gone. Raising the brightness afterwards therefore gives a grey and not a dark red.
        editor.setBrightness(0);
        QCOMPARE(editor.hex(), QStringLiteral("#000000"));
        QCOMPARE(editor.hsb().hue, 0.0);
        QCOMPARE(editor.hsb().saturation, 0.0);
        editor.setBrightness(0.5);
        QCOMPARE(editor.hex(), QStringLiteral("#808080")); // 127.5 rounds up
    }

    void pickerWritesThroughItsPopover() {
        HexColorPicker picker("#aabbcc");
        QSignalSpy written(&picker, &HexColorPicker::hexChanged);
        picker.show();
        ORDEL_CLICK(&picker);
        QVERIFY(picker.popover());
        // By the time the popover is open, the picker's own text is in canonical form too, before
        // the user has edited anything.
        QCOMPARE(picker.hex(), QStringLiteral("#AABBCC"));
        // The field, and the slider further down, are looked up by object name; if the popover
        // names them differently, findChild gives null and the test crashes on its next use.
        auto* field = picker.popover()->findChild<QLineEdit*>("color.hex");
        QCOMPARE(field->text(), QStringLiteral("#AABBCC"));
        // With the whole text selected, the first key replaces it; otherwise the digits would be
        // added to #AABBCC.
        field->selectAll();
        QTest::keyClicks(field, "12345");
        QCOMPARE(picker.hex(), QStringLiteral("#AABBCC"));
        QTest::keyClicks(field, "6");
        QCOMPARE(picker.hex(), QStringLiteral("#123456"));
        QCOMPARE(written.last().first().toString(), QStringLiteral("#123456"));

        auto* red = picker.popover()->findChild<QSlider*>("color.channel.R");
        // A slider replaces its own two digits, so 12 becomes FF while 3456 stays, and the text
        // field has to follow.
        red->setValue(255);
        QCOMPARE(picker.hex(), QStringLiteral("#FF3456"));
        QCOMPARE(field->text(), QStringLiteral("#FF3456"));
    }

    void popoverStaysOnTheScreen_data() {
        QTest::addColumn<Qt::Alignment>("edge");
        QTest::newRow("right edge") << Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter);
        QTest::newRow("bottom edge") << Qt::Alignment(Qt::AlignBottom | Qt::AlignHCenter);
        QTest::newRow("bottom right corner") << Qt::Alignment(Qt::AlignBottom | Qt::AlignRight);
        QTest::newRow("left edge") << Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    void popoverStaysOnTheScreen() {
        QFETCH(Qt::Alignment, edge);
        QWidget window;
        auto* picker = new HexColorPicker("#3A7BD5", &window);
        // The window is exactly as large as the swatch, so no margin keeps the swatch away from
        // the screen's edge.
        window.setFixedSize(picker->size());
        const QRect screen = window.screen()->availableGeometry();
        window.show();
        // The size of the window frame is known once the window system has shown the window, and
        // the place computed next depends on it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Its frame against the edge: the swatch is as far out as a window can put it.
        const QPoint place = QStyle::alignedRect(Qt::LeftToRight, edge, window.frameGeometry().size(), screen).topLeft();
        window.move(place);
        // The window system may carry out a move later, so the click has to wait; otherwise the
        // popover would open from the old place.
        QTRY_COMPARE(window.frameGeometry().topLeft(), place);
        ORDEL_CLICK(picker);
        QVERIFY(picker->popover());
        QTRY_VERIFY(picker->popover()->isVisible());
        const QRect frame = picker->popover()->frameGeometry();
        QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3×%4 outside %5×%6")
                                                         .arg(frame.x()).arg(frame.y()).arg(frame.width())
                                                         .arg(frame.height()).arg(screen.width()).arg(screen.height())));
        // Over or under the swatch, never across it.
        const QRect swatch(picker->mapToGlobal(QPoint(0, 0)), picker->size());
        QVERIFY(!frame.intersects(swatch));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it, below
// this line.
QTEST_MAIN(TestHexColor)
#include "TestHexColor.moc"

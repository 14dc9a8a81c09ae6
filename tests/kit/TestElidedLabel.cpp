// A path, host or remote on one line: cut in the middle at the label's width, whole in the
// tooltip; and how two such texts share a row.

#include "kit/ElidedLabel.h"
#include "kit/testing/PointerInput.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QTest>

using namespace ordel;

namespace {

// What a label shows for a text: the text unchanged, a non-empty start and end around one
// ellipsis, or an empty string.
enum class Shows { whole, cut, nothing };

const QString kEllipsis = QStringLiteral("…");

} // namespace

// The macro specialises a Qt template, so it stands at global scope, after the unnamed namespace
// has closed. Shows has to be a metatype because addColumn and QFETCH pass values by their
// metatype.
Q_DECLARE_METATYPE(Shows)

class TestElidedLabel : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test. One fixed font keeps the pixel widths used
    // below, such as a room of 260, from depending on the desktop's own font settings.
    void initTestCase() { QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10)); }

    // The width under test is int(natural * share) - less, so each row is relative to the label's
    // own size hint and no row needs a pixel count for its text.
    void cutsInTheMiddleAtItsWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("share"); // of the label's natural width
        QTest::addColumn<int>("less");    // pixels taken off that
        QTest::addColumn<Shows>("shows");
        const QString path = QStringLiteral("/home/ann/Pictures/Holidays/2024 Summer in the mountains");
        const QString host = QStringLiteral("nas-backup-cluster-node-07:/srv/backups/workstations");
        QTest::newRow("fits at its natural width") << path << 1.0 << 0 << Shows::whole;
        QTest::newRow("room to spare") << path << 2.0 << 0 << Shows::whole;
        QTest::newRow("narrow glyphs at their natural width") << QStringLiteral("iiii/llll") << 1.0 << 0 << Shows::whole;
        // One pixel below the size hint must already cut, so the hint may hold no spare pixel for
        // this text.
        QTest::newRow("one pixel too narrow") << path << 1.0 << 1 << Shows::cut;
        QTest::newRow("half the width") << path << 0.5 << 0 << Shows::cut;
        QTest::newRow("a host and path at a third") << host << 0.33 << 0 << Shows::cut;
        QTest::newRow("empty") << QString() << 1.0 << 0 << Shows::whole;
        // A share of 0 with -3 taken off gives 0 + 3 = 3 pixels. Not even the ellipsis fits there,
        // so the label has to show an empty string and not an ellipsis that sticks out.
        QTest::newRow("narrower than the ellipsis") << path << 0.0 << -3 << Shows::nothing;
    }
    void cutsInTheMiddleAtItsWidth() {
        QFETCH(QString, text);
        QFETCH(qreal, share);
        QFETCH(int, less);
        QFETCH(Shows, shows);
        QWidget host;
        auto* label = new ElidedLabel(text, &host);
        // Shown before the resize on purpose: a visible widget gets its resize event at once, a
        // hidden one only when it is shown, and the checks read the text right after resizing.
        host.show();
        const int width = int(label->sizeHint().width() * share) - less;
        label->resize(width, label->sizeHint().height());

        // Full text and tooltip must hold the uncut text in each row, whatever the width made of
        // the shown one.
        QCOMPARE(label->fullText(), text);
        QCOMPARE(label->toolTip(), text);
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= width);
        switch (shows) {
        case Shows::whole: QCOMPARE(label->text(), text); break;
        case Shows::nothing: QCOMPARE(label->text(), QString()); break;
        case Shows::cut: {
            // The paths in the table contain no ellipsis, so two parts mean exactly one cut. The
            // prefix and suffix checks then prove that the hidden part lies in the middle and that
            // no character was changed.
            const QStringList halves = label->text().split(kEllipsis);
            QCOMPARE(halves.size(), 2);
            QVERIFY2(!halves[0].isEmpty() && text.startsWith(halves[0]), qPrintable(label->text()));
            QVERIFY2(!halves[1].isEmpty() && text.endsWith(halves[1]), qPrintable(label->text()));
            break;
        }
        }
    }

    // Two locations joined by an arrow: each is cut in the middle to its share, so the arrow,
    // the start of both and the folder at the end of both stay in sight.
    void joinedSidesAreEachCutInTheMiddle_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("room");
        QTest::addColumn<Shows>("firstShows");
        QTest::addColumn<Shows>("secondShows");
        const QString shortPath = QStringLiteral("anna/Albums");
        const QString longPath = QStringLiteral("Family photographs scanned from the old albums/1998 to 2004 Holidays");
        const QString longHost = QStringLiteral("backup-storage-cluster-node-07:/srv/backups/workstations/Pictures");
        QTest::newRow("both fit") << shortPath << QStringLiteral("Backup/Albums") << 400 << Shows::whole << Shows::whole;
        // The short side needs less than half of the 260 pixels and stays whole. What it leaves
        // goes to the long side, which is still cut.
        QTest::newRow("short first, long second") << shortPath << longHost << 260 << Shows::whole << Shows::cut;
        QTest::newRow("long first, short second") << longPath << shortPath << 260 << Shows::cut << Shows::whole;
        QTest::newRow("both long") << longPath << longHost << 260 << Shows::cut << Shows::cut;
    }
    void joinedSidesAreEachCutInTheMiddle() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, room);
        QFETCH(Shows, firstShows);
        QFETCH(Shows, secondShows);
        const QString joiner = QStringLiteral(" → ");
        QWidget host;
        auto* label = new ElidedLabel(&host);
        // The joiner is passed apart from the two sides, so the label knows where each side ends
        // and can cut them separately.
        label->setFullText(first, joiner, second);
        host.show();
        label->resize(room, label->sizeHint().height());

        QCOMPARE(label->fullText(), first + joiner + second);
        QCOMPARE(label->toolTip(), label->fullText());
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= room);
        // Neither side contains the joiner, so two parts mean that the arrow came through with its
        // spaces and was not swallowed by a cut.
        const QStringList sides = label->text().split(joiner);
        QCOMPARE(sides.size(), 2);
        // Applies the whole-or-cut rule to one side alone. A side expected whole must match
        // exactly; any other value of Shows is treated as a cut, so the table must not use
        // Shows::nothing.
        const auto check = [](const QString& whole, const QString& shown, Shows shows) {
            if (shows == Shows::whole)
                return shown == whole;
            const QStringList halves = shown.split(kEllipsis);
            return halves.size() == 2 && !halves[0].isEmpty() && whole.startsWith(halves[0]) && !halves[1].isEmpty()
                && whole.endsWith(halves[1]);
        };
        QVERIFY2(check(first, sides[0], firstShows), qPrintable(label->text()));
        QVERIFY2(check(second, sides[1], secondShows), qPrintable(label->text()));
    }

    // A cut leaves no room a character more could fill: the start keeps as many characters as
    // the end or one more, and one character more on the side whose turn it is would not fit.
    // Beside a cut source, a gap of unused room reads as a fault of the row.
    void aCutFillsItsRoom_data() {
        QTest::addColumn<QString>("text");
        // Counted in UTF-16 code units, as QString::size does: 1 for a plain letter, 2 for an
        // emoji stored as a surrogate pair or for a letter followed by its combining accent.
        QTest::addColumn<int>("codeUnitsPerCharacter");
        QTest::addColumn<qreal>("pointSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<qreal>("fullWidthShare"); // the widest room tried, of the text's width
        QTest::newRow("folder names, caption size")
            << QStringLiteral("Family photographs scanned from the old albums/1998 to 2004 Holidays in Brittany") << 1
            << 8.5 << false << 1.0;
        QTest::newRow("host and path, bold") << QStringLiteral("backup-storage-cluster-node-07.example.org:/srv/backups")
                                             << 1 << 10.0 << true << 1.0;
        QTest::newRow("wide and narrow letters") << QStringLiteral("WWWWiiiiMMMMllll/WWWWiiiiMMMMllll") << 1 << 10.0
                                                 << false << 1.0;
        // Characters outside the basic plane and letters with their accents are never split.
        QTest::newRow("emoji") << QStringLiteral("📷📁🎵📷📁🎵📷📁🎵📷📁🎵📷📁🎵") << 2 << 10.0 << false << 0.9;
        // Each letter is an e followed by U+0301, so ten visible letters take 20 code units. A cut
        // between the two would leave a bare e on one side and a loose accent on the other.
        QTest::newRow("decomposed accents") << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301")
                                            << 2 << 10.0 << false << 0.9;
    }
    void aCutFillsItsRoom() {
        QFETCH(QString, text);
        QFETCH(int, codeUnitsPerCharacter);
        QFETCH(qreal, pointSize);
        QFETCH(bool, bold);
        QFETCH(qreal, fullWidthShare);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(pointSize);
        font.setBold(bold);
        // Fractional metrics, unlike the whole-pixel ones in the tests above: the claim that one
        // more character would not fit can hinge on less than a pixel.
        const QFontMetricsF metrics(font);
        const int widest = int(metrics.horizontalAdvance(text) * fullWidthShare);
        // Tries each whole pixel width. It starts at the first one wider than the ellipsis, so an
        // ellipsis of 13.3 would start it at 14, and stops below the text's own width, so the
        // whole text never fits and an ellipsis must be there. At the narrow end both halves may
        // be empty.
        for (int room = int(metrics.horizontalAdvance(kEllipsis)) + 1; room < widest; ++room) {
            const QString shown = cutInTheMiddle(text, metrics, room);
            const QStringList halves = shown.split(kEllipsis);
            QCOMPARE(halves.size(), 2);
            // Integer division would hide a split character: 5 code units at 2 each count as 2
            // characters. The remainder check that follows catches that case.
            const qsizetype head = halves[0].size() / codeUnitsPerCharacter, tail = halves[1].size() / codeUnitsPerCharacter;
            QVERIFY2(halves[0].size() % codeUnitsPerCharacter == 0 && halves[1].size() % codeUnitsPerCharacter == 0,
                     qPrintable(shown));
            QVERIFY2(text.startsWith(halves[0]) && text.endsWith(halves[1]), qPrintable(shown));
            QVERIFY2(metrics.horizontalAdvance(shown) <= room, qPrintable(QStringLiteral("%1 at %2").arg(shown).arg(room)));
            // Characters are handed out in turns, the start first, so the start is level with the
            // end or one ahead.
            QVERIFY2(head == tail || head == tail + 1, qPrintable(shown));
            // Builds the next longer cut by the same turns. With 3 and 3 characters it tries 4 and
            // 3; with 4 and 3 it tries 4 and 4. That text must be too wide, otherwise the cut
            // stopped too early.
            const QString oneMore = head == tail
                ? text.left((head + 1) * codeUnitsPerCharacter) + kEllipsis + halves[1]
                : halves[0] + kEllipsis + text.right((tail + 1) * codeUnitsPerCharacter);
            QVERIFY2(metrics.horizontalAdvance(oneMore) > room,
                     qPrintable(QStringLiteral("%1 leaves room for %2 at %3").arg(shown, oneMore).arg(room)));
        }
    }

    // The size hint has to depend on the full text and the font, never on the shown text. If it
    // followed the cut text, a label once narrowed would ask for less and could not grow back.
    void asksForTheWholeTextAndFollowsItsFont() {
        const QString path = QStringLiteral("/mnt/nas/photos/2024/Summer");
        QWidget host;
        auto* label = new ElidedLabel(path, &host);
        host.show();
        const int natural = label->sizeHint().width();
        label->resize(natural / 2, label->sizeHint().height());
        QVERIFY(label->text().contains(kEllipsis));
        // Cut, it still asks for the whole text, so a layout can give it back its room.
        QCOMPARE(label->sizeHint().width(), natural);
        label->resize(natural, label->sizeHint().height());
        QCOMPARE(label->text(), path);

        // A larger text style cuts the text again at the same width.
        QFont larger = label->font();
        larger.setPointSizeF(larger.pointSizeF() * 1.5);
        // No resize follows, so the font change alone must cut again. The size goes from 10 to 15
        // points while the width stays at the old natural width.
        label->setFont(larger);
        QVERIFY(label->text().contains(kEllipsis));
        QVERIFY(label->sizeHint().width() > natural);
    }

    // Start and length count characters of the shown text. In "/srv/…photos" positions 0 to 4 are
    // "/srv/", 5 is the ellipsis and 6 to 11 are "photos"; the ellipsis stands for the hidden
    // "backups/".
    void aSelectionStandsForWhatTheCutHides_data() {
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("copied");
        const QString path = QStringLiteral("/srv/backups/photos");
        const QString cut = QStringLiteral("/srv/…photos");
        QTest::newRow("the whole cut text") << path << cut << 0 << 12 << path;
        QTest::newRow("before the cut") << path << cut << 1 << 3 << QStringLiteral("srv");
        QTest::newRow("after the cut") << path << cut << 6 << 6 << QStringLiteral("photos");
        // Positions 1 to 7 cover "srv/", the ellipsis and "ph". With the ellipsis replaced by what
        // it hides, that gives "srv/" + "backups/" + "ph".
        QTest::newRow("across the cut") << path << cut << 1 << 7 << QStringLiteral("srv/backups/ph");
        QTest::newRow("the ellipsis alone") << path << cut << 5 << 1 << QStringLiteral("backups/");
        QTest::newRow("up to the cut") << path << cut << 0 << 5 << QStringLiteral("/srv/");
        QTest::newRow("not cut") << path << path << 5 << 7 << QStringLiteral("backups");
        QTest::newRow("nothing selected") << path << cut << 0 << 0 << QString();
        // The ellipsis at position 5 belongs to the text and is copied as it is; the one at
        // position 7 is the cut and stands for "backups/". Looking for the first ellipsis would
        // pick the wrong one.
        QTest::newRow("an ellipsis of the text before the cut")
            << QStringLiteral("/srv/…/backups/photos") << QStringLiteral("/srv/…/…photos") << 0 << 14
            << QStringLiteral("/srv/…/backups/photos");
        // Both shown characters look alike, so the text cannot tell which is the cut. The expected
        // single character fits taking the first as the cut, standing for four of the five, and
        // the second as the text's own last.
        QTest::newRow("a text that is all ellipses") << QStringLiteral("……………") << QStringLiteral("……") << 1 << 1
                                                     << QStringLiteral("…");
    }
    void aSelectionStandsForWhatTheCutHides() {
        QFETCH(QString, full);
        QFETCH(QString, shown);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, copied);
        QCOMPARE(uncutSelection(full, shown, start, length), copied);
    }

    void copyGivesTheWholeTextOfACutLabel() {
        const QString path = QStringLiteral("/home/ann/Pictures/Holidays/2024 Summer in the mountains");
        QWidget host;
        auto* label = new ElidedLabel(path, &host);
        // A QLabel handles selection and the copy key only when its text is selectable.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        label->resize(label->sizeHint().width() / 2, label->sizeHint().height());
        QVERIFY(label->text().contains(kEllipsis));

        // Nothing selected: the whole text.
        QGuiApplication::clipboard()->clear();
        // A click without a drag puts the label in use but selects nothing, which is the state the
        // first copy needs.
        ORDEL_AS_USER(clickThroughWindow(label, Qt::LeftButton, {}, QPoint(1, label->height() / 2)));
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), path);

        // Dragged across the whole label: the whole text, not the cut one.
        QGuiApplication::clipboard()->clear();
        const int middle = label->height() / 2;
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(0, middle));
        QTest::mouseMove(label, QPoint(label->width() / 2, middle));
        QTest::mouseMove(label, QPoint(label->width() - 1, middle));
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() - 1, middle));
        // Needed because a copy with no selection also gives the whole text. Without this check a
        // drag that selected nothing would pass unnoticed.
        QVERIFY(label->hasSelectedText());
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), path);
    }

    // A side that needs no more than half the room keeps its natural width and the other gets the
    // rest: for 100 and 500 in 400 the result is 100 and 300. When both need more than half, they
    // split the room.
    void twoTextsShareARoom_data() {
        QTest::addColumn<int>("firstNatural");
        QTest::addColumn<int>("secondNatural");
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        // 100 + 200 leaves 100 of the 400 unused. Spare room is not handed out, so neither width
        // goes beyond its text.
        QTest::newRow("both fit") << 100 << 200 << 400 << 100 << 200;
        QTest::newRow("both fit exactly") << 100 << 300 << 400 << 100 << 300;
        QTest::newRow("short first, long second") << 100 << 500 << 400 << 100 << 300;
        QTest::newRow("long first, short second") << 500 << 100 << 400 << 300 << 100;
        QTest::newRow("first exactly half") << 200 << 500 << 400 << 200 << 200;
        QTest::newRow("both long") << 500 << 600 << 400 << 200 << 200;
        // Half of 401 rounds down to 200 for the first side, and the second takes the remaining
        // 201, so no pixel is lost.
        QTest::newRow("both long, odd room") << 500 << 600 << 401 << 200 << 201;
        QTest::newRow("no room") << 100 << 100 << 0 << 0 << 0;
        // A negative room, as when a row is narrower than its fixed parts, counts as none; neither
        // width may turn negative.
        QTest::newRow("less than no room") << 100 << 100 << -20 << 0 << 0;
        QTest::newRow("two empty texts") << 0 << 0 << 300 << 0 << 0;
    }
    void twoTextsShareARoom() {
        QFETCH(int, firstNatural);
        QFETCH(int, secondNatural);
        QFETCH(int, room);
        QFETCH(int, first);
        QFETCH(int, second);
        const SideWidths widths = shareRoom(firstNatural, secondNatural, room);
        QCOMPARE(widths.first, first);
        QCOMPARE(widths.second, second);
    }
};

// Supplies main with the QApplication that widgets and the font setup need. The .moc file is
// included after it because a class with Q_OBJECT defined in a .cpp file needs its generated code
// in the same unit.
QTEST_MAIN(TestElidedLabel)
#include "TestElidedLabel.moc"

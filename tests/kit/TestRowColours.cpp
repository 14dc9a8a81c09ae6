// The text colours of list rows: on the selection highlight the name takes the highlighted-text
// colour and a quieter text a mix of it, so neither keeps the list's own colours; row widgets
// follow the selection as the user clicks, also when a row is rebuilt while selected.

#include "TestMain.h"

#include "kit/RowColours.h"
#include "kit/Theme.h"
#include "kit/testing/ColourTesting.h"
#include "kit/testing/PointerInput.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QVBoxLayout>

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

const QPalette kLight = scheme(Qt::white, Qt::black, QColor(48, 140, 198), Qt::white);
const QPalette kDark = scheme(QColor(30, 30, 30), QColor(235, 235, 235), QColor(42, 130, 218), Qt::white);

/// A row widget as the lists build them: a name, and below it a caption in the secondary colour.
QWidget* rowWidget(const QString& name) {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    auto* title = new QLabel(name);
    title->setObjectName(QStringLiteral("name"));
    auto* caption = new QLabel(QStringLiteral("WebDAV · cloud.example.org"));
    caption->setObjectName(QStringLiteral("caption"));
    Theme::apply(caption, TextStyle::caption, Emphasis::secondary);
    column->addWidget(title);
    column->addWidget(caption);
    return row;
}

void addRow(QListWidget& list, const QString& name) {
    auto* item = new QListWidgetItem(&list);
    QWidget* row = rowWidget(name);
    item->setSizeHint(row->sizeHint());
    list.setItemWidget(item, row);
}

/// What the name and caption of a row are drawn in.
RowColours shown(QListWidget& list, int row) {
    QWidget* widget = list.itemWidget(list.item(row));
    return {widget->findChild<QLabel*>("name")->palette().color(QPalette::WindowText),
            widget->findChild<QLabel*>("caption")->palette().color(QPalette::WindowText)};
}

void click(QListWidget& list, int row) {
    ORDEL_AS_USER(clickThroughWindow(list.viewport(), Qt::LeftButton, {},
        list.visualItemRect(list.item(row)).center()));
}

} // namespace

class TestRowColours : public QObject {
    Q_OBJECT

private slots:
    void rowTextFollowsTheHighlight_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("selected");
        const QPalette paleHighlight = scheme(Qt::white, QColor(30, 30, 30), QColor(170, 210, 255), Qt::black);
        QTest::newRow("light, selected") << kLight << true;
        QTest::newRow("light, not selected") << kLight << false;
        QTest::newRow("dark, selected") << kDark << true;
        QTest::newRow("dark, not selected") << kDark << false;
        QTest::newRow("pale highlight with dark text, selected") << paleHighlight << true;
    }
    void rowTextFollowsTheHighlight() {
        QFETCH(QPalette, palette);
        QFETCH(bool, selected);
        const RowColours colours = rowColours(palette, selected);
        const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor ground = palette.color(selected ? QPalette::Highlight : QPalette::Window);
        QCOMPARE(colours.primary, text);
        QVERIFY2(isBetweenInLightness(colours.secondary, text, ground), qPrintable(colours.secondary.name()));
    }

    void rowWidgetsFollowTheClickedRow() {
        QApplication::setPalette(kLight);
        QListWidget list;
        for (const char* name : {"nextcloud", "storagebox", "vault"})
            addRow(list, QString::fromLatin1(name));
        followRowSelection(&list);
        list.resize(320, 240);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const RowColours plain = rowColours(list.palette(), false);
        const RowColours highlighted = rowColours(list.palette(), true);
        QCOMPARE(shown(list, 0).primary, plain.primary);

        click(list, 1);
        QCOMPARE(shown(list, 1).primary, highlighted.primary);
        QCOMPARE(shown(list, 1).secondary, highlighted.secondary);
        QCOMPARE(shown(list, 0).primary, plain.primary);

        // The row left keeps its own colours again.
        click(list, 2);
        QCOMPARE(shown(list, 1).primary, plain.primary);
        QCOMPARE(shown(list, 1).secondary, plain.secondary);
        QCOMPARE(shown(list, 2).primary, highlighted.primary);

        // A row rebuilt while it is selected (and measured before it is placed) is drawn on the
        // highlight at once.
        QWidget* rebuilt = rowWidget(QStringLiteral("vault"));
        list.item(2)->setSizeHint(rebuilt->sizeHint());
        list.setItemWidget(list.item(2), rebuilt);
        QCOMPARE(shown(list, 2).primary, highlighted.primary);
        QCOMPARE(shown(list, 2).secondary, highlighted.secondary);

        // A switch to the dark scheme recolours the quieter texts for the window: the selected
        // row takes the dark highlight colours once that has happened.
        QApplication::setPalette(kDark);
        QTRY_COMPARE(shown(list, 2).secondary, rowColours(kDark, true).secondary);
        QCOMPARE(shown(list, 2).primary, rowColours(kDark, true).primary);
        QCOMPARE(shown(list, 0).primary, rowColours(kDark, false).primary);
        QApplication::setPalette(kLight);
    }
};

ORDEL_TEST_MAIN(TestRowColours)
#include "TestRowColours.moc"

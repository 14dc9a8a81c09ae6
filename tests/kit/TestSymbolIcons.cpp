#include "kit/SymbolIcons.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace ordel;

Q_DECLARE_METATYPE(QIcon::Mode)

namespace {

// The symbol literals of a source text: the first argument of a call whose name holds
// "symbol", or a literal assigned to such a name (see kit/SymbolIcons.h).
QStringList symbolLiteralsIn(const QString& text) {
    static const QRegularExpression literal(
        QStringLiteral("\\b\\w*[sS]ymbol\\w*\\s*(?:\\(|\\{|=)\\s*"
                       "(?:QStringLiteral\\(\\s*|QLatin1String\\(\\s*|u8?)?\"([^\"\\\\]*)\""));
    QStringList symbols;
    for (const auto& match : literal.globalMatch(text))
        if (!match.captured(1).isEmpty())
            symbols << match.captured(1);
    return symbols;
}

QMap<QString, QString> symbolLiteralsInSources() {
    QMap<QString, QString> found; // symbol → first file using it
    const QString sourceDir = qEnvironmentVariable("ORDEL_SOURCE_DIR") + "/src";
    QDirIterator files(sourceDir, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& symbol : symbolLiteralsIn(QString::fromUtf8(file.readAll())))
            if (!found.contains(symbol))
                found.insert(symbol, QDir(sourceDir).relativeFilePath(path));
    }
    return found;
}

} // namespace

class TestSymbolIcons : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installIconTheme(); }

    void symbolLiteralsAreFound_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("icon call") << R"(button->setIcon(symbolIcon("globe"));)" << QStringList{"globe"};
        QTest::newRow("tinted, QStringLiteral") << R"(symbolIcon(QStringLiteral("heart.fill"), pink))"
                                                << QStringList{"heart.fill"};
        QTest::newRow("function of the area") << R"(return modeSymbol("arrow.right");)" << QStringList{"arrow.right"};
        QTest::newRow("assignment") << R"(row.symbol = "doc.on.doc";)" << QStringList{"doc.on.doc"};
        QTest::newRow("brace initialiser") << R"(Symbol{u"xmark"})" << QStringList{"xmark"};
        QTest::newRow("texts are not symbols") << R"(localized("about.tab.about"))" << QStringList{};
        QTest::newRow("second argument is not a symbol") << R"(symbolIcon(name, "red"))" << QStringList{};
    }

    void symbolLiteralsAreFound() {
        QFETCH(QString, source);
        QFETCH(QStringList, expected);
        QCOMPARE(symbolLiteralsIn(source), expected);
    }

    void everySymbolOfTheSourcesHasAnIcon() {
        const auto literals = symbolLiteralsInSources();
        QStringList missing;
        for (auto it = literals.cbegin(); it != literals.cend(); ++it)
            if (!symbolIconName(it.key()))
                missing << it.key() + " (" + it.value() + ")";
        QVERIFY2(missing.isEmpty(), qPrintable("symbols without an entry in the table: " + missing.join(", ")));
    }

    void everyTableEntryResolvesInTheTheme() {
        QStringList unresolved;
        for (const QString& symbol : knownSymbols()) {
            const QIcon icon = QIcon::fromTheme(*symbolIconName(symbol));
            if (icon.isNull() || icon.pixmap(16, 16).isNull())
                unresolved << symbol + " → " + *symbolIconName(symbol);
        }
        QVERIFY2(unresolved.isEmpty(), qPrintable("icons the theme does not have: " + unresolved.join(", ")));
    }

    void iconsAreDrawnInTheirTint_data() {
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<QIcon::Mode>("mode");
        QTest::addColumn<QColor>("drawn");
        const QPalette palette = QApplication::palette();
        const QColor red(255, 0, 0);
        QTest::newRow("tinted") << red << QIcon::Normal << red;
        QTest::newRow("untinted takes the text colour") << QColor() << QIcon::Normal
                                                        << palette.color(QPalette::WindowText);
        // The highlight would swallow an accent tint; the row's text colour stays legible.
        QTest::newRow("tinted on a selected row") << palette.color(QPalette::Highlight) << QIcon::Selected
                                                  << palette.color(QPalette::HighlightedText);
        QTest::newRow("untinted on a selected row") << QColor() << QIcon::Selected
                                                    << palette.color(QPalette::HighlightedText);
    }
    void iconsAreDrawnInTheirTint() {
        QFETCH(QColor, tint);
        QFETCH(QIcon::Mode, mode);
        QFETCH(QColor, drawn);
        const QIcon icon = tint.isValid() ? symbolIcon("folder", tint) : symbolIcon("folder");
        const QImage image = icon.pixmap(QSize(32, 32), mode).toImage();
        QSet<QRgb> opaqueColours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    opaqueColours.insert(image.pixel(x, y) & 0xFFFFFF);
        QVERIFY(!opaqueColours.isEmpty());
        QCOMPARE(opaqueColours, QSet<QRgb>{drawn.rgb() & 0xFFFFFF});
    }

    void unknownSymbolsHaveNoEntry() {
        QVERIFY(!symbolIconName("no.such.symbol"));
        QVERIFY(!symbolIcon("no.such.symbol").isNull()); // shown as the theme's missing image
    }
};

QTEST_MAIN(TestSymbolIcons)
#include "TestSymbolIcons.moc"

/*
 * Checks the symbol table behind symbolIcon() from three sides: against the literals used in the
 * sources, against the installed icon theme, and against the pixels that are drawn. The helpers
 * collect symbol literals by regular expression and look for opaque pixels, and the first test
 * checks that expression on small samples because the source scan depends on it. Icon theme
 * settings belong to the whole application, so the test that replaces them puts them back before
 * it returns.
 */
#include "kit/SymbolIcons.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

using namespace ordel;

// Qt Test keeps column values as variants, and the mode column of iconsAreDrawnInTheirTint needs
// this type known to the meta-type system.
Q_DECLARE_METATYPE(QIcon::Mode)

namespace {

// The symbol literals of a source text: the first argument of a call whose name holds
// "symbol", or a literal assigned to such a name (see kit/SymbolIcons.h).
QStringList symbolLiteralsIn(const QString& text) {
    // Only white space or one string wrapper may stand between the bracket or equals sign and the
    // quote. So symbolIcon(QStringLiteral("heart.fill"), pink) yields heart.fill, while
    // symbolIcon(name, "red") yields nothing, and neither does a comparison with ==, whose second
    // sign breaks the match. A literal with a backslash in it is not matched.
    static const QRegularExpression literal(
        QStringLiteral("\\b\\w*[sS]ymbol\\w*\\s*(?:\\(|\\{|=)\\s*"
                       "(?:QStringLiteral\\(\\s*|QLatin1String\\(\\s*|u8?)?\"([^\"\\\\]*)\""));
    // Empty literals are dropped, since an empty string names no symbol to look up. Repeated
    // symbols stay in, in the order of the text.
    QStringList symbols;
    for (const auto& match : literal.globalMatch(text))
        if (!match.captured(1).isEmpty())
            symbols << match.captured(1);
    return symbols;
}

// Walks src below the directory named by ORDEL_SOURCE_DIR. The samples in this test stand outside
// src and so do not count as uses.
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

// One pixel with alpha 255 is enough; half-transparent edge pixels do not count. A null pixmap
// becomes an image of size 0 by 0, so the loops do not run and the result is false.
bool hasOpaquePixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return true;
    return false;
}

} // namespace

class TestSymbolIcons : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the test functions, so they all run after installIconTheme().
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
        // These last two rows guard against false finds, which would make the source scan report
        // ordinary texts as missing symbols.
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
        // Collected first and verified once, so a failing run names every missing symbol with a
        // file that uses it, not just the first one.
        QStringList missing;
        for (auto it = literals.cbegin(); it != literals.cend(); ++it)
            if (!isKnownSymbol(it.key()))
                missing << it.key() + " (" + it.value() + ")";
        QVERIFY2(missing.isEmpty(), qPrintable("symbols without an entry in the table: " + missing.join(", ")));
    }

    void everyThemeNameResolvesInTheTheme() {
        QStringList unresolved;
        for (const QString& symbol : knownSymbols()) {
            const QString name = symbolThemeIconName(symbol);
            // An empty name means the symbol has no theme icon to resolve, so it is passed over.
            // Asking for a 16 by 16 pixmap tests that the theme can deliver an image, not only
            // that a name is set.
            if (!name.isEmpty() && QIcon::fromTheme(name).pixmap(16, 16).isNull())
                unresolved << symbol + " → " + name;
        }
        QVERIFY2(unresolved.isEmpty(), qPrintable("icons the theme does not have: " + unresolved.join(", ")));
    }

    // Whatever icon theme the desktop has, or none at all, every symbol draws something.
    void everySymbolIsDrawnWhateverTheTheme_data() {
        QTest::addColumn<QString>("themeFolder");
        // An empty folder name leaves the current theme settings alone. The other two rows point
        // the search at a temporary folder.
        QTest::newRow("the desktop's themes") << QString();
        QTest::newRow("no icon theme at all") << QStringLiteral("empty");
        QTest::newRow("a theme without the names") << QStringLiteral("bare");
    }
    void everySymbolIsDrawnWhateverTheTheme() {
        QFETCH(QString, themeFolder);
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString themeName = QIcon::themeName(), fallbackName = QIcon::fallbackThemeName();
        // QVERIFY returns from the function when it fails, so the settings are restored by a guard
        // that runs on each way out. The saved values are declared before it because it holds
        // references to them.
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(searchPaths);
            QIcon::setThemeName(themeName);
            QIcon::setFallbackThemeName(fallbackName);
        });
        QTemporaryDir icons;
        if (!themeFolder.isEmpty()) {
            if (themeFolder == QLatin1String("bare")) {
                QVERIFY(QDir(icons.path()).mkpath("Bare/16x16/actions"));
                // The file is local to this block, so it is closed and its buffered text written
                // out before the theme is selected below.
                QFile index(icons.filePath("Bare/index.theme"));
                QVERIFY(index.open(QIODevice::WriteOnly));
                // A valid theme index whose one directory holds no icons: the theme is found, but
                // none of the names are.
                index.write("[Icon Theme]\nName=Bare\nDirectories=16x16/actions\n\n"
                            "[16x16/actions]\nSize=16\nType=Fixed\n");
            }
            // This replaces the list of search paths. In the "empty" row the folder holds nothing
            // at all, so the theme named on the next line cannot be found there.
            QIcon::setThemeSearchPaths({icons.path()});
            QIcon::setThemeName(themeFolder == QLatin1String("bare") ? QStringLiteral("Bare") : QStringLiteral("Adwaita"));
        }
        QStringList blank;
        // The icons are requested after the theme is switched, so they are drawn under the
        // settings of this row.
        for (const QString& symbol : knownSymbols())
            if (!hasOpaquePixels(symbolIcon(symbol).pixmap(QSize(16, 16))))
                blank << symbol;
        QVERIFY2(blank.isEmpty(), qPrintable("symbols drawn blank: " + blank.join(", ")));
    }

    void iconsAreDrawnInTheirTint_data() {
        // An invalid tint stands for a call without one, and drawn is the single colour expected
        // in the result.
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
        // Only fully opaque pixels are gathered, because smoothed edges are partly transparent and
        // may carry rounded colours. The mask removes the alpha byte, so opaque red 0xFFFF0000 is
        // stored as 0xFF0000.
        QSet<QRgb> opaqueColours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    opaqueColours.insert(image.pixel(x, y) & 0xFFFFFF);
        QVERIFY(!opaqueColours.isEmpty());
        // Comparing whole sets means one stray opaque pixel of another colour fails the test, even
        // if the expected colour is there too.
        QCOMPARE(opaqueColours, QSet<QRgb>{drawn.rgb() & 0xFFFFFF});
    }

    // The two checks differ on purpose: the table denies the symbol, yet the caller still receives
    // an icon that is not null.
    void unknownSymbolsHaveNoEntry() {
        QVERIFY(!isKnownSymbol("no.such.symbol"));
        QVERIFY(!symbolIcon("no.such.symbol").isNull()); // shown as the theme's missing image
    }
};

// The macro creates the application object before the tests run, which pixmaps and palettes need.
// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included after
// it.
QTEST_MAIN(TestSymbolIcons)
#include "TestSymbolIcons.moc"

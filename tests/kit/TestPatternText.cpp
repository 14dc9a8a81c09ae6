// The text form of a pattern list and the order of its sort button.
#include "TestMain.h"
#include "kit/PatternText.h"

#include <QTest>

using namespace ordel;

// The tables fix three things: how a text splits into patterns and is joined again, the rank and
// key of one pattern, and the order that sorting makes of them.
class TestPatternText : public QObject {
    Q_OBJECT

private slots:
    void patternTextRoundTrips_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("patterns");
        // An empty text is one empty pattern, not an empty list. An empty list also becomes an
        // empty text, so that case does not survive the way there and back.
        QTest::newRow("empty text") << "" << QStringList{""};
        QTest::newRow("two lines") << "a\nb" << QStringList{"a", "b"};
        // The line feed at the end yields a last, empty pattern; dropping it would lose the line
        // feed when the text is rebuilt.
        QTest::newRow("trailing line feed") << "a\nb\n" << QStringList{"a", "b", ""};
        QTest::newRow("empty line between") << "a\n\nb" << QStringList{"a", "", "b"};
        QTest::newRow("no-break space kept") << QString::fromUtf8("a\u00a0b") << QStringList{QString::fromUtf8("a\u00a0b")};
    }
    void patternTextRoundTrips() {
        QFETCH(QString, text);
        QFETCH(QStringList, patterns);
        QCOMPARE(patternsFromText(text), patterns);
        QCOMPARE(textFromPatterns(patterns), text);
    }

    // A carriage return with a line feed counts as one line end. Qt text documents mark paragraphs
    // with U+2029 and breaks inside them with U+2028, and both have to become line feeds.
    void pastedLineEnds() {
        QCOMPARE(patternsFromText("a\r\nb\r\n"), (QStringList{"a", "b", ""}));
        QCOMPARE(plainTextFromDocument(QString("a") + QChar(0x2029) + "b" + QChar(0x2028) + "c"), QString("a\nb\nc"));
        QCOMPARE(textFromPatterns({}), QString());
    }

    // The rank rises from wildcards (0) over bare names (1) and paths with a slash (2) to patterns
    // anchored by a leading slash, with one level (3) or more (4). The key is in lower case
    // without the leading star or slash, unless nothing else would be left.
    void ranks_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("rank");
        QTest::addColumn<QString>("key");
        QTest::newRow("wildcard") << "*.log" << 0 << ".log";
        QTest::newRow("star alone") << "*" << 0 << "*";
        QTest::newRow("plain") << "node_modules" << 1 << "node_modules";
        QTest::newRow("relative") << "docs/tmp" << 2 << "docs/tmp";
        QTest::newRow("slash alone") << "/" << 2 << "/";
        QTest::newRow("anchored") << "/dist" << 3 << "dist";
        QTest::newRow("anchored deeper") << "/Build/x/" << 4 << "build/x/";
        // The rank is taken from the trimmed text but the key from the text as written, so the
        // slash is not its first character and stays.
        QTest::newRow("blanks trimmed for rank") << "  /dist " << 3 << "  /dist ";
    }
    void ranks() {
        QFETCH(QString, pattern);
        QFETCH(int, rank);
        QFETCH(QString, key);
        QCOMPARE(patternRank(pattern), rank);
        QCOMPARE(patternSortKey(pattern), key);
    }

    void sorting_data() {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QStringList>("sorted");
        // The ranks of the input are 4, 0, 1, 2 and 3, so the first entry has to move to the end.
        QTest::newRow("by rank") << QStringList{"/src/gen/", "*.log", "node_modules", "docs/tmp", "/dist"}
                                 << QStringList{"*.log", "node_modules", "docs/tmp", "/dist", "/src/gen/"};
        QTest::newRow("blanks dropped, case ignored") << QStringList{"  ", "b", "", "A"} << QStringList{"A", "b"};
        QTest::newRow("duplicates kept") << QStringList{"*.tmp", "x", "*.tmp"} << QStringList{"*.tmp", "*.tmp", "x"};
        // Compared by character, f10 would come before f9, because 1 sorts before 9.
        QTest::newRow("numbers by value") << QStringList{"f10", "f9"} << QStringList{"f9", "f10"};
        QTest::newRow("entry kept untrimmed") << QStringList{"b", " a "} << QStringList{" a ", "b"};
    }
    void sorting() {
        QFETCH(QStringList, patterns);
        QFETCH(QStringList, sorted);
        QCOMPARE(sortedPatterns(patterns), sorted);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestPatternText)
#include "TestPatternText.moc"

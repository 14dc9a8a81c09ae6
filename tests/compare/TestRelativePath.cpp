/*
 * Checks the path helpers, the containers keyed by path and the small value types that a
 * comparison is built from. Qt Test calls the private slots one after another, and they share no
 * state; the data-driven slot takes its rows from the slot with the same name plus _data. The path
 * tests rest on one rule: spellings that are canonically equivalent in Unicode name the same path,
 * while letter case still tells paths apart. The later slots cover summaries, optional text and
 * the side from which an entry reads its properties.
 */
#include "compare/FileEntry.h"
#include "compare/RelativePath.h"

#include <QTest>

#include <algorithm>

using namespace ordel;

class TestRelativePath : public QObject {
    Q_OBJECT

private slots:
    void parentAndAncestors_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("ancestors");
        // Ancestors run from the outermost folder inwards and leave out the path itself.
        QTest::newRow("nested") << "a/b/c" << "a/b" << QStringList{"a", "a/b"};
        QTest::newRow("top level") << "top.txt" << "" << QStringList{};
        QTest::newRow("root") << "" << "" << QStringList{};
    }
    void parentAndAncestors() {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QFETCH(QStringList, ancestors);
        QCOMPARE(parentPath(path), parent);
        QCOMPARE(ancestorPaths(path), ancestors);
    }

    void orderOfTheExample() {
        // Plain code point order: '-' (2D), '.' (2E), '/' (2F) and '0' (30) follow one another, so
        // a-b and a.b land between the folder a and its child a/b. Code that looks for a folder's
        // content can't assume that it starts right behind the folder.
        const QStringList expected{"A", "B", "a", "a-b", "a.b", "a/b", "a0", "b"};
        QStringList shuffled{"a0", "b", "a/b", "B", "a.b", "A", "a-b", "a"};
        std::sort(shuffled.begin(), shuffled.end(), pathLess);
        QCOMPARE(shuffled, expected);
    }

    void codePointOrderBeyondTheBmp() {
        // U+FF5E (fullwidth tilde) is below U+1F600 as a code point, above it as UTF-16 units.
        const QString fullwidth = QString::fromUtf8("\uFF5E");
        const QString emoji = QString::fromUtf8("\U0001F600");
        // QString compares UTF-16 units. The emoji starts with the surrogate D83D, which is below
        // FF5E, so the built-in operator gives the opposite order to pathLess.
        QVERIFY(fullwidth > emoji);
        QVERIFY(pathLess(fullwidth, emoji));
        QVERIFY(!pathLess(emoji, fullwidth));
        // D7FF is the last code point before the surrogates, so both orders agree here; special
        // handling of surrogates must not reach the units below them.
        QVERIFY(pathLess(QString::fromUtf8("\uD7FF"), emoji));
    }

    void canonicalEquivalence() {
        const QString composed = QString::fromUtf8("caf\u00e9");
        const QString decomposed = QString::fromUtf8("cafe\u0301");
        QVERIFY(pathsEqual(composed, decomposed));
        QCOMPARE(comparePaths(composed, decomposed), 0);
        QVERIFY(!pathsEqual("Readme", "README"));
        // The set stores the decomposed spelling and is asked for the composed one; the map below
        // goes the other way round. Both directions must hit, so stored keys and lookups have to
        // be brought to one form.
        PathSet set{decomposed};
        QVERIFY(set.contains(composed));
        QVERIFY(!set.contains("CAFE"));
        PathMap<int> map;
        map.insert(composed, 1);
        QCOMPARE(map.value(decomposed), 1);
    }

    void namesCarryingRawBytesAreNotComposed() {
        // A raw byte (U+DC80..U+DCFF) followed by a combining mark: composing would change
        // the bytes the name stands for; the other components are composed as usual.
        const QString raw = QString("e") + QChar(0xDCE9) + QString::fromUtf8("\u0301");
        QCOMPARE(composedPath(raw), raw);
        // Composition is decided per component: the part before the slash is composed, while the
        // one with the raw byte keeps its code units.
        QCOMPARE(composedPath(QString::fromUtf8("cafe\u0301/") + raw), QString::fromUtf8("caf\u00e9/") + raw);
        QVERIFY(!pathsEqual(raw, QString::fromUtf8("e\u0301")));
    }

    void pathOrAncestorMembership() {
        const PathSet set{"a"};
        QVERIFY(set.containsPathOrAncestor("a"));
        QVERIFY(set.containsPathOrAncestor("a/x"));
        QVERIFY(set.containsPathOrAncestor("a/y/z"));
        // A match needs whole leading components: ab merely shares a text prefix with a, and in
        // b/a the folder a is not an ancestor.
        QVERIFY(!set.containsPathOrAncestor("ab"));
        QVERIFY(!set.containsPathOrAncestor("b/a"));
    }

    void summariesDifferingInBytesAreNotEqual() {
        ComparisonSummary a, b;
        b.bytesToTransfer = 1;
        QVERIFY(!(a == b));
        QCOMPARE(ComparisonSummary().adding(ComparisonSummary()), ComparisonSummary());
        // adding returns the sum and leaves its object alone, so calls can be chained: 0 + 1 + 1
        // gives 2.
        QCOMPARE(a.adding(b).adding(b).bytesToTransfer, qint64(2));
    }

    void optionalTextReadsLikeAnOptional() {
        OptionalText absent, empty(QString("")), text("x");
        QVERIFY(!absent && empty && text);
        QVERIFY(!(absent == empty));
        QVERIFY(absent == std::nullopt);
        QCOMPARE(*empty, QString());
        QCOMPARE(absent.value_or("fallback"), QString("fallback"));
        OptionalText copy = text;
        // The copy was taken before the reset and must keep its x, so two objects may not share
        // one state.
        text.reset();
        QCOMPARE(*copy, QString("x"));
        QVERIFY(!text.has_value());
        QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, absent.value());
        QCOMPARE(OptionalText(std::optional<QString>("y")).toOptional(), std::optional<QString>("y"));
    }

    void entryTakesSourceItemFirst() {
        ComparisonEntry entry;
        entry.targetEntry = FileEntry{.relativePath = "d/t", .size = 3, .isDirectory = true};
        QCOMPARE(entry.relativePath(), QString("d/t"));
        QCOMPARE(entry.name(), QString("t"));
        QCOMPARE(entry.parentPath(), QString("d"));
        QVERIFY(entry.isDirectory());
        // Until now the target item answered, being the sole one. Once a source item is set it
        // takes over: isDirectory turns false and size gives 5, not 3.
        entry.sourceEntry = FileEntry{.relativePath = "d/s", .size = 5};
        QCOMPARE(entry.relativePath(), QString("d/s"));
        QVERIFY(!entry.isDirectory());
        QCOMPARE(entry.size(), qint64(5));
    }
};

QTEST_GUILESS_MAIN(TestRelativePath)
#include "TestRelativePath.moc"

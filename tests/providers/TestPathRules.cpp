/*
 * Pins down the rules for relative paths and file names: which paths may be used below a base
 * folder, which names count as temporary or junk, and whether a link's target stays inside. It
 * also checks hexadecimal output and the mapping from a listed path to its spelling on disk.
 * Almost all cases are rows of plain text with an expected answer, and the tests create no files
 * themselves. The rules build on each other: a name made by temporaryPath must pass
 * isTemporaryName, and temporary names count as junk too.
 */
#include "providers/HexPairs.h"
#include "providers/PathRules.h"

#include <QTest>

using namespace ordel;

class TestPathRules : public QObject {
    Q_OBJECT
private slots:
    void safeRelativePaths_data();
    void safeRelativePaths();
    void temporaryNames_data();
    void temporaryNames();
    void staleTemporaries_data();
    void staleTemporaries();
    void temporaryPathIsAFreshSibling();
    void linksStayInside_data();
    void linksStayInside();
    void junkNames_data();
    void junkNames();
    void hexPairsKeepLeadingZeros();
    void diskSpellings_data();
    void diskSpellings();
};

void TestPathRules::safeRelativePaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "a/b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("absolute") << "/a" << false;
    // A doubled slash and a trailing slash both leave an empty component, which is refused.
    QTest::newRow("doubled slash") << "a//b" << false;
    QTest::newRow("trailing slash") << "a/" << false;
    QTest::newRow("dot") << "./a" << false;
    // This would resolve to "b", yet it is refused: a ".." component is rejected wherever it
    // stands, without resolving the path.
    QTest::newRow("dot dot inside") << "a/../b" << false;
    QTest::newRow("dot dot alone") << ".." << false;
    QTest::newRow("hidden name") << "a/.b" << true;
    // Only the exact components "." and ".." are special, so "..." and ".b" are ordinary names.
    QTest::newRow("three dots") << "..." << true;
    // The string is joined from pieces because a plain literal would end at the NUL when
    // converted, leaving just "a".
    QTest::newRow("NUL") << QString("a") + QChar(u'\0') + "b" << false;
}

void TestPathRules::safeRelativePaths() {
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(isSafeRelativePath(path), safe);
}

void TestPathRules::temporaryNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    // The accepted form is ".ordel-", eight lower-case hexadecimal digits and ".tmp". The rows
    // below each break one part of it.
    QTest::newRow("lower-case digits") << ".ordel-0a1b2c3d.tmp" << true;
    QTest::newRow("upper case") << ".ordel-0A1B2C3D.tmp" << false;
    QTest::newRow("seven digits") << ".ordel-0a1b2c3.tmp" << false;
    QTest::newRow("not hexadecimal") << ".ordel-0a1b2c3g.tmp" << false;
    QTest::newRow("prefixed") << "x.ordel-0a1b2c3d.tmp" << false;
    QTest::newRow("other suffix") << ".ordel-0a1b2c3d.tmq" << false;
}

void TestPathRules::temporaryNames() {
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(isTemporaryName(name), temporary);
}

void TestPathRules::staleTemporaries_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("stale");
    QTest::newRow("ours, two hours old") << ".ordel-0123abcd.tmp" << qint64(7200) << true;
    // The limit is strict: 3601 seconds is stale, exactly 3600 is not.
    QTest::newRow("ours, just over an hour") << ".ordel-0123abcd.tmp" << qint64(3601) << true;
    QTest::newRow("ours, exactly an hour") << ".ordel-0123abcd.tmp" << qint64(3600) << false;
    QTest::newRow("ours, being written") << ".ordel-0123abcd.tmp" << qint64(5) << false;
    // A negative age puts the file's time two hours ahead of now, and such a file is kept.
    QTest::newRow("ours, dated in the future") << ".ordel-0123abcd.tmp" << qint64(-7200) << false;
    // Age alone is not enough: a name outside the exact temporary form is never stale, however
    // old.
    QTest::newRow("not ours: upper-case digits") << ".ordel-0123ABCD.tmp" << qint64(7200) << false;
    QTest::newRow("not ours: a user's file") << "notes.tmp" << qint64(7200) << false;
}

void TestPathRules::staleTemporaries() {
    QFETCH(QString, name);
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, stale);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Both times come from a single clock reading. A second reading could make the row of exactly
    // 3600 seconds slightly older and tip it over the limit.
    QCOMPARE(isStaleTemporary(name, now.addSecs(-ageSeconds), now), stale);
}

void TestPathRules::temporaryPathIsAFreshSibling() {
    const QString first = temporaryPath("/base/dir/file.txt");
    QVERIFY(first.startsWith("/base/dir/.ordel-"));
    // Cutting off the folder leaves the bare name, since isTemporaryName matches a whole name and
    // not a path.
    QVERIFY(isTemporaryName(first.mid(QStringLiteral("/base/dir/").size())));
    // Two calls for the same target must give different names, so that two writers do not share
    // one temporary file.
    QVERIFY(first != temporaryPath("/base/dir/file.txt"));
}

void TestPathRules::linksStayInside_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("inside");
    // A target is read from the folder that holds the link, so for "l" it starts at the top level.
    QTest::newRow("sibling of a top-level link") << "l" << "x" << true;
    QTest::newRow("above a top-level link") << "l" << "../x" << false;
    QTest::newRow("one up from a folder") << "a/l" << "../x" << true;
    QTest::newRow("two up from two folders") << "a/b/l" << "../x" << true;
    // "a/b/l" lies two folders deep, so the third ".." climbs above the top. The row before it
    // goes up once, to "a/x".
    QTest::newRow("three up from two folders") << "a/b/l" << "../../../x" << false;
    QTest::newRow("dots change nothing") << "a/b/l" << "./../y" << true;
    // The depth goes from 0 to 1 and back to 0, never below the top, so the ".." does no harm
    // here.
    QTest::newRow("down then up") << "l" << "d/../x" << true;
    QTest::newRow("absolute") << "a/l" << "/etc/passwd" << false;
    QTest::newRow("empty") << "a/l" << "" << false;
    QTest::newRow("NUL") << "a/l" << QString("x") + QChar(u'\0') << false;
}

void TestPathRules::linksStayInside() {
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(bool, inside);
    QCOMPARE(linkStaysInside(link, target), inside);
}

void TestPathRules::junkNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("junk");
    QTest::newRow("DS_Store") << ".DS_Store" << true;
    QTest::newRow("Thumbs.db") << "Thumbs.db" << true;
    // The carriage return is part of the name; "Icon" without it is an ordinary file, as a later
    // row shows.
    QTest::newRow("Icon with carriage return") << "Icon\r" << true;
    QTest::newRow("resource companion") << "._foo" << true;
    QTest::newRow("temporary file") << ".ordel-0a1b2c3d.tmp" << true;
    // Junk names are compared with exact case, so other spellings are treated as the user's own
    // files.
    QTest::newRow("other case of DS_Store") << ".ds_store" << false;
    QTest::newRow("other case of Thumbs.db") << "Thumbs.DB" << false;
    QTest::newRow("Icon alone") << "Icon" << false;
    QTest::newRow("ordinary") << "keep.txt" << false;
}

void TestPathRules::junkNames() {
    QFETCH(QString, name);
    QFETCH(bool, junk);
    QCOMPARE(isJunkName(name), junk);
}

void TestPathRules::hexPairsKeepLeadingZeros() {
    QCOMPARE(hexPairs(QByteArray::fromHex("00ff0a")), (QStringList{"00", "ff", "0a"}));
    // Each byte 0x01 must give "01", so 32 bytes make 64 characters; without the leading zeros
    // there would be 32.
    QCOMPARE(hexPairs(QByteArray(32, '\x01')).join(QString()).size(), 64);
}

void TestPathRules::diskSpellings_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // The first letter is an e with a combining accent, the last a single precomposed character.
    // With this mix, normalising the whole path to either form cannot give the expected text, so
    // it has to come from the map.
    const QString decomposedFolder = QStringLiteral("e\u0301t\u00e9");
    QTest::newRow("listed path") << QStringLiteral("\u00e9t\u00e9") << decomposedFolder;
    // Only the listed folder at the front is replaced; the rest of the path is carried over
    // unchanged.
    QTest::newRow("below a listed folder") << QStringLiteral("\u00e9t\u00e9/new/file.txt") << decomposedFolder + "/new/file.txt";
    QTest::newRow("unlisted path") << QStringLiteral("other/file.txt") << QStringLiteral("other/file.txt");
    // The path starts with the same characters as the listed folder, but the match ends in the
    // middle of a component and must not count.
    QTest::newRow("a prefix that is no folder") << QStringLiteral("\u00e9t\u00e9x/file.txt") << QStringLiteral("\u00e9t\u00e9x/file.txt");
}

void TestPathRules::diskSpellings() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    PathMap<QString> diskPaths;
    diskPaths.insert(QStringLiteral("\u00e9t\u00e9"), QStringLiteral("e\u0301t\u00e9"));
    QCOMPARE(diskRelativePath(diskPaths, path), expected);
    // With nothing listed, every path comes back as it was given.
    QCOMPARE(diskRelativePath({}, path), path);
}

// The tests need only a core application, and the .moc file below supplies the meta-object code
// for the class defined here.
QTEST_GUILESS_MAIN(TestPathRules)
#include "TestPathRules.moc"

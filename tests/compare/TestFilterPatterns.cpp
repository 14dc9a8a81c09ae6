/*
 * Tests how filter patterns are compiled, matched against paths and suggested for a path. A
 * pattern is compiled into a kind that states which parts of a path it needs; a PathKey is built
 * with those parts, and the two are then matched. Tables of fixed rows pin down the syntax, while
 * random rounds compare the glob matcher with a slow but simple recursive one. Further rounds
 * check that the cheap literal test made before a key is built agrees with the full match in the
 * one direction that matters.
 */
#include "compare/FilterEngine.h"

#include <QTest>

#include <random>

using namespace ordel;
using namespace ordel::FilterEngine;
using Kind = CompiledPattern::Kind;

// Lets the nested enum be used as a test data column.
Q_DECLARE_METATYPE(ordel::FilterEngine::CompiledPattern::Kind)

namespace {

/// The plain recursive matcher, without memo or shortcuts, on single-unit characters: the
/// reference the real matcher must agree with.
bool referenceGlob(const QString& p, qsizetype pi, const QString& t, qsizetype ti) {
    if (pi == p.size())
        return ti == t.size();
    const QChar c = p[pi];
    if (c == u'*') {
        if (pi + 1 < p.size() && p[pi + 1] == u'*') {
            qsizetype rest = pi + 2;
            if (rest < p.size() && p[rest] == u'/')
                ++rest;
            // Runs up to and including t.size(), so the stars may take nothing or the whole rest,
            // slashes included.
            for (qsizetype end = ti; end <= t.size(); ++end)
                if (referenceGlob(p, rest, t, end))
                    return true;
            return false;
        }
        for (qsizetype end = ti; end <= t.size(); ++end) {
            // The star would now have to cover a slash, and longer stretches would cover it too,
            // so the search can stop. For "*b" against "a/b", lengths 0 and 1 fail on "a" and "/",
            // and length 2 would include the slash.
            if (end > ti && t[end - 1] == u'/')
                return false;
            if (referenceGlob(p, pi + 1, t, end))
                return true;
        }
        return false;
    }
    // What is left in the pattern at this point needs one character, so an exhausted text cannot
    // match.
    if (ti == t.size())
        return false;
    if (c == u'?')
        return t[ti] != u'/' && referenceGlob(p, pi + 1, t, ti + 1);
    if (c == u'[') {
        qsizetype i = pi + 1;
        const bool negated = i < p.size() && (p[i] == u'!' || p[i] == u'^');
        // Steps over the negation sign by adding the bool as 0 or 1.
        i += negated;
        bool member = false;
        // A "]" right after the opening closes an empty class and is not a member. "[]" therefore
        // matches nothing, and "[!]" matches any one character.
        if (i < p.size() && p[i] == u']') {
            ++i;
        } else {
            for (; i < p.size() && p[i] != u']';) {
                // A range takes whatever follows the dash, even "]". In "[a-]" the bracket becomes
                // the upper end of the range and no longer closes the class.
                if (i + 2 < p.size() && p[i + 1] == u'-') {
                    member = member || (p[i] <= t[ti] && t[ti] <= p[i + 2]);
                    i += 3;
                } else {
                    member = member || p[i] == t[ti];
                    ++i;
                }
            }
            // Skips the closing bracket if there is one. An open class simply ends with the
            // pattern, so "[abc" works like "[abc]".
            i += i < p.size();
        }
        // There is no test for "/" here, unlike in the "?" case, so a class may match a slash.
        return member != negated && referenceGlob(p, i, t, ti + 1);
    }
    return c == t[ti] && referenceGlob(p, pi + 1, t, ti + 1);
}

// Gives 0 to maxLength characters. The alphabet must not be empty and has to consist of single
// UTF-16 units, since it is indexed by unit. Plain modulo on mt19937 is used, and the standard
// fixes that generator's output, so a seed yields the same strings on every platform.
QString randomText(std::mt19937& random, const QString& alphabet, int maxLength) {
    QString text;
    for (int length = int(random() % (maxLength + 1)); length > 0; --length)
        text += alphabet[random() % alphabet.size()];
    return text;
}

} // namespace

class TestFilterPatterns : public QObject {
    Q_OBJECT

    /// The key a scan builds: directories carry a trailing "/".
    static bool compiledMatches(const QString& pattern, const QString& testedPath) {
        // The key gets just the parts the pattern asks for, so each row also checks that needs()
        // names enough for matches() to work.
        const CompiledPattern compiled(pattern);
        return compiled.matches(PathKey(testedPath, compiled.needs()));
    }

private slots:
    void compilesToKind_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("directoryOnly");
        QTest::addColumn<PathKey::Needs>("needs");
        // The expected needs are written as raw bits, so a change to the flag values shows up here
        // as well as a change to the chosen kind.
        QTest::newRow("slash alone") << "/" << Kind::anchoredDirectoryPrefix << true << PathKey::Needs(1);
        QTest::newRow("anchored directory") << "/Build/" << Kind::anchoredDirectoryPrefix << true << PathKey::Needs(1);
        // With no second slash, comparing the first component is enough. The next row has an inner
        // slash and needs the whole path.
        QTest::newRow("anchored first component") << "/tmp" << Kind::anchoredFirstComponent << false << PathKey::Needs(4);
        QTest::newRow("anchored path") << "/docs/*.md" << Kind::anchoredPath << false << PathKey::Needs(2);
        QTest::newRow("component name") << "node_modules/" << Kind::componentName << true << PathKey::Needs(16);
        QTest::newRow("path anywhere") << "src/*.c" << Kind::pathAnywhere << false << PathKey::Needs(34);
        // Has no slash, yet it is not a file name pattern, because "**" may span several
        // components.
        QTest::newRow("double star") << "**" << Kind::pathAnywhere << false << PathKey::Needs(34);
        QTest::newRow("dot slash is not special") << "./x" << Kind::pathAnywhere << false << PathKey::Needs(34);
        QTest::newRow("file name") << "*.tmp" << Kind::fileName << false << PathKey::Needs(8);
        QTest::newRow("star slash dropped") << "*/*/x" << Kind::fileName << false << PathKey::Needs(8);
    }
    void compilesToKind() {
        QFETCH(QString, pattern);
        QFETCH(Kind, kind);
        QFETCH(bool, directoryOnly);
        QFETCH(PathKey::Needs, needs);
        const CompiledPattern compiled(pattern);
        QCOMPARE(compiled.kind, kind);
        QCOMPARE(compiled.isDirectoryOnly, directoryOnly);
        QCOMPARE(compiled.needs(), needs);
    }

    void slashAloneHasEmptyPrefix() {
        QCOMPARE(CompiledPattern("/").prefix, QString());
        // The leading slash is dropped and the text lower-cased, but the trailing slash stays. It
        // keeps a file called "build" from starting with the prefix.
        QCOMPARE(CompiledPattern("/Build/").prefix, QString("build/"));
    }

    void matches_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        QTest::newRow("/Build/ dir") << "/Build/" << "build/" << true;
        QTest::newRow("/Build/ below") << "/Build/" << "build/x/y.o" << true;
        QTest::newRow("/Build/ not file") << "/Build/" << "build" << false;
        QTest::newRow("/ prunes every dir") << "/" << "any/" << true;
        QTest::newRow("/tmp top file") << "/tmp" << "tmp" << true;
        // The first component alone decides, so an entry is matched along with everything below
        // it.
        QTest::newRow("/tmp below") << "/tmp" << "tmp/a/b" << true;
        QTest::newRow("/tmp deeper name") << "/tmp" << "a/tmp" << false;
        QTest::newRow("/*.txt top") << "/*.txt" << "a.TXT" << true;
        QTest::newRow("/*.txt below such dir") << "/*.txt" << "d.txt/inner" << true;
        QTest::newRow("/* every top entry") << "/*" << "x" << true;
        QTest::newRow("/docs/*.md direct") << "/docs/*.md" << "docs/readme.md" << true;
        QTest::newRow("/docs/*.md deeper") << "/docs/*.md" << "docs/old/a.md" << false;
        QTest::newRow("/a/b file") << "/a/b" << "a/b" << true;
        // A path pattern has to cover the whole key. The slash that marks a directory is left over
        // here, as is "/c" in the next row.
        QTest::newRow("/a/b not dir") << "/a/b" << "a/b/" << false;
        QTest::newRow("/a/b not inside") << "/a/b" << "a/b/c" << false;
        QTest::newRow("/a/b/ dir") << "/a/b/" << "a/b/" << true;
        QTest::newRow("/a/b/ inside") << "/a/b/" << "a/b/c" << true;
        // The stars may match nothing, so the directory's own key "a/b/" fits. The single star in
        // the next row does the same.
        QTest::newRow("/a/b/** dir itself") << "/a/b/**" << "a/b/" << true;
        QTest::newRow("/a/b/* dir itself") << "/a/b/*" << "a/b/" << true;
        QTest::newRow("/docs/* direct") << "/docs/*" << "docs/a" << true;
        QTest::newRow("/docs/* dir itself") << "/docs/*" << "docs/" << true;
        QTest::newRow("/docs/* not deeper") << "/docs/*" << "docs/x/a" << false;
        QTest::newRow("node_modules/ any depth") << "node_modules/" << "a/node_modules/" << true;
        // Every component is compared, not just the last, so a folder below a matching one is
        // matched as well.
        QTest::newRow("node_modules/ below one") << "node_modules/" << "node_modules/x/" << true;
        // An inner slash together with a trailing one fits nothing, not even this very directory.
        // The anchored "/a/b/" is the form that does.
        QTest::newRow("a/b/ matches nothing") << "a/b/" << "a/b/" << false;
        QTest::newRow("src/*.c top") << "src/*.c" << "src/a.c" << true;
        QTest::newRow("src/*.c nested") << "src/*.c" << "lib/src/a.c" << true;
        // The text is tried from its start and after each slash. "src" inside "xsrc" begins at
        // neither place.
        QTest::newRow("src/*.c not xsrc") << "src/*.c" << "xsrc/a.c" << false;
        QTest::newRow("** everything") << "**" << "a/b/c" << true;
        QTest::newRow("**/b.txt top") << "**/b.txt" << "b.txt" << true;
        QTest::newRow("**/b.txt nested") << "**/b.txt" << "a/b.txt" << true;
        QTest::newRow("**/b.txt ab.txt") << "**/b.txt" << "ab.txt" << true;
        QTest::newRow("*.tmp nested file") << "*.tmp" << "a/b.tmp" << true;
        QTest::newRow("*.tmp directory") << "*.tmp" << "x.tmp/" << true;
        QTest::newRow("Thumbs.db any depth") << "Thumbs.db" << "a/b/thumbs.db" << true;
        QTest::newRow("*/x like x") << "*/x" << "deep/er/x" << true;
        // The dot is an ordinary character. The match starts after the first slash, at "./x".
        QTest::newRow("./x needs a dot component") << "./x" << "a/./x" << true;
        QTest::newRow("./x not plain x") << "./x" << "a/x" << false;
        QTest::newRow("? not slash") << "/a?b" << "a/b" << false;
        QTest::newRow("class may match slash") << "/a[/]b" << "a/b" << true;
        QTest::newRow("[] never") << "[]" << "x" << false;
        QTest::newRow("[!] any one") << "[!]" << "x" << true;
        QTest::newRow("[!] not two") << "[!]" << "xy" << false;
        QTest::newRow("unterminated class") << "[abc" << "b" << true;
        QTest::newRow("*.JPG") << "*.JPG" << "photo.jpg" << true;
        QTest::newRow("[A-C]*") << "[A-C]*" << "b.txt" << true;
        QTest::newRow("[!a-c]* rejects") << "[!a-c]*" << "b.txt" << false;
        QTest::newRow("[^a-c]* accepts") << "[^a-c]*" << "d.txt" << true;
        // The class is open and empty, so no character is a member. With "!" in the next row the
        // same empty class accepts any one character.
        QTest::newRow("open bracket at end") << "a[" << "ab" << false;
        QTest::newRow("negated open at end") << "a[!" << "ab" << true;
        QTest::newRow("backslash literal") << "a\\b" << "a\\b" << true;
        QTest::newRow("last component ignores trailing slash") << "b" << "a/b/" << true;
        // Both spellings of the accented letter must compare equal, so pattern and path have to be
        // brought to one Unicode form.
        QTest::newRow("composed vs decomposed") << QString::fromUtf8("caf\u00e9") << QString::fromUtf8("cafe\u0301") << true;
        // "e" and the combining accent are two code points but count as one character for "?". The
        // surrogate pair and CR LF below are treated the same way.
        QTest::newRow("? takes one grapheme") << "caf?" << QString::fromUtf8("cafe\u0301") << true;
        QTest::newRow("? takes a surrogate pair") << "?.txt" << QString::fromUtf8("\U0001F600.txt") << true;
        QTest::newRow("? takes CR LF") << "a?b" << "a\r\nb" << true;
        // The range bounds are whole code points. Compared by UTF-16 unit, the surrogate halves
        // would be taken for separate members.
        QTest::newRow("range outside the BMP") << "[\U0001F600-\U0001F64F]" << QString::fromUtf8("\U0001F610") << true;
    }
    void matches() {
        QFETCH(QString, pattern);
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QCOMPARE(compiledMatches(pattern, path), expected);
    }

    void pathKeyParts() {
        const PathKey key("A/b/", PathKey::needsChars | PathKey::needsFirstComponent
                                      | PathKey::needsLastComponent | PathKey::needsComponents
                                      | PathKey::needsSuffixStarts);
        QCOMPARE(key.lowerString, QString("a/b/"));
        QCOMPARE(key.chars.text(key.firstComponent.begin, key.firstComponent.end), QString("a"));
        QCOMPARE(key.chars.text(key.lastComponent.begin, key.lastComponent.end), QString("b"));
        // The trailing slash does not add an empty third component.
        QCOMPARE(key.components.size(), size_t(2));
        // A match may start at 0 and after each slash: 2 after "a/", and 4 after "a/b/", which is
        // the end of the text.
        QCOMPARE(key.suffixStarts, (std::vector<qsizetype>{0, 2, 4}));
        // With nothing but slashes there is no last component, and the range must come out empty
        // instead of running past the start.
        const PathKey slashes("//", PathKey::needsLastComponent);
        QCOMPARE(slashes.lastComponent.begin, slashes.lastComponent.end);
    }

    // The path has a folder and a file name, so these parts are empty because they were not asked
    // for, not because there was nothing to put in them.
    void pathKeyFillsOnlyWhatIsNeeded() {
        const PathKey key("a/b.tmp", PathKey::needsLowerString);
        QCOMPARE(key.chars.size(), 0);
        QVERIFY(key.components.empty());
        QVERIFY(key.suffixStarts.empty());
    }

    void globIsNotExponential() {
        // Thirty stars against a long text that fails at its end: plain backtracking would
        // take about C(90, 30) steps.
        const Characters pattern(QString("*a").repeated(30) + "b");
        const Characters text(QString("a").repeated(90));
        QVERIFY(!globMatches(pattern, 0, text, 0));
        // The double star takes a different route, as it may cross slashes, so it needs its own
        // check against repeated work.
        const Characters doubleStars(QString("**a").repeated(30) + "b");
        QVERIFY(!globMatches(doubleStars, 0, text, 0));
        // The same pattern succeeds once the text ends in "b", so the failures above come from the
        // missing letter and not from a limit on stars.
        QVERIFY(globMatches(doubleStars, 0, Characters(QString("a").repeated(90) + "b"), 0));
    }

    void globAgreesWithThePlainMatcher() {
        std::mt19937 random(2024);
        for (int round = 0; round < 40000; ++round) {
            // A small alphabet makes matches likely, and eight characters keep the exponential
            // reference fast. Both alphabets are lower-case ASCII, so the reference gives the
            // right answer without folding case or composing characters.
            const QString pattern = randomText(random, "ab/*?[]!-", 8);
            const QString text = randomText(random, "ab/-", 8);
            const bool expected = referenceGlob(pattern, 0, text, 0);
            if (globMatches(Characters(pattern), 0, Characters(text), 0) != expected)
                QFAIL(qPrintable(QString("'%1' against '%2' should give %3").arg(pattern, text).arg(expected)));
            // Patterns matched anywhere try the text from every start after a "/".
            const CompiledPattern compiled(pattern);
            if (compiled.kind != Kind::pathAnywhere)
                continue;
            QString stripped = pattern;
            while (stripped.startsWith("*/"))
                stripped.remove(0, 2);
            bool anywhere = referenceGlob(stripped, 0, text, 0);
            // When the slash is the last character, the try starts at the end of the text with
            // nothing left, like the final entry in PathKey::suffixStarts.
            for (qsizetype i = 0; i < text.size() && !anywhere; ++i)
                anywhere = text[i] == u'/' && referenceGlob(stripped, 0, text, i + 1);
            if (compiled.matches(PathKey(text, compiled.needs())) != anywhere)
                QFAIL(qPrintable(QString("'%1' anywhere in '%2' should give %3").arg(pattern, text).arg(anywhere)));
        }
    }

    // The literal test run before any key is built may let a path through that then fails,
    // never the reverse: case, composition and characters that lower-case to ASCII included.
    void literalTestNeverRefusesAMatch() {
        std::mt19937 random(99);
        // U+212A, the Kelvin sign, lower-cases to a plain "k", and U+0301 joins a preceding "e"
        // into "é". A literal test on the raw path could refuse such pairs although the full match
        // accepts them.
        const QString patternAlphabet = QStringLiteral("aAbé/*?[].") + QChar(0x212A) + QChar(0x301);
        const QString pathAlphabet = QStringLiteral("aAbBeé/.kK") + QChar(0x212A) + QChar(0x301) + QChar(0x130);
        // Counts refusals, because a mayMatch() that said yes to everything would pass the check
        // inside the loop.
        qsizetype refused = 0;
        for (int round = 0; round < 60000; ++round) {
            const QString pattern = randomText(random, patternAlphabet, 7);
            const QString path = randomText(random, pathAlphabet, 9);
            if (pattern.isEmpty())
                continue;
            const CompiledPattern compiled(pattern);
            const bool mayMatch = compiled.mayMatch(path);
            refused += !mayMatch;
            if (!mayMatch && compiled.matches(PathKey(path, compiled.needs())))
                QFAIL(qPrintable(QString("'%1' matches '%2' but its literal test refused it").arg(pattern, path)));
        }
        QVERIFY(refused > 10000); // the test does cut work
    }

    void literalParts_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("extension") << "*.TMP" << "" << ".tmp";
        // Goes into the suffix and not the prefix: the file may lie in any folder, so a matching
        // path ends with the name but need not start with it.
        QTest::newRow("whole name") << ".DS_Store" << "" << ".ds_store";
        QTest::newRow("anywhere") << "**/cache/*.bin" << "" << ".bin";
        QTest::newRow("anchored path") << "/src/*/gen.c" << "src/" << "/gen.c";
        QTest::newRow("class closes") << "*[ab]x" << "" << "x";
        // The open class runs to the end of the pattern, so "x" is a member of it and not a
        // literal the path must end with.
        QTest::newRow("class left open") << "*[abx" << "" << "";
        // The literal part stops at the accented letter, which a path may spell in composed or
        // decomposed form. The ASCII text after it is still usable.
        QTest::newRow("not ASCII ends it") << "*é.txt" << "" << ".txt";
        // Any component may match, so a path need neither start nor end with the name, and both
        // parts stay empty.
        QTest::newRow("directory name") << "node_modules/" << "" << "";
        QTest::newRow("anchored directory") << "/Build/" << "build/" << "";
    }
    void literalParts() {
        QFETCH(QString, pattern);
        const CompiledPattern compiled(pattern);
        // QTEST compares with the data column of the given name, so the expected values need no
        // QFETCH.
        QTEST(compiled.requiredPrefix, "prefix");
        QTEST(compiled.requiredSuffix, "suffix");
    }

    void globFromStartPositions() {
        // Starting at 1 skips the "a", and the star then matches nothing. The next line does the
        // same for the pattern's start index.
        QVERIFY(globMatches(Characters("b*"), 0, Characters("ab"), 1));
        QVERIFY(globMatches(Characters("xb"), 1, Characters("b"), 0));
    }

    void patternMatchesOnStrings_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        QTest::newRow("/Docs/ prefix") << "/Docs/" << "docs/a.txt" << true;
        QTest::newRow("*.TXT nested") << "*.TXT" << "a/b.txt" << true;
        // The path carries no trailing slash and still matches, so this call on plain strings does
        // not demand the directory mark for a component name.
        QTest::newRow("build/ marks a file") << "build/" << "x/build" << true;
        QTest::newRow("/a anchored") << "/a" << "b/a" << false;
        QTest::newRow("anywhere after slash") << "x/*.c" << "p/x/y.c" << true;
    }
    void patternMatchesOnStrings() {
        QFETCH(QString, pattern);
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QCOMPARE(patternMatches(pattern, path), expected);
    }

    void suggestions_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<QStringList>("expected");
        // The order counts, as the lists are compared element by element: the file itself, its
        // folder's direct content, everything below that folder, the bare name, the extension, the
        // parent folder, and the extension within that folder.
        QTest::newRow("nested file") << "photos/2024/img.jpg" << false
            << QStringList{"/photos/2024/img.jpg", "/photos/2024/*", "/photos/2024/**", "img.jpg",
                           "*.jpg", "2024/", "**/2024/*.jpg"};
        // Without a parent the folder patterns drop out, and so does the bare name.
        QTest::newRow("top-level file") << "notes.txt" << false << QStringList{"/notes.txt", "*.txt"};
        // Both patterns built from an extension are missing here.
        QTest::newRow("no extension") << "a/Makefile" << false
            << QStringList{"/a/Makefile", "/a/*", "/a/**", "Makefile", "a/"};
        QTest::newRow("letter case kept") << "A/B.TXT" << false
            << QStringList{"/A/B.TXT", "/A/*", "/A/**", "B.TXT", "*.TXT", "A/", "**/A/*.TXT"};
        // A directory is suggested through its content, first at every depth and then directly
        // inside, followed by its name at any depth.
        QTest::newRow("directory") << "src/lib" << true << QStringList{"/src/lib/**", "/src/lib/*", "lib/"};
        // The root has no name or path to build a pattern from, so the list is empty.
        QTest::newRow("root directory") << "" << true << QStringList{};
    }
    void suggestions() {
        QFETCH(QString, path);
        QFETCH(bool, isDirectory);
        QFETCH(QStringList, expected);
        QCOMPARE(isDirectory ? suggestedDirectoryPatterns(path) : suggestedPatterns(path), expected);
    }
};

QTEST_GUILESS_MAIN(TestFilterPatterns)
#include "TestFilterPatterns.moc"

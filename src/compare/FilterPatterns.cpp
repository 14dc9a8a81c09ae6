// The pattern language: characters, the glob matcher, path keys and compiled patterns.
#include "compare/FilterEngine.h"
#include "compare/RelativePath.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>

#include <algorithm>

namespace ordel::FilterEngine {

namespace {

// Composing comes last because lower-casing can itself produce a combining mark, as it does for
// "İ". Patterns and paths both pass through here, so matching ignores letter case and composed
// versus decomposed spelling.
QString lowered(const QString& text) {
    return text.toLower().normalized(QString::NormalizationForm_C);
}

/// Below U+0300 (where combining marks begin) every UTF-16 unit is one user-perceived
/// character, except CR LF, which is one.
bool unitsAreCharacters(const QString& text) {
    const auto* units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (units[i] >= 0x300)
            return false;
        if (units[i] == u'\r' && i + 1 < text.size() && units[i + 1] == u'\n')
            return false;
    }
    return true;
}

} // namespace

Characters::Characters(const QString& text) : Characters(fromLowered(lowered(text))) {}

// Expects text that has already been through lowered(); PathKey calls it directly to avoid doing
// that work twice. Empty bounds_ means one unit per character. Otherwise bounds_ holds n + 1 unit
// offsets for n characters: "x" with a combining acute, then "y", gives 0, 2, 3.
Characters Characters::fromLowered(QString lowered) {
    Characters characters;
    characters.text_ = std::move(lowered);
    if (unitsAreCharacters(characters.text_))
        return characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, characters.text_);
    characters.bounds_.push_back(0);
    while (finder.toNextBoundary() != -1)
        characters.bounds_.push_back(finder.position());
    return characters;
}

// `index` counts characters and must be below their number, since a filled bounds_ is also read at
// index + 1. The view points into text_ and must not outlive it.
QStringView Characters::at(qsizetype index) const {
    if (bounds_.empty())
        return QStringView(text_).mid(index, 1);
    return QStringView(text_).mid(bounds_[index], bounds_[index + 1] - bounds_[index]);
}

QString Characters::text(qsizetype begin, qsizetype end) const {
    if (bounds_.empty())
        return text_.mid(begin, end - begin);
    return text_.mid(bounds_[begin], bounds_[end] - bounds_[begin]);
}

namespace {

/// One glob match of a pattern against text[textBegin, textEnd), memoised at every "*" on
/// (pattern position, text position), so backtracking over many stars stays polynomial.
class GlobMatcher {
public:
    GlobMatcher(const Characters& pattern, const Characters& text, qsizetype textBegin,
                qsizetype textEnd)
        : pattern_(pattern), text_(text), textBegin_(textBegin), textEnd_(textEnd) {}

    // Walks pattern and text in step until a "*", which hands all that remains to memoisedStar().
    // Success needs both sides used up together: "ab" on "abc" leaves the loop with one character
    // over and fails.
    bool matches(qsizetype p, qsizetype t) {
        while (p < pattern_.size()) {
            if (pattern_.is(p, u'*'))
                return memoisedStar(p, t);
            // Stands after the star test because a star can match nothing at the end of the text,
            // while the other forms each need a character.
            if (t >= textEnd_)
                return false;
            if (pattern_.is(p, u'?')) {
                if (text_.isSlash(t))
                    return false;
                ++p;
            } else if (pattern_.is(p, u'[')) {
                if (!classMatches(p, text_.at(t)))
                    return false;
            } else {
                if (!pattern_.sameAs(p, text_, t))
                    return false;
                ++p;
            }
            ++t;
        }
        return t == textEnd_;
    }

private:
    enum Memo : std::uint8_t { unknown, failed, succeeded };

    /// One memo row per "*" that starts a run, one column per text position.
    bool memoisedStar(qsizetype p, qsizetype t) {
        // One column more than there are characters, since a star can be reached at textEnd_
        // itself. "a*b*" over five characters takes 2 rows of 6 columns; its second star at offset
        // 2 uses slot 1 * 6 + 2 = 8.
        const qsizetype columns = textEnd_ - textBegin_ + 1;
        if (starRows_.isEmpty()) {
            starRows_.resize(pattern_.size(), -1);
            qsizetype rows = 0;
            // Rows follow the way star() consumes a run, two stars at a time: in "***" the first
            // gets row 0, the second none and the third row 1.
            for (qsizetype i = 0; i < pattern_.size(); ++i)
                if (pattern_.is(i, u'*') && (i == 0 || !pattern_.is(i - 1, u'*') || starRows_[i - 1] < 0))
                    starRows_[i] = rows++;
            memo_.resize(rows * columns, unknown);
        }
        if (starRows_[p] < 0)
            return star(p, t);
        // The reference survives the recursion in star() because memo_ is sized once, before a
        // slot is taken. The slot cannot be entered again meanwhile, as star() goes on at a later
        // pattern position.
        std::uint8_t& slot = memo_[starRows_[p] * columns + (t - textBegin_)];
        if (slot == unknown)
            slot = star(p, t) ? succeeded : failed;
        return slot == succeeded;
    }

    // Tries each length for the star, shortest first, and lets matches() settle the rest. A single
    // "*" may not take in a slash, "**" may: "*.txt" on "a/b.txt" gives up at end = 2, where the
    // character just taken in is "/".
    bool star(qsizetype p, qsizetype t) {
        const bool anyRun = p + 1 < pattern_.size() && pattern_.is(p + 1, u'*');
        qsizetype rest = anyRun ? p + 2 : p + 1;
        if (anyRun && rest < pattern_.size() && pattern_.isSlash(rest))
            ++rest;
        for (qsizetype end = t; end <= textEnd_; ++end) {
            if (!anyRun && end > t && text_.isSlash(end - 1))
                return false;
            if (couldStartAt(rest, end) && matches(rest, end))
                return true;
        }
        return false;
    }

    /// A cheap first test of the pattern's rest at a text position: a plain character must
    /// meet its equal, the end of the pattern the end of the text.
    bool couldStartAt(qsizetype p, qsizetype t) const {
        if (p == pattern_.size())
            return t == textEnd_;
        if (pattern_.is(p, u'*') || pattern_.is(p, u'?') || pattern_.is(p, u'['))
            return true;
        return t < textEnd_ && pattern_.sameAs(p, text_, t);
    }

    /// Matches the class opening at `p` against `c` and moves `p` past the class.
    bool classMatches(qsizetype& p, QStringView c) const {
        // The scan goes on after a member is found, because `p` has to land behind the closing
        // bracket. For "[!a-c]" against "b" the range makes `member` true, the negation turns that
        // into a mismatch, and `p` moves from 0 to 6.
        qsizetype i = p + 1;
        const qsizetype size = pattern_.size();
        bool negated = false;
        if (i < size && (pattern_.is(i, u'!') || pattern_.is(i, u'^'))) {
            negated = true;
            ++i;
        }
        bool member = false;
        // A class closed at once is empty: "[]" matches no character, "[!]" matches any one.
        if (i < size && pattern_.is(i, u']')) {
            p = i + 1;
            return negated;
        }
        while (i < size && !pattern_.is(i, u']')) {
            if (i + 2 < size && pattern_.is(i + 1, u'-')) {
                member = member || (compareCodePoints(pattern_.at(i), c) <= 0
                                    && compareCodePoints(c, pattern_.at(i + 2)) <= 0);
                i += 3;
            } else {
                member = member || pattern_.at(i) == c;
                ++i;
            }
        }
        // Without a closing bracket the class runs to the end of the pattern; literalEnd() relies
        // on this.
        p = i < size ? i + 1 : i;
        return member != negated;
    }

    const Characters& pattern_;
    const Characters& text_;
    const qsizetype textBegin_;
    const qsizetype textEnd_;
    QVarLengthArray<qsizetype, 32> starRows_;
    QVarLengthArray<std::uint8_t, 256> memo_;
};

// Matches a component as if it were a whole text. The matcher is made anew for each range because
// its memo belongs to one pattern, text and range.
bool globMatchesRange(const Characters& pattern, const Characters& text, CharRange range) {
    return GlobMatcher(pattern, text, range.begin, range.end).matches(0, range.begin);
}

} // namespace

bool globMatches(const Characters& pattern, qsizetype patternStart, const Characters& text,
                 qsizetype textStart) {
    return GlobMatcher(pattern, text, textStart, text.size()).matches(patternStart, textStart);
}

// lowerString is filled for every key, the lists just as `needs` asks. Ranges count characters,
// not UTF-16 units. For "src/build/" the components are {0, 3} and {4, 9}, suffixStarts holds 0, 4
// and 10, and the last component is {4, 9}.
PathKey::PathKey(const QString& path, Needs needs) : lowerString(lowered(path)) {
    constexpr Needs anyCharacters =
        needsChars | needsFirstComponent | needsLastComponent | needsComponents | needsSuffixStarts;
    if (!(needs & anyCharacters))
        return;
    chars = Characters::fromLowered(lowerString);
    const qsizetype size = chars.size();
    qsizetype firstSlash = -1, pieceStart = 0;
    if (needs & needsSuffixStarts)
        suffixStarts.push_back(0);
    for (qsizetype i = 0; i < size; ++i) {
        if (!chars.isSlash(i))
            continue;
        if (firstSlash < 0)
            firstSlash = i;
        if (i > pieceStart && (needs & needsComponents))
            components.push_back({pieceStart, i});
        if (needs & needsSuffixStarts)
            suffixStarts.push_back(i + 1);
        pieceStart = i + 1;
    }
    if (size > pieceStart && (needs & needsComponents))
        components.push_back({pieceStart, size});
    firstComponent = {0, firstSlash < 0 ? size : firstSlash};
    // Trailing slashes are passed over first, so a directory given as "src/build/" still has
    // "build" as its last component and file name patterns can match it.
    qsizetype lastEnd = size;
    while (lastEnd > 0 && chars.isSlash(lastEnd - 1))
        --lastEnd;
    qsizetype lastBegin = lastEnd;
    while (lastBegin > 0 && !chars.isSlash(lastBegin - 1))
        --lastBegin;
    lastComponent = {lastBegin, lastEnd};
}

namespace {

// "]" counts although matches() reads a stray one as a plain character: scanning backwards,
// literalEnd() meets the end of a class first.
bool isWildcard(const Characters& pattern, qsizetype index) {
    return pattern.is(index, u'*') || pattern.is(index, u'?') || pattern.is(index, u'[') || pattern.is(index, u']');
}

/// The plain ASCII characters a glob starts with.
QString literalStart(const Characters& pattern) {
    qsizetype end = 0;
    while (end < pattern.size() && !isWildcard(pattern, end) && isAscii(pattern.at(end)))
        ++end;
    return pattern.text(0, end);
}

/// The plain ASCII characters a glob ends with; none after a class left open, which takes
/// in the rest of the pattern.
QString literalEnd(const Characters& pattern) {
    const QString text = pattern.text();
    // For "*.[ch" the backward scan would take "ch" for a plain ending and turn down "a.c", which
    // the matcher accepts.
    if (text.lastIndexOf(u'[') > text.lastIndexOf(u']'))
        return {};
    qsizetype begin = pattern.size();
    while (begin > 0 && !isWildcard(pattern, begin - 1) && isAscii(pattern.at(begin - 1)))
        --begin;
    return pattern.text(begin, pattern.size());
}

QString asciiStart(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && text.at(end).unicode() < 0x80)
        ++end;
    return text.left(end);
}

char16_t asciiLower(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + 32 : unit; }

/// Whether `text` could begin with the lower-case ASCII `literal` once lower-cased and composed.
/// Units stay where they are only up to the first one that is not ASCII: from there on
/// nothing is decided.
bool mayStartWith(QStringView text, QStringView literal) {
    if (text.size() < literal.size())
        return false;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        // A unit that is not ASCII can still become ASCII, as the Kelvin sign turns into "k" when
        // lower-cased, so it cannot count as a mismatch.
        if (text[i].unicode() >= 0x80)
            return true;
        if (asciiLower(text[i].unicode()) != literal[i].unicode())
            return false;
    }
    return true;
}

/// The same from the end of `text`.
bool mayEndWith(QStringView text, QStringView literal) {
    if (text.size() < literal.size())
        return false;
    // Lines up the two ends: for "a/Main.TXT" and ".txt" the offset is 10 - 4 = 6.
    const qsizetype offset = text.size() - literal.size();
    for (qsizetype i = literal.size() - 1; i >= 0; --i) {
        if (text[offset + i].unicode() >= 0x80)
            return true;
        if (asciiLower(text[offset + i].unicode()) != literal[i].unicode())
            return false;
    }
    return true;
}

} // namespace

CompiledPattern::CompiledPattern(const QString& pattern) : isDirectoryOnly(pattern.endsWith(u'/')) {
    QString text = pattern;
    while (text.startsWith(u"*/"))
        text.remove(0, 2);
    // Has to be tested first, since each of the next two branches would also take such a pattern.
    // The prefix is compared as plain text, and its closing slash keeps "/build/" from matching
    // "builder/x".
    if (text.startsWith(u'/') && text.endsWith(u'/')) {
        kind = Kind::anchoredDirectoryPrefix;
        prefix = lowered(text.mid(1));
    } else if (text.startsWith(u'/')) {
        const QString rest = text.mid(1);
        kind = rest.contains(u'/') ? Kind::anchoredPath : Kind::anchoredFirstComponent;
        characters = Characters(rest);
    } else if (text.endsWith(u'/')) {
        kind = Kind::componentName;
        characters = Characters(text.chopped(1));
    } else {
        kind = text.contains(u'/') || text.contains(u"**") ? Kind::pathAnywhere : Kind::fileName;
        characters = Characters(text);
    }
    switch (kind) {
    case Kind::anchoredDirectoryPrefix:
        requiredPrefix = asciiStart(prefix);
        break;
    case Kind::anchoredPath:
        requiredPrefix = literalStart(characters);
        requiredSuffix = literalEnd(characters);
        break;
    // No suffix is required here, because more path may follow the first component, as in
    // "build/a.o".
    case Kind::anchoredFirstComponent:
        requiredPrefix = literalStart(characters);
        break;
    case Kind::pathAnywhere:
    case Kind::fileName:
        requiredSuffix = literalEnd(characters);
        break;
    // The name may stand anywhere in the path, so both literals stay empty and mayMatch() lets
    // each path through.
    case Kind::componentName:
        break;
    }
}

// Works on the path as given, neither lower-cased nor composed, so it can run before a PathKey
// exists. Trailing slashes are cut for file names to agree with how PathKey finds the last
// component.
bool CompiledPattern::mayMatch(QStringView path) const {
    if (kind == Kind::fileName)
        while (path.endsWith(u'/'))
            path.chop(1);
    return mayStartWith(path, requiredPrefix) && mayEndWith(path, requiredSuffix);
}

// Has to name each part of the key that matches() reads for the kind, so the two must change
// together. A part not asked for may be left at its default, and the match then goes wrong without
// notice.
PathKey::Needs CompiledPattern::needs() const {
    switch (kind) {
    case Kind::anchoredDirectoryPrefix: return PathKey::needsLowerString;
    case Kind::anchoredFirstComponent: return PathKey::needsFirstComponent;
    case Kind::anchoredPath: return PathKey::needsChars;
    case Kind::componentName: return PathKey::needsComponents;
    case Kind::pathAnywhere: return PathKey::needsChars | PathKey::needsSuffixStarts;
    case Kind::fileName: return PathKey::needsLastComponent;
    }
    return PathKey::needsLowerString;
}

// The key must be built with at least the bits from needs(). Extra bits do no harm, which lets one
// key serve many patterns.
bool CompiledPattern::matches(const PathKey& key) const {
    switch (kind) {
    case Kind::anchoredDirectoryPrefix:
        return key.lowerString.startsWith(prefix);
    case Kind::anchoredFirstComponent:
        return globMatchesRange(characters, key.chars, key.firstComponent);
    case Kind::anchoredPath:
        return globMatches(characters, 0, key.chars, 0);
    case Kind::componentName:
        for (const CharRange& component : key.components)
            if (globMatchesRange(characters, key.chars, component))
                return true;
        return false;
    case Kind::pathAnywhere:
        // A leading "**" already reaches every later start.
        if (characters.size() >= 2 && characters.is(0, u'*') && characters.is(1, u'*'))
            return globMatches(characters, 0, key.chars, 0);
        for (qsizetype start : key.suffixStarts)
            if (globMatches(characters, 0, key.chars, start))
                return true;
        return false;
    case Kind::fileName:
        return globMatchesRange(characters, key.chars, key.lastComponent);
    }
    return false;
}

bool patternMatches(const QString& pattern, const QString& path) {
    const CompiledPattern compiled(pattern);
    return compiled.matches(PathKey(path, compiled.needs()));
}

namespace {

/// The extension of a name: after its last ".", none for a name that begins with its only ".".
QString pathExtension(const QString& name) {
    // ".profile" has its dot at 0 and yields none, "a.tar.gz" yields "gz", and a name ending in
    // "." yields an empty extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

} // namespace

QStringList suggestedPatterns(const QString& relativePath) {
    const QString name = lastPathComponent(relativePath);
    const QString folder = parentPath(relativePath);
    const QString folderName = lastPathComponent(folder);
    const QString extension = pathExtension(name);
    QStringList patterns{QChar(u'/') + relativePath};
    if (!folder.isEmpty())
        patterns << QChar(u'/') + folder + QStringLiteral("/*") << QChar(u'/') + folder + QStringLiteral("/**") << name;
    if (!extension.isEmpty())
        patterns << QStringLiteral("*.") + extension;
    if (!folder.isEmpty())
        patterns << folderName + u'/';
    if (!folder.isEmpty() && !extension.isEmpty())
        patterns << QStringLiteral("**/") + folderName + QStringLiteral("/*.") + extension;
    return patterns;
}

QStringList suggestedDirectoryPatterns(const QString& relativePath) {
    if (relativePath.isEmpty())
        return {};
    return {QChar(u'/') + relativePath + QStringLiteral("/**"), QChar(u'/') + relativePath + QStringLiteral("/*"),
            lastPathComponent(relativePath) + u'/'};
}

} // namespace ordel::FilterEngine

/*
 * Converts pattern lists to and from text with one entry per line, and sorts them. sortedPatterns
 * drops blank entries, then compares by patternRank and, within a rank, by naturalCompare on the
 * patternSortKey of each entry. Ranks and keys are computed only for comparison, so the kept
 * entries come back with their original spelling and blanks.
 */
#include "kit/PatternText.h"

#include <algorithm>

namespace ordel {

namespace {

// Strips spaces and tabs alone; other white space, such as a no-break space, counts as content.
QString trimmedBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

/// The order file managers use for names: letter case ignored, runs of digits by their value.
int naturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a.at(endA).isDigit())
                ++endA;
            while (endB < b.size() && b.at(endB).isDigit())
                ++endB;
            // Compare by value: drop leading zeros, then the longer run is larger.
            QStringView runA = QStringView(a).sliced(i, endA - i);
            QStringView runB = QStringView(b).sliced(j, endB - j);
            // One digit is always left, so "000" is compared as "0".
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.sliced(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.sliced(1);
            // Without leading zeros, more digits mean a larger number: "file10" sorts after
            // "file9" because its run has two digits against one. No conversion to an integer
            // takes place, so long runs cannot overflow.
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
            if (const int order = runA.compare(runB); order != 0)
                return order;
            // Equal values continue after both runs, which may differ in length: "a01" and "a1"
            // compare as equal.
            i = endA;
            j = endB;
            continue;
        }
        const QChar left = a.at(i).toCaseFolded();
        const QChar right = b.at(j).toCaseFolded();
        if (left != right)
            return left < right ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is a prefix of the other here, and the shorter one sorts first.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

QString textFromPatterns(const QStringList& patterns) { return patterns.join(u'\n'); }

QStringList patternsFromText(const QString& text) {
    QStringList pieces = text.split(u'\n');
    for (QString& piece : pieces)
        if (piece.endsWith(u'\r'))
            piece.chop(1);
    return pieces;
}

QString plainTextFromDocument(const QString& rawText) {
    QString text = rawText;
    text.replace(QChar(0x2029), u'\n');
    text.replace(QChar(0x2028), u'\n');
    return text;
}

int patternRank(const QString& pattern) {
    const QString trimmed = trimmedBlanks(pattern);
    // Empty parts are skipped, so "/" gives 2, "/a/" gives 3 and "/a/b" gives 4.
    if (trimmed.startsWith(u'/'))
        return 2 + int(trimmed.split(u'/', Qt::SkipEmptyParts).size());
    if (trimmed.contains(u'/'))
        return 2;
    const bool wildcard = trimmed.contains(u'*') || trimmed.contains(u'?') || trimmed.contains(u'[');
    return wildcard ? 0 : 1;
}

QString patternSortKey(const QString& pattern) {
    qsizetype start = 0;
    while (start < pattern.size() && (pattern.at(start) == u'/' || pattern.at(start) == u'*'))
        ++start;
    return start < pattern.size() ? pattern.mid(start).toLower() : pattern;
}

QStringList sortedPatterns(const QStringList& patterns) {
    QStringList kept;
    for (const QString& pattern : patterns)
        if (!trimmedBlanks(pattern).isEmpty())
            kept.append(pattern);
    // Stability keeps entries with equal rank and key, such as "/Build" and "/build", in their
    // given order.
    std::stable_sort(kept.begin(), kept.end(), [&](const QString& a, const QString& b) {
        const int rankA = patternRank(a);
        const int rankB = patternRank(b);
        if (rankA != rankB)
            return rankA < rankB;
        return naturalCompare(patternSortKey(a), patternSortKey(b)) < 0;
    });
    return kept;
}

} // namespace ordel

#pragma once

#include "compare/FileEntry.h"
#include "model/SyncJob.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace ordel::FilterEngine {

// Pattern language of include and exclude filters. Paths are relative paths; a directory is
// always tested with a "/" appended ('a/b' as 'a/b/'). Matching ignores letter case on both
// sides and works on user-perceived characters (extended grapheme clusters) of NFC text.

/// A text lower-cased (locale-independent), in NFC, split into user-perceived characters.
class Characters {
public:
    Characters() = default;
    explicit Characters(const QString& text);
    /// From a text already lower-cased and in NFC.
    static Characters fromLowered(QString lowered);

    qsizetype size() const { return bounds_.empty() ? text_.size() : qsizetype(bounds_.size()) - 1; }
    bool isEmpty() const { return size() == 0; }
    /// The character at `index`, as NFC text.
    QStringView at(qsizetype index) const;
    /// Whether the character at `index` is the single unit `unit`.
    bool is(qsizetype index, char16_t unit) const {
        if (bounds_.empty())
            return text_.at(index).unicode() == unit;
        const QStringView character = at(index);
        return character.size() == 1 && character.front().unicode() == unit;
    }
    bool isSlash(qsizetype index) const { return is(index, u'/'); }
    /// Whether the character at `index` equals the character at `otherIndex` of `other`.
    bool sameAs(qsizetype index, const Characters& other, qsizetype otherIndex) const {
        if (bounds_.empty() && other.bounds_.empty())
            return text_.at(index) == other.text_.at(otherIndex);
        return at(index) == other.at(otherIndex);
    }
    /// The characters [begin, end) as text.
    QString text(qsizetype begin, qsizetype end) const;
    QString text() const { return text_; }

private:
    QString text_;
    /// Start of every character, then the end; empty when every UTF-16 unit is one character.
    std::vector<qsizetype> bounds_;
};

/// Whether `pattern` from `patternStart` matches `text` from `textStart` to its end.
/// "*" skips a run without "/", "**" any run (a following "/" is consumed with it),
/// "?" one character other than "/", "[...]" / "[!...]" / "[^...]" a class; no escapes.
/// Memoised on (pattern position, text position): never exponential.
bool globMatches(const Characters& pattern, qsizetype patternStart, const Characters& text,
                 qsizetype textStart);

/// A half-open range of character positions of one PathKey.
struct CharRange {
    qsizetype begin = 0;
    qsizetype end = 0;
    bool operator==(const CharRange&) const = default;
};

/// The match key of one path, holding only the parts the patterns at hand need.
struct PathKey {
    /// Parts a pattern set needs, as an option set.
    using Needs = qint64;
    static constexpr Needs needsLowerString = 1;
    static constexpr Needs needsChars = 2;
    static constexpr Needs needsFirstComponent = 4;
    static constexpr Needs needsLastComponent = 8;
    static constexpr Needs needsComponents = 16;
    static constexpr Needs needsSuffixStarts = 32;

    PathKey(const QString& path, Needs needs);

    /// The path lower-cased (always filled).
    QString lowerString;
    /// The lower-cased path as characters; the ranges below index into it.
    Characters chars;
    /// Characters before the first "/" (all when there is none).
    CharRange firstComponent;
    /// The last non-empty component (trailing "/" ignored).
    CharRange lastComponent;
    /// The non-empty pieces between "/".
    std::vector<CharRange> components;
    /// 0, then the position after every "/".
    std::vector<qsizetype> suffixStarts;
};

/// One pattern, analysed once.
struct CompiledPattern {
    enum class Kind : std::uint8_t {
        anchoredDirectoryPrefix, ///< "/x/": the lower-cased path begins with `prefix`
        anchoredFirstComponent,  ///< "/x": glob against the first component
        anchoredPath,            ///< "/x/y": glob against the whole path
        componentName,           ///< "x/": glob against every component
        pathAnywhere,            ///< "x/y" or with "**": glob from the start and after every "/"
        fileName,                ///< "x": glob against the last component
    };

    explicit CompiledPattern(const QString& pattern);

    Kind kind = Kind::fileName;
    /// The pattern as written ends in "/".
    bool isDirectoryOnly = false;
    /// Payload of `anchoredDirectoryPrefix` (lower-cased, ends in "/").
    QString prefix;
    /// Payload of the other kinds.
    Characters characters;

    /// Lower-case ASCII text every match begins (ends) with where the kind ties the match to
    /// the start (end) of the path; empty when none is known.
    QString requiredPrefix;
    QString requiredSuffix;

    /// The key parts this pattern's kind reads.
    PathKey::Needs needs() const;
    bool matches(const PathKey& key) const;
    /// A test on the path as listed, before any key is built: false only where `matches`
    /// is surely false. Most paths of a tree fail it against most patterns.
    bool mayMatch(QStringView path) const;
};

/// Verdict on one directory during a walk.
enum class DirectoryDecision : std::uint8_t {
    keep = 0,          ///< includes exist and it is not inside one, but one may match below it
    insideInclude = 1, ///< inside an included directory, or there are no includes
    pruned = 2,        ///< dropped with its whole subtree
};
using DirectoryDecisionCache = QHash<QString, DirectoryDecision>;

/// The compiled include and exclude filter of one pair, consulted by every backend while it
/// walks a tree. Immutable, so any number of scanning threads may share one.
///
/// Walk order every consumer follows:
/// 1. a directory whose `directoryDecision` is `pruned` is neither listed nor entered;
/// 2. every other entry is checked with `keepsEntry` (a link recorded as a link only meets
///    the file excludes, other entries also the includes);
/// 3. after the whole listing, `pruneDirectories` drops directories that kept nothing.
class ScanFilter {
public:
    /// A filter that keeps everything.
    ScanFilter() = default;
    /// Empty pattern strings are ignored.
    ScanFilter(const QStringList& excludes, const QStringList& includes);

    const QStringList& excludes() const { return excludes_; }
    const QStringList& includes() const { return includes_; }
    bool hasExcludes() const { return !excludes_.isEmpty(); }
    bool hasIncludes() const { return !includes_.isEmpty(); }

    /// Whether a non-directory-only exclude matches the path.
    bool isFileExcluded(const QString& path) const;
    /// Whether any exclude matches the directory (path without trailing "/").
    bool isDirectoryExcluded(const QString& path) const;
    bool directoryMatchesInclude(const QString& path) const;
    /// Whether an include may still match below the directory.
    bool mayContainIncludes(const QString& path, bool insideInclude) const;
    /// Whether a non-directory entry falls outside the includes; `insideInclude` tells that
    /// its parent directory lies inside one.
    bool isOutsideIncludes(const QString& path, bool insideInclude) const;
    /// Memoised per directory in the caller's cache (one cache per walk).
    DirectoryDecision directoryDecision(const QString& path, DirectoryDecisionCache& cache) const;
    bool isInsideIncludedDirectory(const QString& path, QHash<QString, bool>& cache) const;
    /// Whether a non-directory entry stays (walk steps 2 to 4); `isRecordedLink` is set for a
    /// link recorded as a link.
    bool keepsEntry(const QString& path, bool isRecordedLink, DirectoryDecisionCache& cache) const;
    /// With includes: the entries without directories that hold nothing kept, order kept.
    FileListing pruneDirectories(const FileListing& entries) const;

private:
    struct IncludeComponent {
        Characters chars;
        bool isDoubleStar = false;
    };
    static bool anyMatches(const std::vector<CompiledPattern>& patterns, PathKey::Needs needs,
                           const QString& path);
    DirectoryDecision decideDirectory(const QString& path, DirectoryDecisionCache& cache) const;

    QStringList excludes_;
    QStringList includes_;
    std::vector<CompiledPattern> compiledExcludes_;
    std::vector<CompiledPattern> compiledFileExcludes_;
    std::vector<CompiledPattern> compiledIncludes_;
    PathKey::Needs excludeNeeds_ = 0;
    PathKey::Needs fileExcludeNeeds_ = 0;
    PathKey::Needs includeNeeds_ = 0;
    std::vector<std::vector<IncludeComponent>> anchoredIncludeComponents_;
    bool hasUnanchoredInclude_ = false;
};

/// One pattern applied once to one path, without compiling; a pattern ending in "/" is
/// tested against files too. Directories are passed with a "/" appended.
bool patternMatches(const QString& pattern, const QString& path);

/// The filters that apply to a pair: the pair's includes replace the job's when it has any;
/// excludes and newest-only patterns of the pair add to the job's. Empty patterns are dropped.
FilterSet effectiveFilters(const std::optional<FilterSet>& pairFilters, const FilterSet& jobFilters);

/// The source listing without the older members of dated file series, and the map from each
/// older member (on either side) to the path of the series' newest file on the source side.
struct NewestOnlyReduction {
    FileListing source;
    PathMap<QString> supersededBy;
};
NewestOnlyReduction applyNewestOnly(const FileListing& source, const FileListing& target,
                                    const QStringList& newestOnlyPatterns);

/// The date stamp searched in names of dated series (first match, Unicode digits).
const QRegularExpression& dateStampExpression();

/// The tree re-judged against changed filters without scanning again: entries the filters
/// drop become temporarily excluded, entries that pass lose an exclusion the filters made.
/// What the user left out by hand stays out, and no action is changed.
ComparisonTree refilterTree(const ComparisonTree& tree, const std::optional<FilterSet>& pairFilters,
                            const FilterSet& jobFilters);

/// Leaves out of the tree's run, as a filter does, what a newly added exclude pattern matches
/// (`patternMatches`) and everything below a folder it matches. Entries already left out stay
/// as they are; no action is changed.
void excludeMatching(ComparisonTree& tree, const QString& pattern);

/// Patterns offered for a file, in display order.
QStringList suggestedPatterns(const QString& relativePath);
/// Patterns offered for a directory, in display order; none for the empty path.
QStringList suggestedDirectoryPatterns(const QString& relativePath);

} // namespace ordel::FilterEngine

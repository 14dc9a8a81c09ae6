/*
 * Decides which entries of a directory tree stay in a scan, given exclude and include patterns.
 * The constructor compiles the patterns once, and the queries test paths against them through
 * anyMatches(). A directory's decision builds on its parent's, so a pruned directory takes
 * everything below it along, even what an include names. The decisions are kept in a cache that
 * the caller passes in; they depend on the patterns, so a cache must not be shared between
 * different filters. pruneDirectories() works on a finished listing and drops directories the
 * includes give no reason to keep.
 */
#include "compare/FilterEngine.h"

#include <QSet>

#include <optional>

namespace ordel::FilterEngine {

namespace {

// An empty include would otherwise count as unanchored and stop mayContainIncludes() from ruling
// out directories.
QStringList withoutEmpty(const QStringList& patterns) {
    QStringList kept;
    for (const QString& pattern : patterns)
        if (!pattern.isEmpty())
            kept.append(pattern);
    return kept;
}

std::vector<CompiledPattern> compiled(const QStringList& patterns) {
    std::vector<CompiledPattern> result;
    result.reserve(patterns.size());
    for (const QString& pattern : patterns)
        result.emplace_back(pattern);
    return result;
}

// One PathKey is shared by a whole list, so it must carry the parts that each pattern in the list
// reads.
PathKey::Needs unionOfNeeds(const std::vector<CompiledPattern>& patterns) {
    PathKey::Needs needs = 0;
    for (const CompiledPattern& pattern : patterns)
        needs |= pattern.needs();
    return needs;
}

} // namespace

// The compiled lists are built from excludes_ and includes_, so those two must be declared before
// them in the class: members are initialised in declaration order.
ScanFilter::ScanFilter(const QStringList& excludes, const QStringList& includes)
    : excludes_(withoutEmpty(excludes)), includes_(withoutEmpty(includes)),
      compiledExcludes_(compiled(excludes_)), compiledIncludes_(compiled(includes_)) {
    // A pattern such as "build/" would also match a plain file named "build", so file tests use a
    // list without the directory-only patterns. Files below such a directory go with the
    // directory's own decision.
    for (const CompiledPattern& pattern : compiledExcludes_)
        if (!pattern.isDirectoryOnly)
            compiledFileExcludes_.push_back(pattern);
    excludeNeeds_ = unionOfNeeds(compiledExcludes_);
    fileExcludeNeeds_ = unionOfNeeds(compiledFileExcludes_);
    includeNeeds_ = unionOfNeeds(compiledIncludes_);
    for (QString include : includes_) {
        while (include.startsWith(u"*/"))
            include.remove(0, 2);
        // An unanchored include can match at any depth, so no directory can be ruled out once
        // there is one.
        if (!include.startsWith(u'/')) {
            hasUnanchoredInclude_ = true;
            continue;
        }
        std::vector<IncludeComponent> components;
        for (const QString& piece : include.mid(1).toLower().split(u'/', Qt::SkipEmptyParts))
            components.push_back({Characters(piece), piece == u"**"});
        if (!components.empty())
            anchoredIncludeComponents_.push_back(std::move(components));
    }
}

bool ScanFilter::anyMatches(const std::vector<CompiledPattern>& patterns, PathKey::Needs needs,
                            const QString& path) {
    // The key (lower-cased, composed, split) costs more than all the literal tests together,
    // so it is built only for a path some pattern may match.
    std::optional<PathKey> key;
    for (const CompiledPattern& pattern : patterns) {
        if (!pattern.mayMatch(path))
            continue;
        if (!key)
            key.emplace(path, needs);
        if (pattern.matches(*key))
            return true;
    }
    return false;
}

bool ScanFilter::isFileExcluded(const QString& path) const {
    return !compiledFileExcludes_.empty() && anyMatches(compiledFileExcludes_, fileExcludeNeeds_, path);
}

// The added slash marks the path as a directory; without it "/build/", held as the prefix
// "build/", would not match the directory "build" itself.
bool ScanFilter::isDirectoryExcluded(const QString& path) const {
    return hasExcludes() && anyMatches(compiledExcludes_, excludeNeeds_, path + u'/');
}

bool ScanFilter::directoryMatchesInclude(const QString& path) const {
    return hasIncludes() && anyMatches(compiledIncludes_, includeNeeds_, path + u'/');
}

bool ScanFilter::isOutsideIncludes(const QString& path, bool insideInclude) const {
    if (!hasIncludes() || insideInclude)
        return false;
    return !anyMatches(compiledIncludes_, includeNeeds_, path);
}

// True means that an include cannot be ruled out below this directory, not that one is there.
bool ScanFilter::mayContainIncludes(const QString& path, bool insideInclude) const {
    if (!hasIncludes() || insideInclude || hasUnanchoredInclude_)
        return true;
    std::vector<Characters> directory;
    for (const QString& piece : path.toLower().split(u'/', Qt::SkipEmptyParts))
        directory.emplace_back(piece);
    if (directory.empty())
        return true;
    // The directory must be a prefix of what some anchored include can reach.
    auto reaches = [&directory](const std::vector<IncludeComponent>& include) {
        for (size_t j = 0;;) {
            if (j >= include.size())
                return !include.empty() && include.back().isDoubleStar;
            if (include[j].isDoubleStar)
                return true;
            if (!globMatches(include[j].chars, 0, directory[j], 0))
                return false;
            if (++j >= directory.size())
                return true;
        }
    };
    for (const auto& include : anchoredIncludeComponents_)
        if (reaches(include))
            return true;
    return false;
}

namespace {

/// The parent of a path as a view into its text (no copy): looked up in caches once per entry.
QString borrowedParent(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // The result shares the characters of `path`, so it must not be used after that text is
    // changed or freed.
    return slash < 0 ? QString() : QString::fromRawData(path.constData(), slash);
}

} // namespace

DirectoryDecision ScanFilter::directoryDecision(const QString& path,
                                                DirectoryDecisionCache& cache) const {
    if (auto cached = cache.constFind(path); cached != cache.cend())
        return cached.value();
    // The key may borrow another entry's text: the cache keeps a copy of its own.
    const DirectoryDecision decision = decideDirectory(path, cache);
    cache.insert(QString(path.constData(), path.size()), decision);
    return decision;
}

// Asks for the parent first, which fills the cache from the top down. With the include
// "/src/app/", "src" is kept as a way down, "src/app" is insideInclude, as is what lies below
// unless excluded, and "docs" is pruned. Without includes everything counts as inside.
DirectoryDecision ScanFilter::decideDirectory(const QString& path, DirectoryDecisionCache& cache) const {
    const QString parent = borrowedParent(path);
    bool insideParent = !hasIncludes();
    if (!parent.isEmpty()) {
        const DirectoryDecision parentDecision = directoryDecision(parent, cache);
        if (parentDecision == DirectoryDecision::pruned)
            return DirectoryDecision::pruned;
        insideParent = parentDecision == DirectoryDecision::insideInclude;
    }
    if (isDirectoryExcluded(path))
        return DirectoryDecision::pruned;
    const bool inside = insideParent || directoryMatchesInclude(path);
    if (!mayContainIncludes(path, inside))
        return DirectoryDecision::pruned;
    return inside ? DirectoryDecision::insideInclude : DirectoryDecision::keep;
}

bool ScanFilter::isInsideIncludedDirectory(const QString& path, QHash<QString, bool>& cache) const {
    if (path.isEmpty())
        return false;
    if (auto cached = cache.constFind(path); cached != cache.cend())
        return cached.value();
    const bool inside = directoryMatchesInclude(path) || isInsideIncludedDirectory(parentPath(path), cache);
    // Stored after the recursion has finished, because the recursive calls insert into the same
    // cache. They leave an answer for each ancestor they visit.
    return cache[path] = inside;
}

bool ScanFilter::keepsEntry(const QString& path, bool isRecordedLink,
                            DirectoryDecisionCache& cache) const {
    const QString parent = borrowedParent(path);
    bool insideInclude = !hasIncludes();
    if (!parent.isEmpty()) {
        const DirectoryDecision parentDecision = directoryDecision(parent, cache);
        if (parentDecision == DirectoryDecision::pruned)
            return false;
        insideInclude = parentDecision == DirectoryDecision::insideInclude;
    }
    // A recorded link needs no include of its own, but a pruned parent or a file exclude still
    // drops it.
    if (isRecordedLink)
        return !isFileExcluded(path);
    return !isOutsideIncludes(path, insideInclude) && !isFileExcluded(path);
}

// Takes two passes, since a directory may come before the entry that makes it needed. The order of
// the entries is kept.
FileListing ScanFilter::pruneDirectories(const FileListing& entries) const {
    if (!hasIncludes())
        return entries;
    QHash<QString, bool> insideCache;
    QSet<QString> neededAncestors;
    auto keptByItself = [&](const FileEntry& entry) {
        return !entry.isDirectory || isInsideIncludedDirectory(entry.relativePath, insideCache);
    };
    for (const FileEntry& entry : entries) {
        if (!keptByItself(entry))
            continue;
        for (QString ancestor = parentPath(entry.relativePath); !ancestor.isEmpty();
             ancestor = parentPath(ancestor)) {
            // An ancestor already in the set had its own ancestors added by the same walk, so the
            // climb can stop here.
            if (neededAncestors.contains(ancestor))
                break;
            neededAncestors.insert(ancestor);
        }
    }
    FileListing kept;
    for (const FileEntry& entry : entries)
        if (keptByItself(entry) || neededAncestors.contains(entry.relativePath))
            kept.push_back(entry);
    return kept;
}

} // namespace ordel::FilterEngine

// The operations on a comparison between the comparison and the sync.
#include "compare/FileEntry.h"

#include <algorithm>
#include <utility>

namespace ordel {

namespace {

// True for a deletion on either side, so callers that only need to know that something disappears
// don't test the direction.
bool isDeletion(FileAction action) {
    return action == FileAction::deleteFromTarget || action == FileAction::deleteFromSource;
}

/// The position of the first entry whose path does not sort before `path`.
std::size_t firstNotBefore(const ComparisonEntries& entries, const QString& path) {
    // A binary search, so the entries must be sorted by comparePaths. For entries a and c and the
    // path b it gives 1, the place of c; when every entry sorts before the path it gives
    // entries.size(), which callers must check before reading.
    const auto found = std::lower_bound(entries.begin(), entries.end(), path,
        [](const ComparisonEntry& entry, const QString& key) { return comparePaths(entry.relativePath(), key) < 0; });
    return std::size_t(found - entries.begin());
}

} // namespace

// Built from originalAction, not from the current action, so an earlier choice by the user never
// shortens the list. An entry only on the target, first marked deleteFromTarget, offers
// copyToSource, deleteFromTarget, identical and skip in two-way mode; in other modes copyToSource
// drops out.
std::vector<FileAction> ComparisonEntry::allowedActions(SyncMode mode) const {
    if (originalAction == FileAction::caseConflict)
        return {FileAction::caseConflict, FileAction::skip};
    std::vector<FileAction> allowed;
    if (originalAction == FileAction::conflict)
        allowed.push_back(FileAction::conflict);
    if (sourceEntry)
        allowed.push_back(FileAction::copyToTarget);
    if (targetEntry && mode == SyncMode::twoWay)
        allowed.push_back(FileAction::copyToSource);
    // A deletion can be chosen only where the comparison itself proposed it, and only in that
    // direction.
    if (isDeletion(originalAction))
        allowed.push_back(originalAction);
    allowed.push_back(FileAction::identical);
    allowed.push_back(FileAction::skip);
    return allowed;
}

// A conflict counts as changeable, which is why the passes below can still turn one into a skip.
bool ComparisonEntry::isChangeable() const {
    return !isTemporarilyExcluded && action != FileAction::identical
           && action != FileAction::caseConflict && action != FileAction::skip;
}

std::optional<std::size_t> ComparisonTree::indexOf(const QString& path) const {
    const std::size_t index = firstNotBefore(entries, path);
    // The search gives the nearest position even when the path is absent, so the entry found there
    // must be compared too.
    if (index == entries.size() || !pathsEqual(entries[index].relativePath(), path))
        return std::nullopt;
    return index;
}

void ComparisonTree::setAction(FileAction newAction, const PathSet& paths, SyncMode mode) {
    // Found by path, so only the blocks holding a changed entry are copied from a shared tree.
    for (const QString& path : paths) {
        const std::optional<std::size_t> index = indexOf(path);
        if (!index)
            continue;
        // std::as_const selects the reading access, so an entry that refuses the action does not
        // cause a copy of its block. Such an entry silently keeps its action.
        const std::vector<FileAction> allowed = std::as_const(entries)[*index].allowedActions(mode);
        if (std::find(allowed.begin(), allowed.end(), newAction) != allowed.end())
            entries[*index].action = newAction;
    }
}

void ComparisonTree::excludeByHand(const PathSet& paths) {
    for (const QString& path : paths) {
        if (const std::optional<std::size_t> index = indexOf(path))
            entries[*index].excludeByHand();
        // Everything below a folder follows it in path order, one run of entries.
        const QString below = path + u'/';
        // The const reference keeps the loop's tests from copying shared blocks. The slash in the
        // prefix keeps siblings out: docs/ matches docs/a.txt but not docs2/a.txt.
        const ComparisonEntries& read = entries;
        for (std::size_t index = firstNotBefore(read, below); index < read.size() && read[index].relativePath().startsWith(below);
             ++index)
            entries[index].excludeByHand();
    }
}

void ComparisonTree::skipIncompletePaths() {
    if (incompletePaths.isEmpty())
        return;
    // An empty path among the incomplete ones stands for the root, so every changeable entry is
    // skipped.
    const bool wholePair = incompletePaths.contains(QString());
    for (ComparisonEntry& entry : entries)
        if (entry.isChangeable() && (wholePair || incompletePaths.containsPathOrAncestor(entry.relativePath())))
            entry.action = FileAction::skip;
}

// Returns how many entries it turned into skips. The links of both sides are gathered first, then
// each entry is tested only against the side its action would change.
qint64 ComparisonTree::skipThroughSymlinkedDirectories() {
    PathSet targetLinked, sourceLinked;
    for (const ComparisonEntry& entry : entries) {
        if (!entry.isDirectory())
            continue;
        if (entry.targetEntry && entry.targetEntry->isSymlink)
            targetLinked.insert(entry.relativePath());
        if (entry.sourceEntry && entry.sourceEntry->isSymlink)
            sourceLinked.insert(entry.relativePath());
    }
    if (targetLinked.isEmpty() && sourceLinked.isEmpty())
        return 0;
    qint64 skipped = 0;
    for (ComparisonEntry& entry : entries) {
        if (!entry.isChangeable())
            continue;
        const QString& path = entry.relativePath();
        bool blocked = false;
        switch (entry.action) {
        case FileAction::copyToTarget:
        case FileAction::deleteFromTarget: blocked = targetLinked.containsAncestorOf(path); break;
        case FileAction::copyToSource:
        case FileAction::deleteFromSource: blocked = sourceLinked.containsAncestorOf(path); break;
        // A conflict has no direction yet, so a link above it on either side is enough to block
        // it.
        case FileAction::conflict:
            blocked = targetLinked.containsAncestorOf(path) || sourceLinked.containsAncestorOf(path);
            break;
        default: break;
        }
        if (blocked) {
            entry.action = FileAction::skip;
            ++skipped;
        }
    }
    return skipped;
}

// Works on a copy, so the tree on screen keeps its actions. The order matters: every step that can
// produce a skip runs before the surviving folders are gathered, because each skipped entry keeps
// the folders above it.
ComparisonTree ComparisonTree::preparedForSync(SyncMode mode) const {
    ComparisonTree prepared = *this;
    prepared.skipIncompletePaths();
    for (ComparisonEntry& entry : prepared.entries) {
        if (entry.action == FileAction::conflict)
            entry.action = FileAction::skip;
        if (mode != SyncMode::twoWay
            && (entry.action == FileAction::copyToSource || entry.action == FileAction::deleteFromSource))
            entry.action = FileAction::skip;
    }

    // A folder the user held back holds back everything below it.
    PathSet blockedFolders;
    // Identical counts as held back only when the comparison had said something else, which means
    // it was chosen later. Folders skipped by the steps above count as well.
    for (const ComparisonEntry& entry : prepared.entries)
        if (entry.isDirectory()
            && (entry.isTemporarilyExcluded || entry.action == FileAction::skip
                || (entry.action == FileAction::identical && entry.originalAction != FileAction::identical)))
            blockedFolders.insert(entry.relativePath());
    if (!blockedFolders.isEmpty())
        for (ComparisonEntry& entry : prepared.entries)
            if (entry.isChangeable() && blockedFolders.containsAncestorOf(entry.relativePath()))
                entry.action = FileAction::skip;

    prepared.skipThroughSymlinkedDirectories();

    // A folder is never deleted while something below it stays.
    PathSet survivingFolders;
    // All ancestors are recorded at once: if a/b/c.txt stays, both a and a/b survive. One pass is
    // therefore enough, since a folder switched to skip below has its own ancestors in the set
    // already.
    for (const ComparisonEntry& entry : prepared.entries)
        if (entry.isTemporarilyExcluded || !isDeletion(entry.action))
            for (const QString& ancestor : ancestorPaths(entry.relativePath()))
                survivingFolders.insert(ancestor);
    for (ComparisonEntry& entry : prepared.entries)
        if (entry.isDirectory() && isDeletion(entry.action) && !entry.isTemporarilyExcluded
            && survivingFolders.contains(entry.relativePath()))
            entry.action = FileAction::skip;
    return prepared;
}

} // namespace ordel

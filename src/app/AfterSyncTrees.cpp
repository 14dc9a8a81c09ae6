/*
 * Works out the tree to show after a sync from the compared tree and the set of applied paths,
 * without reading either side again. Entries keep their order, and the input tree is left
 * untouched.
 */
#include "app/AfterSyncTrees.h"

namespace ordel {

namespace {

/// The item a copy left on the written side: the copied item, under the written side's own
/// spelling of the path.
std::optional<FileEntry> copiedItem(const std::optional<FileEntry>& from, const std::optional<FileEntry>& replaced) {
    if (!from)
        return std::nullopt;
    FileEntry copy = *from;
    // An item that replaced nothing has no spelling of its own yet, so its disk path stays empty.
    copy.diskPath = replaced ? replaced->diskPath : OptionalText();
    // The copy counts as a link only when it is no directory and carries a link target; anything
    // else is recorded as a plain file or folder.
    if (copy.isDirectory || !copy.symlinkTarget) {
        copy.isSymlink = false;
        copy.symlinkTarget = OptionalText();
    }
    return copy;
}

bool isSettled(FileAction action) {
    return action == FileAction::identical || action == FileAction::caseConflict || action == FileAction::skip;
}

} // namespace

ComparisonTree afterSyncTree(const ComparisonTree& tree, const PathSet& applied) {
    ComparisonTree result = tree;
    result.isAfterSync = true;
    if (applied.isEmpty())
        return result;
    result.entries.clear();
    result.entries.reserve(tree.entries.size());
    for (const ComparisonEntry& entry : tree.entries) {
        if (isSettled(entry.action) || entry.isTemporarilyExcluded || !applied.contains(entry.relativePath())) {
            result.entries.push_back(entry);
            continue;
        }
        ComparisonEntry updated = entry;
        switch (entry.action) {
        // This continue belongs to the loop, not the switch, so the deleted entry never reaches
        // the result.
        case FileAction::deleteFromTarget:
        case FileAction::deleteFromSource:
            continue;
        case FileAction::copyToTarget:
            updated.targetEntry = copiedItem(entry.sourceEntry, entry.targetEntry);
            updated.decide(FileAction::identical);
            break;
        case FileAction::copyToSource:
            updated.sourceEntry = copiedItem(entry.targetEntry, entry.sourceEntry);
            updated.decide(FileAction::identical);
            break;
        default:
            break;
        }
        result.entries.push_back(std::move(updated));
    }
    return result;
}

} // namespace ordel

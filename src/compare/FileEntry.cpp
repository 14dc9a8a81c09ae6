/*
 * Turns a tree's entries into counts per action and bytes to move in one pass, and sums such
 * counts field by field so that several trees can share one total.
 */
#include "compare/FileEntry.h"

namespace ordel {

// The braces fill the fields by position, so this order must stay that of the declaration: all are
// qint64, and a swap would still compile.
ComparisonSummary ComparisonSummary::adding(const ComparisonSummary& other) const {
    return {toCopy + other.toCopy,
            toDelete + other.toDelete,
            toTarget + other.toTarget,
            toSource + other.toSource,
            deleteOnTarget + other.deleteOnTarget,
            deleteOnSource + other.deleteOnSource,
            identical + other.identical,
            conflicts + other.conflicts,
            caseConflicts + other.caseConflicts,
            skipped + other.skipped,
            bytesToTransfer + other.bytesToTransfer};
}

ComparisonSummary ComparisonTree::summary() const {
    ComparisonSummary counts;
    for (const ComparisonEntry& entry : entries) {
        if (entry.isTemporarilyExcluded)
            continue;
        // Copies and deletions count twice, in a total and by direction, so toCopy equals toTarget
        // plus toSource.
        switch (entry.action) {
        case FileAction::copyToTarget:
            ++counts.toCopy, ++counts.toTarget, counts.bytesToTransfer += entry.size();
            break;
        case FileAction::copyToSource:
            ++counts.toCopy, ++counts.toSource, counts.bytesToTransfer += entry.size();
            break;
        case FileAction::deleteFromTarget: ++counts.toDelete, ++counts.deleteOnTarget; break;
        case FileAction::deleteFromSource: ++counts.toDelete, ++counts.deleteOnSource; break;
        case FileAction::identical: ++counts.identical; break;
        case FileAction::conflict: ++counts.conflicts; break;
        case FileAction::caseConflict: ++counts.caseConflicts; break;
        case FileAction::skip: ++counts.skipped; break;
        }
    }
    return counts;
}

} // namespace ordel

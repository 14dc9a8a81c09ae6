#pragma once

#include "compare/FileEntry.h"
#include "compare/RelativePath.h"

namespace ordel {

/// What is left to do after a sync carried out `applied` of the tree: applied deletions are
/// gone, applied copies show as identical on both sides, and everything else (failed,
/// skipped, excluded, conflicts) keeps its action. The tree is marked as kept after a sync.
ComparisonTree afterSyncTree(const ComparisonTree& tree, const PathSet& applied);

} // namespace ordel

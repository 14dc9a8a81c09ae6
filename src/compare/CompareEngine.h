#pragma once

#include "compare/BaselineRecord.h"
#include "compare/FileEntry.h"
#include "model/SyncJob.h"

#include <QString>

#include <functional>

namespace ordel::CompareEngine {

/// The content digest (SHA-256, 64 lower-case hexadecimal characters) of one side's item.
/// Throws on failure; an empty function means the side has no backend. Called from several
/// threads at once.
using ContentDigest = std::function<QString(const FileEntry&)>;

/// At most this many paths are hashed at once (each worker asks the source, then the target).
inline constexpr int kDigestConcurrency = 4;

/// Merges the two listings of one pair (any order) into a tree with one decided action per
/// path, in path order. Never fails: a failed digest counts as a difference.
ComparisonTree buildComparison(const FileListing& source, const FileListing& target,
                               ComparisonMethod method, SyncMode mode, const FolderPair& pair,
                               const ContentDigest& sourceDigest = {},
                               const ContentDigest& targetDigest = {});

/// Marks files that would collide, by letter case only, on the side under test
/// (`onTarget` set: the target side) as `caseConflict`. Callers test a side only where it
/// ignores case: a local side whose file system does (isCaseInsensitiveFileSystem).
void detectCaseConflicts(ComparisonTree& tree, bool onTarget);

/// Two-way decisions from the pair's memory of the last sync. The flags tell that the
/// listing of a side handed to the builder was empty.
void applyBaseline(ComparisonTree& tree, const BaselineRecords& memory, bool sourceListingEmpty,
                   bool targetListingEmpty);

} // namespace ordel::CompareEngine

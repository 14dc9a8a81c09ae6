#pragma once

#include "app/CompareRows.h"
#include "compare/FileEntry.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

namespace ordel::test {

/// Which sides of a path exist in a fixture entry.
enum class Sides { both, source, target };

/// One fixture entry: a path, its action and what its source side reports.
struct EntrySpec {
    QString path;
    FileAction action = FileAction::copyToTarget;
    qint64 size = 0;
    qint64 secs = 0;
    Sides sides = Sides::both;
    bool directory = false;
};

inline ComparisonEntry entryOf(const EntrySpec& spec) {
    FileEntry item;
    item.relativePath = spec.path;
    item.size = spec.size;
    item.modificationDate = QDateTime::fromSecsSinceEpoch(1'700'000'000 + spec.secs, Qt::UTC);
    item.isDirectory = spec.directory;
    ComparisonEntry entry;
    if (spec.sides != Sides::target)
        entry.sourceEntry = item;
    if (spec.sides != Sides::source)
        entry.targetEntry = item;
    entry.decide(spec.action);
    return entry;
}

/// A tree in ascending path order, as the comparison builds it.
inline ComparisonTree treeOf(const QUuid& pairId, std::vector<EntrySpec> specs) {
    std::sort(specs.begin(), specs.end(), [](const EntrySpec& a, const EntrySpec& b) { return pathLess(a.path, b.path); });
    ComparisonTree tree;
    tree.pairId = pairId;
    for (const EntrySpec& spec : specs)
        tree.entries.push_back(entryOf(spec));
    return tree;
}

/// A file spec with just a path and an action.
inline EntrySpec file(const QString& path, FileAction action = FileAction::copyToTarget) { return {path, action}; }
inline EntrySpec folder(const QString& path, FileAction action = FileAction::copyToTarget) {
    return {path, action, 0, 0, Sides::both, true};
}

} // namespace ordel::test

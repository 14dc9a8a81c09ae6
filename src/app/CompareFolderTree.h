#pragma once

#include "app/CompareFilter.h"
#include "compare/FileEntry.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace ordel {

/// The folders of one pair that hold entries passing the filter, with their counts.
/// The empty path (the pair's root) is never a key.
struct FolderTreeData {
    QHash<QString, QString> names;
    /// Counted entries in the folder and every folder below it.
    QHash<QString, qint64> totals;
    /// Child folders in ascending order; a folder without children has no key.
    QHash<QString, QStringList> childrenOf;
    /// Top-level folders in ascending order.
    QStringList rootPaths;
    /// Counted entries directly in the pair's root: no folder holds them, yet they keep the
    /// pair in the sidebar and count in its root row.
    qint64 rootFiles = 0;

    /// Every entry not temporarily excluded that passes the filter counts in its parent folder.
    static FolderTreeData build(const std::vector<ComparisonEntry>& entries, const CompareFilter& filter);

    /// The count of the root row: every counted entry of the pair.
    qint64 rootTotal() const;
    /// Whether the pair shows nothing under a filter that is not "all".
    bool isEmptyUnder(const CompareFilter& filter) const {
        return rootTotal() == 0 && filter.kind != CompareFilter::Kind::all;
    }
};

/// One visible folder row.
struct FolderRow {
    QString path;
    QString name;
    int depth = 0;
    qint64 fileCount = 0;
    bool hasChildren = false;
};

/// The visible folder rows below `paths`, depth first, descending into expanded folders.
std::vector<FolderRow> flattenFolders(const FolderTreeData& data, const QStringList& paths, int depth,
                                      const QSet<QString>& expanded);

} // namespace ordel

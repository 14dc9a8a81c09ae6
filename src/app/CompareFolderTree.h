#pragma once

#include "app/CompareFilter.h"
#include "compare/FileEntry.h"
#include "model/SyncJob.h"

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
    static FolderTreeData build(const ComparisonEntries& entries, const CompareFilter& filter);

    /// The count of the root row: every counted entry of the pair.
    qint64 rootTotal() const;
    /// Whether the pair shows nothing under a filter that is not "all".
    bool isEmptyUnder(const CompareFilter& filter) const {
        return rootTotal() == 0 && filter.kind != CompareFilter::Kind::all;
    }
};

/// What a row of the folder sidebar stands for.
enum class FolderRowKind { allPairs, pairHeader, root, folder, placeholder };

/// Every row of the folder sidebar as one tree, built off the UI thread. The rows are nodes of
/// one array and the children of a node lie side by side, so a row is found from its parent and
/// position in constant time and a view shows a new tree by one reset.
struct FolderRows {
    struct Node {
        FolderRowKind kind = FolderRowKind::folder;
        /// -1 for a top-level row.
        qint32 parent = -1;
        qint32 firstChild = 0;
        qint32 childCount = 0;
        /// Position of the row's pair in the pairs it was built for; -1 for all pairs.
        qint32 pair = -1;
        /// A folder's name.
        QString name;
        /// A folder's relative path; empty for a root.
        QString path;
        /// Entries counted in a root or folder; -1 for rows without a count.
        qint64 count = -1;
        /// A placeholder of a pair whose folders are still being counted.
        bool counting = false;
    };

    std::vector<Node> nodes;
    /// The top-level rows are the first nodes.
    qint32 topCount = 0;
    /// Per pair: the root (the empty path) and folder rows by path.
    std::vector<QHash<QString, qint32>> foldersOfPair;

    /// A header for all pairs and one per pair when there is more than one; per pair its root
    /// and folders, a counting placeholder when it has a tree but no data yet, a placeholder
    /// when it has no tree, and nothing when the filter leaves it empty.
    static FolderRows build(const QList<FolderPair>& pairs, const QSet<QUuid>& pairsWithTree,
                            const QHash<QUuid, FolderTreeData>& data, const CompareFilter& filter);

    /// The position of a node among its parent's children.
    qint32 rowOf(qint32 node) const {
        const qint32 parent = nodes[size_t(node)].parent;
        return parent < 0 ? node : node - nodes[size_t(parent)].firstChild;
    }
    /// The node of a pair's root (empty path) or folder; -1 when it has none.
    qint32 folderNode(qint32 pair, const QString& path) const;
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

/*
 * Counts the entries that pass a filter per folder and lays the folders out as rows of a sidebar.
 * The counting works on one pair at a time and adds each folder's files into the folders above it.
 * The row building then joins the results of all pairs into one array of nodes linked by index,
 * while flattening turns a single pair's folders into a plain list of visible rows. Both read the
 * finished counts and never change them.
 */
#include "app/CompareFolderTree.h"

#include "compare/RelativePath.h"

#include <algorithm>

namespace ordel {

namespace {

bool isRoot(const QString& folder) { return folder.isEmpty() || folder == u"."; }

// Adds up a folder's own files and those of its descendants. Each result is stored in memo, which
// the caller keeps as the table of totals, so the recursion has to visit every folder once even if
// just the top sums are needed.
qint64 total(const FolderTreeData& data, const QHash<QString, qint64>& direct, const QString& folder,
             QHash<QString, qint64>& memo) {
    if (const auto found = memo.constFind(folder); found != memo.cend())
        return found.value();
    qint64 sum = direct.value(folder, 0);
    for (const QString& child : data.childrenOf.value(folder))
        sum += total(data, direct, child, memo);
    memo.insert(folder, sum);
    return sum;
}

} // namespace

FolderTreeData FolderTreeData::build(const ComparisonEntries& entries, const CompareFilter& filter) {
    FolderTreeData data;
    QHash<QString, qint64> counts;
    for (const ComparisonEntry& entry : entries) {
        if (entry.isTemporarilyExcluded || !filter.matches(entry))
            continue;
        const QString parent = entry.parentPath();
        if (isRoot(parent))
            ++data.rootFiles;
        else
            ++counts[parent];
    }

    // Adds the folders between a counted folder and the root, even those without files of their
    // own. The climb stops at a folder already in the set, since its ancestors went in with it.
    // Counts of 2 for a/b/c and 1 for a give the folders a, a/b and a/b/c.
    QSet<QString> folders;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        for (QString folder = it.key(); !isRoot(folder) && !folders.contains(folder); folder = parentPath(folder))
            folders.insert(folder);

    QStringList sorted(folders.cbegin(), folders.cend());
    // Sorting once here puts rootPaths and every child list in order, as they are filled in this
    // sequence.
    std::sort(sorted.begin(), sorted.end(), pathLess);
    for (const QString& folder : sorted) {
        data.names.insert(folder, lastPathComponent(folder));
        const QString parent = parentPath(folder);
        if (isRoot(parent) || !folders.contains(parent))
            data.rootPaths.append(folder);
        else
            data.childrenOf[parent].append(folder);
    }
    // With the counts above, a/b/c and a/b total 2 and a totals 3.
    for (const QString& root : data.rootPaths)
        total(data, counts, root, data.totals);
    return data;
}

FolderRows FolderRows::build(const QList<FolderPair>& pairs, const QSet<QUuid>& pairsWithTree,
                             const QHash<QUuid, FolderTreeData>& data, const CompareFilter& filter) {
    FolderRows rows;
    // Sized once for all pairs, so the references to its elements taken below stay valid.
    rows.foldersOfPair.resize(size_t(pairs.size()));
    const auto add = [&rows](FolderRowKind kind, qint32 pair, qint32 parent) {
        rows.nodes.push_back({kind, parent, 0, 0, pair, {}, {}, -1, false});
        return qint32(rows.nodes.size() - 1);
    };
    const auto addCounting = [&](qint32 pair, qint32 parent) {
        rows.nodes[size_t(add(FolderRowKind::placeholder, pair, parent))].counting = true;
    };

    const bool showHeaders = pairs.size() > 1;
    if (showHeaders)
        add(FolderRowKind::allPairs, -1, -1);
    for (qint32 pair = 0; pair < pairs.size(); ++pair) {
        const QUuid& id = pairs[pair].id;
        const auto found = data.constFind(id);
        // No data and no tree gives a plain placeholder. With a tree but no data, a single pair
        // shows a counting placeholder at once, while several pairs get a header first and the
        // placeholder below it.
        if (found == data.cend() && !pairsWithTree.contains(id))
            add(FolderRowKind::placeholder, pair, -1);
        else if (found == data.cend() && !showHeaders)
            addCounting(pair, -1);
        else if (found == data.cend() || !found->isEmptyUnder(filter))
            add(showHeaders ? FolderRowKind::pairHeader : FolderRowKind::root, pair, -1);
    }
    rows.topCount = qint32(rows.nodes.size());

    // Breadth first, so that the children of every node are added side by side.
    for (qint32 node = 0; node < qint32(rows.nodes.size()); ++node) {
        // A copy, because add() may reallocate the array and leave a reference dangling.
        const Node current = rows.nodes[size_t(node)];
        if (current.kind == FolderRowKind::allPairs || current.kind == FolderRowKind::placeholder)
            continue;
        // The children are added next, so the first one gets the current size as its index. For
        // two counted pairs, 0 is the row for all pairs, 1 and 2 are the headers, 3 and 4 the
        // roots, and folders start at 5.
        rows.nodes[size_t(node)].firstChild = qint32(rows.nodes.size());
        const auto found = data.constFind(pairs[current.pair].id);
        if (current.kind == FolderRowKind::pairHeader) {
            if (found == data.cend())
                addCounting(current.pair, node);
            else
                add(FolderRowKind::root, current.pair, node);
            rows.nodes[size_t(node)].childCount = 1;
            continue;
        }
        // A root is added only for a pair with data, and folders only below a root, so found is
        // valid here.
        const FolderTreeData& folders = found.value();
        QHash<QString, qint32>& byPath = rows.foldersOfPair[size_t(current.pair)];
        if (current.kind == FolderRowKind::root) {
            rows.nodes[size_t(node)].count = folders.rootTotal();
            byPath.insert(QString(), node);
        }
        const QStringList children =
            current.kind == FolderRowKind::root ? folders.rootPaths : folders.childrenOf.value(current.path);
        for (const QString& path : children) {
            // The reference holds until the next add(), so the node is filled in before the loop
            // goes on.
            Node& folder = rows.nodes[size_t(add(FolderRowKind::folder, current.pair, node))];
            folder.path = path;
            folder.name = folders.names.value(path, QStringLiteral("?"));
            folder.count = folders.totals.value(path, 0);
            byPath.insert(path, qint32(rows.nodes.size() - 1));
        }
        rows.nodes[size_t(node)].childCount = qint32(children.size());
    }
    return rows;
}

// Gives -1 for a pair out of range as well as for a path without a row.
qint32 FolderRows::folderNode(qint32 pair, const QString& path) const {
    if (pair < 0 || size_t(pair) >= foldersOfPair.size())
        return -1;
    return foldersOfPair[size_t(pair)].value(path, -1);
}

qint64 FolderTreeData::rootTotal() const {
    qint64 sum = rootFiles;
    for (const QString& root : rootPaths)
        sum += totals.value(root, 0);
    return sum;
}

std::vector<FolderRow> flattenFolders(const FolderTreeData& data, const QStringList& paths, int depth,
                                      const QSet<QString>& expanded) {
    std::vector<FolderRow> rows;
    for (const QString& path : paths) {
        const QStringList children = data.childrenOf.value(path);
        rows.push_back({path, data.names.value(path, QStringLiteral("?")), depth, data.totals.value(path, 0),
                        !children.isEmpty()});
        // A path that is expanded but has no children adds nothing, as the recursion gets an empty
        // list.
        if (expanded.contains(path)) {
            std::vector<FolderRow> below = flattenFolders(data, children, depth + 1, expanded);
            rows.insert(rows.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
        }
    }
    return rows;
}

} // namespace ordel

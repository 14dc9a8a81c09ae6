#include "app/CompareFolderTree.h"

#include "compare/RelativePath.h"

#include <algorithm>

namespace ordel {

namespace {

bool isRoot(const QString& folder) { return folder.isEmpty() || folder == u"."; }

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

FolderTreeData FolderTreeData::build(const std::vector<ComparisonEntry>& entries, const CompareFilter& filter) {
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

    QSet<QString> folders;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        for (QString folder = it.key(); !isRoot(folder) && !folders.contains(folder); folder = parentPath(folder))
            folders.insert(folder);

    QStringList sorted(folders.cbegin(), folders.cend());
    std::sort(sorted.begin(), sorted.end(), pathLess);
    for (const QString& folder : sorted) {
        data.names.insert(folder, lastPathComponent(folder));
        const QString parent = parentPath(folder);
        if (isRoot(parent) || !folders.contains(parent))
            data.rootPaths.append(folder);
        else
            data.childrenOf[parent].append(folder);
    }
    for (const QString& root : data.rootPaths)
        total(data, counts, root, data.totals);
    return data;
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
        if (expanded.contains(path)) {
            std::vector<FolderRow> below = flattenFolders(data, children, depth + 1, expanded);
            rows.insert(rows.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
        }
    }
    return rows;
}

} // namespace ordel

#include "app/CompareRows.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace ordel {

namespace {

/// Names in the order a file manager shows them: digits by value, letter case ignored.
QCollator nameCollator() {
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

const FileEntry* sortSide(const ComparisonEntry& entry) {
    return entry.sourceEntry ? &*entry.sourceEntry : entry.targetEntry ? &*entry.targetEntry : nullptr;
}

qint64 sizeKey(const ComparisonEntry& entry) {
    const FileEntry* side = sortSide(entry);
    return side ? side->size : 0;
}

qint64 dateKey(const ComparisonEntry& entry) {
    const FileEntry* side = sortSide(entry);
    if (!side || !side->modificationDate.isValid())
        return std::numeric_limits<qint64>::min();
    return side->modificationDate.toMSecsSinceEpoch();
}

/// Sorts positions by a precomputed key; stable, so equal keys keep their order.
template <typename Key, typename Less>
void sortByKey(std::vector<qint32>& positions, std::vector<Key> keys, Less less, bool ascending) {
    std::vector<qint32> order(positions.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qint32(i);
    std::stable_sort(order.begin(), order.end(), [&](qint32 a, qint32 b) {
        return ascending ? less(keys[size_t(a)], keys[size_t(b)]) : less(keys[size_t(b)], keys[size_t(a)]);
    });
    std::vector<qint32> sorted(positions.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = positions[size_t(order[i])];
    positions.swap(sorted);
}

template <typename KeyOf>
void sortByNumber(std::vector<qint32>& positions, const std::vector<ComparisonEntry>& entries,
                  KeyOf keyOf, bool ascending) {
    std::vector<qint64> keys;
    keys.reserve(positions.size());
    for (qint32 position : positions)
        keys.push_back(keyOf(entries[size_t(position)]));
    sortByKey(positions, std::move(keys), std::less<qint64>(), ascending);
}

QStringView parentView(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringView() : QStringView(path).left(slash);
}

bool isRootFolder(QStringView folder) { return folder.isEmpty() || folder == u"."; }

/// The kept positions of one pair's tree, in tree order.
std::vector<qint32> keptPositions(const ComparisonTree& tree, const QString& prefix, const CompareFilter& filter) {
    std::vector<qint32> kept;
    const auto& entries = tree.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ComparisonEntry& entry = entries[i];
        if (entry.isDirectory() || entry.isTemporarilyExcluded || !filter.matches(entry))
            continue;
        if (!prefix.isEmpty() && !entry.relativePath().startsWith(prefix))
            continue;
        kept.push_back(qint32(i));
    }
    return kept;
}

} // namespace

int actionRank(FileAction action) {
    switch (action) {
    case FileAction::deleteFromSource: return 0;
    case FileAction::deleteFromTarget: return 1;
    case FileAction::copyToSource: return 2;
    case FileAction::copyToTarget: return 3;
    case FileAction::conflict: return 4;
    case FileAction::caseConflict: return 5;
    case FileAction::skip: return 6;
    case FileAction::identical: return 7;
    }
    return 8;
}

void sortIndices(std::vector<qint32>& positions, const std::vector<ComparisonEntry>& entries, SortState sort) {
    switch (sort.order) {
    case SortOrder::name: {
        if (sort.ascending)
            return;
        const QCollator collator = nameCollator();
        std::vector<QCollatorSortKey> keys;
        keys.reserve(positions.size());
        for (qint32 position : positions)
            keys.push_back(collator.sortKey(entries[size_t(position)].name()));
        sortByKey(positions, std::move(keys),
                  [](const QCollatorSortKey& a, const QCollatorSortKey& b) { return a.compare(b) < 0; }, false);
        return;
    }
    case SortOrder::size:
        sortByNumber(positions, entries, sizeKey, sort.ascending);
        return;
    case SortOrder::date:
        sortByNumber(positions, entries, dateKey, sort.ascending);
        return;
    case SortOrder::action:
        sortByNumber(positions, entries, [](const ComparisonEntry& e) { return qint64(actionRank(e.action)); },
                     sort.ascending);
        return;
    }
}

std::shared_ptr<const CompareRowList> buildRowList(CompareRowRequest request, std::stop_token stop) {
    auto list = std::make_shared<CompareRowList>();
    list->trees = std::move(request.trees);
    const bool showPairHeaders = request.pairOrder.size() > 1;
    const QString prefix = request.selectedFolder.isEmpty() ? QString() : composedPath(request.selectedFolder) + u'/';
    const bool nameOrder = request.sort.order == SortOrder::name;

    QList<QUuid> listed = request.pairOrder;
    if (request.scopePairId)
        listed = request.pairOrder.contains(*request.scopePairId) ? QList<QUuid>{*request.scopePairId} : QList<QUuid>{};

    for (const QUuid& pairId : listed) {
        const auto found = list->trees.constFind(pairId);
        if (found == list->trees.cend())
            continue;
        const ComparisonTree& tree = found.value();
        std::vector<qint32> positions = keptPositions(tree, prefix, request.filter);
        if (positions.empty())
            continue;
        if (stop.stop_requested())
            return nullptr;
        sortIndices(positions, tree.entries, request.sort);
        if (stop.stop_requested())
            return nullptr;

        const auto pair = quint16(list->pairs.size());
        list->pairs.push_back({pairId, &tree, std::vector<qint32>(tree.entries.size(), -1)});
        auto& rowOfEntry = list->pairs.back().rowOfEntry;
        auto& rows = list->rows;
        rows.reserve(rows.size() + positions.size() + (nameOrder ? positions.size() / 10 : 0) + 1);
        if (showPairHeaders)
            rows.push_back({CompareRow::Kind::pairHeader, pair, 0});
        bool hasPrevious = false;
        QStringView previousFolder;
        for (qint32 position : positions) {
            if (nameOrder) {
                const QStringView folder = parentView(tree.entries[size_t(position)].relativePath());
                if (!hasPrevious || folder != previousFolder) {
                    hasPrevious = true;
                    previousFolder = folder;
                    if (!isRootFolder(folder)) {
                        rows.push_back({CompareRow::Kind::directory, pair, qint32(list->folders.size())});
                        list->folders.push_back(folder.toString());
                    }
                }
            }
            rowOfEntry[size_t(position)] = qint32(rows.size());
            rows.push_back({CompareRow::Kind::file, pair, position});
        }
    }
    if (stop.stop_requested())
        return nullptr;

    // Every directory row's folder collects the file rows at or below it.
    for (const CompareRow& row : list->rows)
        if (row.kind == CompareRow::Kind::directory)
            list->directoryChildren.insert({list->pairId(row), list->folders[size_t(row.index)]}, {});
    if (list->directoryChildren.isEmpty())
        return list;
    QString lastFolder;
    quint16 lastPair = std::numeric_limits<quint16>::max();
    std::vector<std::vector<qint32>*> targets;
    for (qsizetype index = 0; index < list->size(); ++index) {
        const CompareRow& row = list->row(index);
        if (row.kind != CompareRow::Kind::file)
            continue;
        const ComparisonEntry& entry = list->pairs[row.pair].tree->entries[size_t(row.index)];
        const QStringView folder = parentView(entry.relativePath());
        if (row.pair != lastPair || folder != lastFolder) {
            lastPair = row.pair;
            lastFolder = folder.toString();
            targets.clear();
            QString level = lastFolder;
            while (true) {
                const auto children = list->directoryChildren.find({list->pairs[row.pair].id, level});
                if (children != list->directoryChildren.end())
                    targets.push_back(&children.value());
                if (level.isEmpty())
                    break;
                level = parentPath(level);
            }
        }
        for (std::vector<qint32>* children : targets)
            children->push_back(qint32(index));
    }
    return list;
}

const ComparisonEntry* CompareRowList::fileEntry(qsizetype index) const {
    if (index < 0 || index >= size())
        return nullptr;
    const CompareRow& r = row(index);
    if (r.kind != CompareRow::Kind::file)
        return nullptr;
    const ComparisonTree* tree = pairs[r.pair].tree;
    return size_t(r.index) < tree->entries.size() ? &tree->entries[size_t(r.index)] : nullptr;
}

std::optional<CompareRowID> CompareRowList::rowID(qsizetype index) const {
    if (index < 0 || index >= size())
        return std::nullopt;
    const CompareRow& r = row(index);
    switch (r.kind) {
    case CompareRow::Kind::pairHeader:
        return std::nullopt;
    case CompareRow::Kind::directory:
        return CompareRowID{pairId(r), folders[size_t(r.index)]};
    case CompareRow::Kind::file:
        if (const ComparisonEntry* entry = fileEntry(index))
            return CompareRowID{pairId(r), entry->relativePath()};
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<qsizetype> CompareRowList::rowOf(const CompareRowID& file) const {
    for (const ListedPair& pair : pairs) {
        if (pair.id != file.pairId)
            continue;
        const auto& entries = pair.tree->entries;
        const QString path = composedPath(file.path);
        const auto found = std::lower_bound(entries.begin(), entries.end(), path,
            [](const ComparisonEntry& entry, const QString& wanted) { return comparePaths(entry.relativePath(), wanted) < 0; });
        if (found == entries.end() || !pathsEqual(found->relativePath(), path))
            return std::nullopt;
        const qint32 row = pair.rowOfEntry[size_t(found - entries.begin())];
        return row < 0 ? std::nullopt : std::optional<qsizetype>(row);
    }
    return std::nullopt;
}

const std::vector<qint32>& CompareRowList::childrenOf(qsizetype directoryRow) const {
    static const std::vector<qint32> none;
    const std::optional<CompareRowID> id = rowID(directoryRow);
    if (!id || row(directoryRow).kind != CompareRow::Kind::directory)
        return none;
    const auto found = directoryChildren.constFind(*id);
    return found == directoryChildren.cend() ? none : found.value();
}

} // namespace ordel

/*
 * Turns comparison trees into the flat list of rows a compare table shows. For each listed pair it
 * keeps the positions of files that pass the filter, sorts them and writes header, directory and
 * file rows in display order; a last pass gathers the file rows under each directory row. Rows
 * hold positions in the trees rather than copies of entries, so the list keeps the trees it was
 * built from. A stop request ends the build with a null result. The lookups at the end translate
 * between rows, entries and row identities.
 */
#include "app/CompareRows.h"

#include "app/EditorFormatting.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace ordel {

namespace {

/// Collation keys of names, side by side in one buffer: digits by value, letter case ignored,
/// the order a file manager shows them in. Keys compare as C strings.
class NameKeys {
public:
    explicit NameKeys(size_t expected) {
        UErrorCode status = U_ZERO_ERROR;
        collator_ = ucol_open(displayLocale().name().toLatin1().constData(), &status);
        if (U_FAILURE(status))
            throw std::runtime_error("no collator for sorting names");
        // The settings come before the first key, since keys made under different settings do not
        // compare. Normalization gives composed and decomposed spellings the same key, numeric
        // collation puts file2 before file10, and secondary strength still tells accents apart.
        ucol_setAttribute(collator_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setAttribute(collator_, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        offsets_.reserve(expected);
        // A starting guess of 24 bytes a name; add() grows the buffer when it runs out.
        bytes_.resize(expected * 24);
    }
    ~NameKeys() { ucol_close(collator_); }
    NameKeys(const NameKeys&) = delete;
    NameKeys& operator=(const NameKeys&) = delete;

    void add(QStringView name) {
        const auto* text = reinterpret_cast<const UChar*>(name.utf16());
        const auto length = int32_t(name.size());
        for (;;) {
            const size_t room = bytes_.size() - used_;
            // ICU returns the length the key needs, closing zero included, even when it does not
            // fit; what was written is then unusable and the loop makes the key again.
            const int32_t needed = ucol_getSortKey(collator_, text, length, bytes_.data() + used_, int32_t(room));
            if (needed <= 0)
                throw std::runtime_error("no collation key for a name");
            if (size_t(needed) <= room) {
                // An offset rather than a pointer, because a later resize may move the buffer.
                offsets_.push_back(quint32(used_));
                used_ += size_t(needed);
                return;
            }
            bytes_.resize(std::max(bytes_.size() * 2, used_ + size_t(needed)));
        }
    }
    const char* key(size_t index) const { return reinterpret_cast<const char*>(bytes_.data() + offsets_[index]); }

private:
    UCollator* collator_ = nullptr;
    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
    std::vector<quint32> offsets_;
};

QStringView nameView(const ComparisonEntry& entry) {
    const QString& path = entry.relativePath();
    // Without a slash lastIndexOf gives -1, so the view starts at 0 and covers the whole path.
    return QStringView(path).sliced(path.lastIndexOf(u'/') + 1);
}

// The source side wins when both exist, so size and date order go by the source file.
const FileEntry* sortSide(const ComparisonEntry& entry) {
    return entry.sourceEntry ? &*entry.sourceEntry : entry.targetEntry ? &*entry.targetEntry : nullptr;
}

qint64 sizeKey(const ComparisonEntry& entry) {
    const FileEntry* side = sortSide(entry);
    return side ? side->size : 0;
}

qint64 dateKey(const ComparisonEntry& entry) {
    const FileEntry* side = sortSide(entry);
    // A missing or invalid date comes first in ascending order.
    if (!side || !side->modificationDate.isValid())
        return std::numeric_limits<qint64>::min();
    return side->modificationDate.toMSecsSinceEpoch();
}

/// Sorts positions by a precomputed key; stable, so equal keys keep their order.
template <typename Key, typename Less>
void sortByKey(std::vector<qint32>& positions, const std::vector<Key>& keys, Less less, bool ascending) {
    // keys[i] belongs to positions[i], so indices are sorted and the positions rearranged
    // afterwards. Positions 2, 4, 7 with keys 5, 9, 5 give the ascending indices 0, 2, 1 and so
    // the positions 2, 7, 4.
    std::vector<qint32> order(positions.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qint32 a, qint32 b) {
        // Descending swaps the arguments instead of reversing the result, so equal keys keep their
        // order here too: the example gives 4, 2, 7.
        return ascending ? less(keys[size_t(a)], keys[size_t(b)]) : less(keys[size_t(b)], keys[size_t(a)]);
    });
    std::vector<qint32> sorted(positions.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = positions[size_t(order[i])];
    positions.swap(sorted);
}

template <typename KeyOf>
void sortByNumber(std::vector<qint32>& positions, const ComparisonEntries& entries,
                  KeyOf keyOf, bool ascending) {
    std::vector<qint64> keys;
    keys.reserve(positions.size());
    for (qint32 position : positions)
        keys.push_back(keyOf(entries[size_t(position)]));
    sortByKey(positions, keys, std::less<qint64>(), ascending);
}

/// Later names first. Making the keys is the long part, so a stop is heeded there.
void sortByNameDescending(std::vector<qint32>& positions, const ComparisonEntries& entries,
                          std::stop_token stop) {
    NameKeys keys(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        // Leaves the positions unsorted; buildRowList asks for the stop again right after sorting
        // and drops them.
        if (i % 4096 == 0 && stop.stop_requested())
            return;
        keys.add(nameView(entries[size_t(positions[i])]));
    }
    // Pointers are taken only now that the buffer has stopped growing.
    std::vector<const char*> keyOfPosition;
    keyOfPosition.reserve(positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
        keyOfPosition.push_back(keys.key(i));
    sortByKey(positions, keyOfPosition, [](const char* a, const char* b) { return std::strcmp(a, b) < 0; }, false);
}

// The view points into the path passed in, so that string must outlive it. A path without a slash
// has an empty parent.
QStringView parentView(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringView() : QStringView(path).left(slash);
}

bool isRootFolder(QStringView folder) { return folder.isEmpty() || folder == u"."; }

/// Moves the files at the pair's root ahead of the rest, each group in its order: they have no
/// directory row, so after a folder's run they would read as files of that folder.
void leadWithRootFiles(std::vector<qint32>& positions, const ComparisonEntries& entries) {
    std::stable_partition(positions.begin(), positions.end(), [&entries](qint32 position) {
        return isRootFolder(parentView(entries[size_t(position)].relativePath()));
    });
}

/// The kept positions of one pair's tree, in tree order.
std::vector<qint32> keptPositions(const ComparisonTree& tree, const QString& prefix, const CompareFilter& filter) {
    std::vector<qint32> kept;
    const auto& entries = tree.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ComparisonEntry& entry = entries[i];
        // Directory entries are left out; buildRowList makes directory rows from the paths of the
        // files.
        if (entry.isDirectory() || entry.isTemporarilyExcluded || !filter.matches(entry))
            continue;
        if (!prefix.isEmpty() && !entry.relativePath().startsWith(prefix))
            continue;
        kept.push_back(qint32(i));
    }
    return kept;
}

/// Every directory row's folder collects the file rows at or below it. Consecutive file rows
/// of one folder form a run that joins the lists of the same folders, so folders are looked
/// up once per run; the lists are counted first and then filled in place.
void collectDirectoryChildren(CompareRowList& list) {
    // All keys go in before the lookups below, because a later insert could invalidate the
    // pointers kept in targets. A folder with several directory rows still has one entry.
    for (const CompareRow& row : list.rows)
        if (row.kind == CompareRow::Kind::directory)
            list.directoryChildren.insert({list.pairId(row), list.folders[size_t(row.index)]}, {});
    if (list.directoryChildren.isEmpty())
        return;
    struct Run {
        qint32 first = 0;
        qint32 end = 0;  // one past the last row
        size_t targetsBegin = 0;
    };
    // For the rows 0 a, 1 a/x, 2 a/y, 3 a/b, 4 a/b/z, where 0 and 3 are directories, the first run
    // covers rows 1 and 2 with target a, the second row 4 with targets a/b and a.
    std::vector<Run> runs;
    std::vector<CompareRowList::ChildSpan*> targets;  // of every run, one run after another
    quint16 lastPair = 0;
    QStringView lastFolder;
    for (qsizetype index = 0; index < list.size(); ++index) {
        const CompareRow& row = list.row(index);
        if (row.kind != CompareRow::Kind::file)
            continue;
        const QStringView folder = parentView(list.pairs[row.pair].tree->entries[size_t(row.index)].relativePath());
        // A directory or header row in between also ends a run, so a run is a range without gaps.
        if (runs.empty() || row.pair != lastPair || folder != lastFolder || runs.back().end != index) {
            lastPair = row.pair;
            lastFolder = folder;
            runs.push_back({qint32(index), qint32(index), targets.size()});
            // Climbs from the file's folder to the empty path; levels without a directory row add
            // no target.
            for (QString level = folder.toString();; level = parentPath(level)) {
                const auto found = list.directoryChildren.find({list.pairs[row.pair].id, level});
                if (found != list.directoryChildren.end())
                    targets.push_back(&found.value());
                if (level.isEmpty())
                    break;
            }
        }
        ++runs.back().end;
    }
    // A run's targets end where those of the next run begin; the last run takes the rest.
    const auto targetsOf = [&](size_t run) {
        const size_t end = run + 1 < runs.size() ? runs[run + 1].targetsBegin : targets.size();
        return std::span(targets).subspan(runs[run].targetsBegin, end - runs[run].targetsBegin);
    };
    // In the example a counts 3 rows and a/b counts 1.
    for (size_t run = 0; run < runs.size(); ++run)
        for (CompareRowList::ChildSpan* span : targetsOf(run))
            span->count += runs[run].end - runs[run].first;
    qsizetype total = 0;
    for (CompareRowList::ChildSpan& span : list.directoryChildren) {
        // Each folder gets its own stretch of childRows. The count goes back to zero because the
        // last pass uses it as the write position.
        span.offset = total;
        total += span.count;
        span.count = 0;
    }
    // A file row takes one slot for each listed folder above it, so the example needs 4 slots for
    // 3 files.
    list.childRows.resize(size_t(total));
    // Runs are visited in row order, so each folder's rows come out ascending, and each count ends
    // at its value from the first pass.
    for (size_t run = 0; run < runs.size(); ++run)
        for (CompareRowList::ChildSpan* span : targetsOf(run))
            for (qint32 row = runs[run].first; row < runs[run].end; ++row)
                list.childRows[size_t(span->offset + span->count++)] = row;
}

} // namespace

// Lower ranks lead in ascending order: deletions, then copies, conflicts, skipped and at last
// identical files.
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

void sortIndices(std::vector<qint32>& positions, const ComparisonEntries& entries, SortState sort,
                 std::stop_token stop) {
    switch (sort.order) {
    // Ascending order takes the positions as they came, so it relies on the tree's own order being
    // the one by name.
    case SortOrder::name:
        if (!sort.ascending)
            sortByNameDescending(positions, entries, stop);
        return;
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

// Null means stopped; a finished list may be empty but is not null.
std::shared_ptr<const CompareRowList> buildRowList(CompareRowRequest request, std::stop_token stop) {
    auto list = std::make_shared<CompareRowList>();
    // Moved in first, because the tree pointers and folder views taken below lead into this
    // member; it must not change afterwards.
    list->trees = std::move(request.trees);
    // Counts the pairs of the request, so a list scoped to one of several pairs still shows its
    // header.
    const bool showPairHeaders = request.pairOrder.size() > 1;
    // The closing slash keeps the folder docs from also matching docs2/a.
    const QString prefix = request.selectedFolder.isEmpty() ? QString() : composedPath(request.selectedFolder) + u'/';
    const bool nameOrder = request.sort.order == SortOrder::name;

    QList<QUuid> listed = request.pairOrder;
    // A scope that is not in the pair order leaves nothing to list.
    if (request.scopePairId)
        listed = request.pairOrder.contains(*request.scopePairId) ? QList<QUuid>{*request.scopePairId} : QList<QUuid>{};

    for (const QUuid& pairId : listed) {
        const auto found = list->trees.constFind(pairId);
        if (found == list->trees.cend())
            continue;
        const ComparisonTree& tree = found.value();
        std::vector<qint32> positions = keptPositions(tree, prefix, request.filter);
        // A pair without kept files gets no header and no place in list->pairs.
        if (positions.empty())
            continue;
        if (stop.stop_requested())
            return nullptr;
        sortIndices(positions, tree.entries, request.sort, stop);
        if (stop.stop_requested())
            return nullptr;
        // Has to follow the sort, which would mix the root files in again.
        if (nameOrder)
            leadWithRootFiles(positions, tree.entries);

        const auto pair = quint16(list->pairs.size());
        // -1 marks an entry without a row; the loop below fills in the kept ones.
        list->pairs.push_back({pairId, &tree, std::vector<qint32>(tree.entries.size(), -1)});
        // Good for this round only, as the next push_back on pairs may move the element.
        auto& rowOfEntry = list->pairs.back().rowOfEntry;
        auto& rows = list->rows;
        // Room for the header and a guess of one directory row per ten files; a wrong guess costs
        // only time.
        rows.reserve(rows.size() + positions.size() + (nameOrder ? positions.size() / 10 : 0) + 1);
        if (showPairHeaders)
            rows.push_back({CompareRow::Kind::pairHeader, pair, 0});
        bool hasPrevious = false;
        QStringView previousFolder;
        for (qint32 position : positions) {
            if (nameOrder) {
                const QStringView folder = parentView(tree.entries[size_t(position)].relativePath());
                // Descending order goes by file name across folders, so a folder can come up again
                // and then gets another directory row.
                if (!hasPrevious || folder != previousFolder) {
                    hasPrevious = true;
                    previousFolder = folder;
                    if (!isRootFolder(folder)) {
                        rows.push_back({CompareRow::Kind::directory, pair, qint32(list->folders.size())});
                        list->folders.push_back(folder.toString());
                    }
                }
            }
            // Read before the push, so the size is the index the new row will have.
            rowOfEntry[size_t(position)] = qint32(rows.size());
            rows.push_back({CompareRow::Kind::file, pair, position});
        }
    }
    if (stop.stop_requested())
        return nullptr;

    // Runs last because it stores row numbers, which are final only now.
    collectDirectoryChildren(*list);
    return list;
}

const ComparisonEntry* CompareRowList::fileEntry(qsizetype index) const {
    if (index < 0 || index >= size())
        return nullptr;
    const CompareRow& r = row(index);
    // The index of a directory row counts folders, not entries, so the kind is checked before it
    // is used.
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

// None when the pair is not listed, its tree lacks the path, or the entry was filtered out and has
// no row.
std::optional<qsizetype> CompareRowList::rowOf(const CompareRowID& file) const {
    for (const ListedPair& pair : pairs) {
        if (pair.id != file.pairId)
            continue;
        const std::optional<std::size_t> index = pair.tree->indexOf(file.path);
        if (!index)
            return std::nullopt;
        const qint32 row = pair.rowOfEntry[*index];
        return row < 0 ? std::nullopt : std::optional<qsizetype>(row);
    }
    return std::nullopt;
}

std::span<const qint32> CompareRowList::childrenOf(qsizetype directoryRow) const {
    const std::optional<CompareRowID> id = rowID(directoryRow);
    // rowID() is asked first because it rejects an index out of range, which row() is then spared.
    if (!id || row(directoryRow).kind != CompareRow::Kind::directory)
        return {};
    const auto found = directoryChildren.constFind(*id);
    if (found == directoryChildren.cend())
        return {};
    // A view into childRows holding row numbers of this list, so it must not outlive the list.
    return std::span<const qint32>(childRows).subspan(size_t(found->offset), size_t(found->count));
}

} // namespace ordel

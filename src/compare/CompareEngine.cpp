#include "compare/CompareEngine.h"

#include "compare/TimeTolerance.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

namespace ordel::CompareEngine {

namespace {

/// Each side's listing is sorted on four threads once it is this long.
constexpr size_t kParallelSortMinimum = 50'000;
constexpr size_t kSampleSize = 256;

/// A listing position with its path in NFC, for sorting without normalising at every step.
struct SortKey {
    const QChar* data;
    quint32 size : 31;
    /// The path holds a unit of U+D800 or above, where UTF-16 order and code point order part.
    quint32 hasHighUnits : 1;
    quint32 index;

    SortKey(const QString& path, quint32 position)
        : data(path.constData()), size(quint32(path.size())), hasHighUnits(holdsHighUnits(path)), index(position) {}

    QStringView path() const { return {data, qsizetype(size)}; }

    static bool holdsHighUnits(QStringView path) {
        return std::any_of(path.begin(), path.end(), [](QChar unit) { return unit.unicode() >= 0xD800; });
    }
};

/// Code point order of two keys; paths below U+D800 throughout take Qt's vectorised compare.
int compareKeys(const SortKey& a, const SortKey& b) {
    if (!a.hasHighUnits && !b.hasHighUnits)
        return a.path().compare(b.path());
    return compareCodePoints(a.path(), b.path());
}

/// Path order, and listing order between equal paths: a total order, so an unstable sort
/// gives the stable result without the merge buffer a stable sort needs.
bool keyLess(const SortKey& a, const SortKey& b) {
    const int order = compareKeys(a, b);
    return order != 0 ? order < 0 : a.index < b.index;
}

/// Sorts over four threads without extra memory: the keys are split in place into four
/// ranges around splitters drawn from a sample, then each range is sorted on a thread of its
/// own. A listing of a million paths spends most of its comparison here.
void sortKeys(std::vector<SortKey>& keys) {
    if (keys.size() < kParallelSortMinimum) {
        std::sort(keys.begin(), keys.end(), keyLess);
        return;
    }
    std::vector<SortKey> sample;
    for (size_t i = 0; i < kSampleSize; ++i)
        sample.push_back(keys[keys.size() * i / kSampleSize]);
    std::sort(sample.begin(), sample.end(), keyLess);
    const SortKey splitters[3] = {sample[kSampleSize / 4], sample[kSampleSize / 2], sample[kSampleSize * 3 / 4]};
    auto below = [](const SortKey& splitter) { return [&splitter](const SortKey& key) { return keyLess(key, splitter); }; };
    const auto middle = std::partition(keys.begin(), keys.end(), below(splitters[1]));
    auto first = keys.begin(), last = keys.end(), lower = first, upper = middle;
    {
        std::jthread right([&] { upper = std::partition(middle, last, below(splitters[2])); });
        lower = std::partition(first, middle, below(splitters[0]));
    }
    std::jthread sorters[3] = {std::jthread([&] { std::sort(lower, middle, keyLess); }),
                               std::jthread([&] { std::sort(middle, upper, keyLess); }),
                               std::jthread([&] { std::sort(upper, last, keyLess); })};
    std::sort(first, lower, keyLess);
}

/// The listing's positions in path order (stable). `composedCopies` keeps alive the NFC
/// forms of the paths that are not NFC already.
std::vector<SortKey> sortedKeys(const FileListing& listing, std::vector<QString>& composedCopies) {
    std::vector<SortKey> keys;
    keys.reserve(listing.size());
    for (quint32 i = 0; i < listing.size(); ++i) {
        const QString& path = listing[i].relativePath;
        QString composed = composedPath(path);
        if (composed.constData() != path.constData() && composed != path) {
            composedCopies.push_back(std::move(composed));
            keys.emplace_back(composedCopies.back(), i);
        } else {
            keys.emplace_back(path, i);
        }
    }
    sortKeys(keys);
    return keys;
}

/// Listings come in scan order and are visited in path order, so every entry copied into the
/// tree (and the text header its copy counts a reference in) is a cache miss: ask for them a
/// few keys early, the entry first and its text once the entry has arrived.
void prefetchAhead(const SortKey* key, const std::vector<SortKey>& keys, const FileListing& listing) {
    constexpr ptrdiff_t kEntryDistance = 16, kTextDistance = 8;
    const SortKey* end = keys.data() + keys.size();
    if (end - key > kEntryDistance)
        __builtin_prefetch(&listing[key[kEntryDistance].index]);
    if (end - key > kTextDistance)
        __builtin_prefetch(listing[key[kTextDistance].index].relativePath.constData());
}

/// Walks two sorted key lists together, handing each path's source and target key (either
/// may be null) to `visit` in path order.
template <typename Visit>
void mergeKeys(const std::vector<SortKey>& source, const std::vector<SortKey>& target, Visit&& visit) {
    size_t s = 0, t = 0;
    while (s < source.size() || t < target.size()) {
        const int order = s == source.size()   ? 1
                          : t == target.size() ? -1
                                               : compareKeys(source[s], target[t]);
        visit(order <= 0 ? &source[s] : nullptr, order >= 0 ? &target[t] : nullptr);
        s += order <= 0;
        t += order >= 0;
    }
}

size_t mergedCount(const std::vector<SortKey>& source, const std::vector<SortKey>& target) {
    size_t count = 0;
    mergeKeys(source, target, [&count](const SortKey*, const SortKey*) { ++count; });
    return count;
}

/// In one-way modes the source wins; two-way the newer side, a tie is a conflict.
FileAction byDates(const FileEntry& source, const FileEntry& target, SyncMode mode) {
    if (mode != SyncMode::twoWay)
        return FileAction::copyToTarget;
    if (source.modificationDate > target.modificationDate)
        return FileAction::copyToTarget;
    if (source.modificationDate < target.modificationDate)
        return FileAction::copyToSource;
    return FileAction::conflict;
}

FileAction decideOneSided(bool hasSource, SyncMode mode) {
    if (hasSource)
        return FileAction::copyToTarget;
    switch (mode) {
    case SyncMode::mirror: return FileAction::deleteFromTarget;
    case SyncMode::update: return FileAction::skip;
    case SyncMode::twoWay: return FileAction::copyToSource;
    }
    return FileAction::skip;
}

/// The decision for a path present on both sides; nullopt when it waits for the digests.
std::optional<FileAction> decideBoth(const FileEntry& source, const FileEntry& target,
                                     bool byContent, SyncMode mode) {
    if (source.isDirectory)
        return FileAction::identical;
    if (source.isLink() && target.isLink())
        return pathsEqual(*source.symlinkTarget, *target.symlinkTarget) ? FileAction::identical
                                                                         : byDates(source, target, mode);
    if (source.isLink() || target.isLink())
        return byDates(source, target, mode);
    if (byContent) {
        if (source.size == target.size)
            return std::nullopt;
        return byDates(source, target, mode);
    }
    if (source.size == target.size && sameModificationTime(source.modificationDate, target.modificationDate))
        return FileAction::identical;
    return byDates(source, target, mode);
}

std::optional<QString> digestOrNothing(const ContentDigest& digest, const FileEntry& entry) {
    try {
        // An empty text is no digest: two of them must not make two files identical.
        QString answer = digest(entry);
        return answer.isEmpty() ? std::nullopt : std::optional(std::move(answer));
    } catch (...) {
        // A digest that cannot be had means the files are treated as different.
        return std::nullopt;
    }
}

/// Decides the waiting entries by content, on a small pool of workers.
void decideByContent(ComparisonEntries& entries, const std::vector<size_t>& waiting,
                     SyncMode mode, const ContentDigest& sourceDigest,
                     const ContentDigest& targetDigest) {
    // Taken here, on one thread: writing access to the entries is for one thread at a time.
    std::vector<ComparisonEntry*> decided;
    decided.reserve(waiting.size());
    for (size_t index : waiting)
        decided.push_back(&entries[index]);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < decided.size(); i = next++) {
            ComparisonEntry& entry = *decided[i];
            const auto sourceHash = digestOrNothing(sourceDigest, *entry.sourceEntry);
            const auto targetHash = sourceHash ? digestOrNothing(targetDigest, *entry.targetEntry) : std::nullopt;
            entry.decide(sourceHash && targetHash && *sourceHash == *targetHash
                             ? FileAction::identical
                             : byDates(*entry.sourceEntry, *entry.targetEntry, mode));
        }
    };
    const size_t workerCount = std::min<size_t>(kDigestConcurrency, waiting.size());
    std::vector<std::jthread> workers;
    for (size_t i = 1; i < workerCount; ++i)
        workers.emplace_back(work);
    if (workerCount > 0)
        work();
}

} // namespace

ComparisonTree buildComparison(const FileListing& source, const FileListing& target,
                               ComparisonMethod method, SyncMode mode, const FolderPair& pair,
                               const ContentDigest& sourceDigest, const ContentDigest& targetDigest) {
    std::vector<QString> sourceComposed, targetComposed;
    auto targetSort = std::async(std::launch::async, [&] { return sortedKeys(target, targetComposed); });
    const std::vector<SortKey> sourceKeys = sortedKeys(source, sourceComposed);
    const std::vector<SortKey> targetKeys = targetSort.get();

    const bool byContent = method == ComparisonMethod::contentHash && sourceDigest && targetDigest;
    ComparisonTree tree;
    tree.pairId = pair.id;
    // Reserved exactly: growing a vector of a million entries would briefly hold it twice.
    tree.entries.reserve(mergedCount(sourceKeys, targetKeys));
    std::vector<size_t> waitingForDigests;
    mergeKeys(sourceKeys, targetKeys, [&](const SortKey* sourceKey, const SortKey* targetKey) {
        if (sourceKey)
            prefetchAhead(sourceKey, sourceKeys, source);
        if (targetKey)
            prefetchAhead(targetKey, targetKeys, target);
        ComparisonEntry entry;
        if (sourceKey)
            entry.sourceEntry = source[sourceKey->index];
        if (targetKey)
            entry.targetEntry = target[targetKey->index];
        if (!sourceKey || !targetKey)
            entry.decide(decideOneSided(sourceKey, mode));
        else if (auto decided = decideBoth(*entry.sourceEntry, *entry.targetEntry, byContent, mode))
            entry.decide(*decided);
        else
            waitingForDigests.push_back(tree.entries.size());
        tree.entries.push_back(std::move(entry));
    });
    decideByContent(tree.entries, waitingForDigests, mode, sourceDigest, targetDigest);
    return tree;
}

void detectCaseConflicts(ComparisonTree& tree, bool onTarget) {
    auto takesPart = [onTarget](const ComparisonEntry& entry) {
        if (entry.isDirectory())
            return false;
        if (entry.action == FileAction::conflict)
            return true;
        if (onTarget)
            return entry.action == FileAction::copyToTarget
                   || (entry.targetEntry && entry.action != FileAction::deleteFromTarget);
        return entry.action == FileAction::copyToSource
               || (entry.sourceEntry && entry.action != FileAction::deleteFromSource);
    };
    // Group by the lower-case form: count each form, then mark every member of a group of two.
    std::vector<QString> foldedPaths(tree.entries.size());
    QHash<QString, int> groupSizes;
    for (size_t i = 0; i < tree.entries.size(); ++i)
        if (takesPart(tree.entries[i])) {
            foldedPaths[i] = composedPath(tree.entries[i].relativePath().toLower());
            ++groupSizes[foldedPaths[i]];
        }
    for (size_t i = 0; i < tree.entries.size(); ++i)
        if (!foldedPaths[i].isNull() && groupSizes.value(foldedPaths[i]) > 1)
            tree.entries[i].decide(FileAction::caseConflict);
}

namespace {

/// The parents of a side's items and the folders among them.
struct SidePaths {
    PathSet parents;
    PathSet folders;

    /// Whether some ancestor of the path is a folder of this side that holds no item of it.
    bool liesInEmptiedFolder(const QString& path) const {
        for (QString ancestor = parentPath(path); !ancestor.isEmpty(); ancestor = parentPath(ancestor))
            if (folders.contains(ancestor) && !parents.contains(ancestor))
                return true;
        return false;
    }
};

bool unchanged(const FileEntry& item, qint64 recordedSize, const QDateTime& recordedDate) {
    return item.size == recordedSize && sameModificationTime(recordedDate, item.modificationDate);
}

/// An item vanished from the other side: delete it there too when nothing says otherwise.
std::optional<FileAction> decideVanished(const FileEntry& remaining, const BaselineRecord& record,
                                         const QDateTime& recordedDate, bool otherListingEmpty,
                                         const SidePaths& otherSide, FileAction deletion) {
    if (otherListingEmpty || otherSide.liesInEmptiedFolder(remaining.relativePath))
        return std::nullopt;
    if (remaining.isDirectory != record.isDirectory)
        return std::nullopt;
    if (remaining.isDirectory || unchanged(remaining, record.size, recordedDate))
        return deletion;
    return std::nullopt;
}

std::optional<FileAction> decideChanged(const FileEntry& source, const FileEntry& target,
                                        const BaselineRecord& record) {
    const bool sourceUnchanged = unchanged(source, record.size, record.sourceDate);
    if (record.isDirectory)
        return target.isDirectory ? FileAction::copyToTarget : FileAction::conflict;
    if (target.isDirectory)
        return sourceUnchanged ? FileAction::copyToSource : FileAction::conflict;
    const bool targetUnchanged = unchanged(target, record.size, record.targetDate);
    if (sourceUnchanged && targetUnchanged)
        return std::nullopt;
    if (sourceUnchanged)
        return FileAction::copyToSource;
    return targetUnchanged ? FileAction::copyToTarget : FileAction::conflict;
}

} // namespace

void applyBaseline(ComparisonTree& tree, const BaselineRecords& memory, bool sourceListingEmpty,
                   bool targetListingEmpty) {
    if (memory.isEmpty())
        return;
    SidePaths sourceSide, targetSide;
    for (const ComparisonEntry& entry : tree.entries) {
        for (auto [item, side] : {std::pair{&entry.sourceEntry, &sourceSide}, std::pair{&entry.targetEntry, &targetSide}}) {
            if (!*item)
                continue;
            side->parents.insert(entry.parentPath());
            // The entry's kind, not the item's: a source folder facing a target file still
            // counts as a folder on the target, which keeps what lay in it.
            if (entry.isDirectory())
                side->folders.insert(entry.relativePath());
        }
    }
    for (ComparisonEntry& entry : tree.entries) {
        const BaselineRecord* record = memory.find(entry.relativePath());
        if (!record)
            continue;
        std::optional<FileAction> decided;
        if (!entry.sourceEntry)
            decided = decideVanished(*entry.targetEntry, *record, record->targetDate, sourceListingEmpty,
                                     sourceSide, FileAction::deleteFromTarget);
        else if (!entry.targetEntry)
            decided = decideVanished(*entry.sourceEntry, *record, record->sourceDate, targetListingEmpty,
                                     targetSide, FileAction::deleteFromSource);
        else if (!entry.isDirectory() && entry.action != FileAction::identical)
            decided = decideChanged(*entry.sourceEntry, *entry.targetEntry, *record);
        if (decided)
            entry.decide(*decided);
    }
}

} // namespace ordel::CompareEngine

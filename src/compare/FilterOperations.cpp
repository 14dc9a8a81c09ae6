// Filter operations on whole jobs, listings and comparison trees.
#include "compare/FilterEngine.h"

#include <functional>

namespace ordel::FilterEngine {

FilterSet effectiveFilters(const std::optional<FilterSet>& pairFilters, const FilterSet& jobFilters) {
    const FilterSet job = jobFilters.removingEmptyPatterns();
    if (!pairFilters)
        return job;
    // Empty patterns go before the test below: a pair whose includes are all empty strings counts
    // as having none and keeps the job's includes.
    const FilterSet pair = pairFilters->removingEmptyPatterns();
    FilterSet effective = job;
    if (!pair.includes.isEmpty())
        effective.includes = pair.includes;
    effective.excludes += pair.excludes;
    effective.newestOnly += pair.newestOnly;
    return effective;
}

const QRegularExpression& dateStampExpression() {
    // Built once and shared by all callers. After the day, "T1200" belongs to the stamp, but a
    // space and "1200" does not, because that branch needs a separator between hours and minutes.
    static const QRegularExpression expression(
        QStringLiteral("\\d{4}-\\d{2}-\\d{2}(T\\d{2}[:.-]?\\d{2}([:.-]?\\d{2})?(_[0-9A-Za-z]{1,8})?"
                       "| \\d{2}[:.-]\\d{2}([:.-]\\d{2})?)?"),
        QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

namespace {

/// The parent folder, "/" and the name without its date stamp; none without a stamp.
std::optional<QString> seriesKey(const FileEntry& entry) {
    const QString name = entry.name();
    const QRegularExpressionMatch stamp = dateStampExpression().match(name);
    if (!stamp.hasMatch())
        return std::nullopt;
    QString stem = name;
    // Only the first stamp is cut out, so "db-<stamp>.sql" gives "db-.sql". With the parent folder
    // in the key, equal names in different folders form separate series.
    stem.remove(stamp.capturedStart(), stamp.capturedLength());
    return parentPath(entry.relativePath) + u'/' + stem;
}

/// A plain file one of the newest-only patterns selects, with its series key.
std::optional<QString> selectedSeries(const FileEntry& entry, const ScanFilter& selection) {
    // The newest-only patterns were loaded as excludes, so "excluded" means "selected" here. A
    // pattern ending in "/" is directory-only and therefore selects no file.
    if (entry.isDirectory || entry.isSymlink || !selection.isFileExcluded(entry.relativePath))
        return std::nullopt;
    return seriesKey(entry);
}

bool newerThan(const FileEntry& candidate, const FileEntry& current) {
    if (candidate.modificationDate != current.modificationDate)
        return candidate.modificationDate > current.modificationDate;
    // On equal dates the path that sorts later wins, which makes the result independent of the
    // listing order.
    return pathLess(current.relativePath, candidate.relativePath);
}

QString caseFolded(const QString& path) { return composedPath(path.toLower()); }

} // namespace

NewestOnlyReduction applyNewestOnly(const FileListing& source, const FileListing& target,
                                    const QStringList& newestOnlyPatterns) {
    const ScanFilter selection(newestOnlyPatterns, {});
    if (!selection.hasExcludes())
        return {source, {}};

    // The pointers refer to elements of `source`, which stays unchanged while they are in use.
    QHash<QString, std::vector<const FileEntry*>> series;
    for (const FileEntry& entry : source)
        if (const auto key = selectedSeries(entry, selection))
            series[*key].push_back(&entry);

    QHash<QString, QString> newest;
    PathMap<QString> superseded;
    for (auto group = series.cbegin(); group != series.cend(); ++group) {
        // A group exists only through a push_back, so it has at least one member.
        const FileEntry* winner = group.value().front();
        for (const FileEntry* member : group.value())
            if (newerThan(*member, *winner))
                winner = member;
        newest.insert(group.key(), winner->relativePath);
        for (const FileEntry* member : group.value())
            if (member != winner)
                superseded.insert(member->relativePath, winner->relativePath);
    }
    // Target files never compete for newest. If the source's newest is from day 3, target files
    // from days 2 and 4 both map to it; a series without a source member is left alone.
    for (const FileEntry& entry : target) {
        const auto key = selectedSeries(entry, selection);
        if (!key || !newest.contains(*key))
            continue;
        const QString& newestPath = newest[*key];
        // A target file whose path differs from the newest one only in letter case is that same
        // file, not an older member.
        if (caseFolded(entry.relativePath) != caseFolded(newestPath))
            superseded.insert(entry.relativePath, newestPath);
    }
    if (superseded.isEmpty())
        return {source, {}};

    // The map has been moved into the result, so the loop must ask `reduction.supersededBy`, no
    // longer `superseded`.
    NewestOnlyReduction reduction{{}, std::move(superseded)};
    for (const FileEntry& entry : source)
        if (!reduction.supersededBy.contains(entry.relativePath))
            reduction.source.push_back(entry);
    return reduction;
}

ComparisonTree refilterTree(const ComparisonTree& tree, const std::optional<FilterSet>& pairFilters,
                            const FilterSet& jobFilters) {
    const FilterSet filters = effectiveFilters(pairFilters, jobFilters);
    const ScanFilter filter(filters.excludes, filters.includes);
    DirectoryDecisionCache decisions;
    // Holds one verdict per entry at the same index, so the entries must keep their order until
    // the last loop.
    std::vector<bool> passes(tree.entries.size());
    for (size_t i = 0; i < tree.entries.size(); ++i) {
        const FileEntry& item = tree.entries[i].item();
        passes[i] = item.isDirectory
                        ? filter.directoryDecision(item.relativePath, decisions) != DirectoryDecision::pruned
                        : filter.keepsEntry(item.relativePath, item.symlinkTarget.has_value(), decisions);
    }
    // A folder may have passed only because an include could match below it. With include "*.txt",
    // folder "a" holding just "a/b.jpg" passes above, then drops out here because nothing in it
    // was kept.
    if (filter.hasIncludes()) {
        FileListing passed;
        for (size_t i = 0; i < tree.entries.size(); ++i)
            if (passes[i] && (tree.entries[i].sourceEntry || tree.entries[i].targetEntry))
                passed.push_back(tree.entries[i].item());
        PathSet surviving;
        for (const FileEntry& entry : filter.pruneDirectories(passed))
            surviving.insert(entry.relativePath);
        for (size_t i = 0; i < tree.entries.size(); ++i)
            passes[i] = passes[i] && surviving.contains(tree.entries[i].relativePath());
    }

    // Only what filters left out is judged again. The action stays untouched either way, so
    // an entry the filters let through again comes back with the user's choice.
    ComparisonTree refiltered = tree;
    for (size_t i = 0; i < refiltered.entries.size(); ++i) {
        ComparisonEntry& entry = refiltered.entries[i];
        entry.isTemporarilyExcluded = entry.isExcludedByHand || !passes[i];
    }
    return refiltered;
}

void excludeMatching(ComparisonTree& tree, const QString& pattern) {
    const CompiledPattern compiled(pattern);
    const auto matches = [&](const QString& candidate) {
        return compiled.mayMatch(candidate) && compiled.matches(PathKey(candidate, compiled.needs()));
    };
    // A folder the pattern matches takes everything below it along, as the filters and the sync
    // do once the pattern stands in the job: the table must not list work the sync then skips.
    QHash<QString, bool> folderVerdicts;
    // Climbs towards the root until a folder matches and remembers the verdict for each folder
    // visited. With pattern "tmp", "a/tmp/x" does not match itself but is excluded through
    // "a/tmp". The empty path ends the recursion. It is a std::function because a plain lambda
    // cannot call itself by name.
    const std::function<bool(const QString&)> folderExcluded = [&](const QString& folder) {
        if (folder.isEmpty())
            return false;
        if (const auto known = folderVerdicts.constFind(folder); known != folderVerdicts.cend())
            return known.value();
        const bool excluded = matches(folder + u'/') || folderExcluded(parentPath(folder));
        folderVerdicts.insert(folder, excluded);
        return excluded;
    };

    // Neighbours in path order mostly share their folder: its verdict is kept at hand.
    QString lastParent;
    bool lastParentExcluded = folderExcluded(lastParent);
    const ComparisonEntries& read = tree.entries; // reading copies nothing of a shared tree
    for (std::size_t index = 0; index < read.size(); ++index) {
        const ComparisonEntry& entry = read[index];
        if (entry.isTemporarilyExcluded)
            continue;
        const QString& path = entry.relativePath();
        // For a top-level entry lastIndexOf gives -1, which is raised to 0 so that the parent
        // becomes the empty path. The view avoids building a string for entries that stay in the
        // same folder.
        const QStringView parent = QStringView(path).left(std::max<qsizetype>(0, path.lastIndexOf(u'/')));
        if (parent != lastParent) {
            lastParent = parent.toString();
            lastParentExcluded = folderExcluded(lastParent);
        }
        // A folder goes through `folderExcluded`, which tests it with "/" appended and stores the
        // verdict its children will need.
        const bool excluded = lastParentExcluded || (entry.isDirectory() ? folderExcluded(path) : matches(path));
        // Writing only where the flag changes leaves the other shared blocks uncopied.
        // `isExcludedByHand` stays unset, so `refilterTree` can bring the entry back.
        if (excluded)
            tree.entries[index].isTemporarilyExcluded = true;
    }
}

} // namespace ordel::FilterEngine

/*
 * Holds the rules behind editing a filter set: ready-made pattern lists, merging one into a list
 * being edited, access to one list of a set by enum, and the choice of note shown beside a list.
 * The preset text and the merge are separate, so a caller passes the result of one to the other.
 * The note functions return only a localisation key, an optional count and a warning flag.
 */
#include "app/FilterListEditing.h"

#include <algorithm>

namespace ordel {

namespace {

// A list holding nothing but empty texts counts as having no pattern, so a blank row in an editor
// does not raise a warning.
bool hasNonEmpty(const QStringList& list) {
    return std::any_of(list.begin(), list.end(), [](const QString& entry) { return !entry.isEmpty(); });
}

} // namespace

QStringList appendMissingPatterns(QStringList list, const QStringList& preset) {
    // The check runs against the growing list, so a pattern repeated inside the preset is added
    // once as well. Patterns differing only in letter case stay separate: a list with "Build/"
    // still receives "build/".
    for (const QString& pattern : preset)
        if (!list.contains(pattern, Qt::CaseSensitive))
            list.append(pattern);
    return list;
}

QStringList presetPatterns(FilterPreset preset) {
    switch (preset) {
    case FilterPreset::macos:
        return {QStringLiteral(".DS_Store"), QStringLiteral("._*"), QStringLiteral(".Trashes/"),
                QStringLiteral(".Spotlight-V100/"), QStringLiteral(".fseventsd/"), QStringLiteral(".TemporaryItems/"),
                QStringLiteral("Thumbs.db")};
    case FilterPreset::dev:
        return {QStringLiteral(".git/"),          QStringLiteral(".build/"),   QStringLiteral(".swiftpm/"),
                QStringLiteral("DerivedData/"),   QStringLiteral("*.xcodeproj/"), QStringLiteral("*.xcworkspace/"),
                QStringLiteral("Packages/"),      QStringLiteral("Pods/"),     QStringLiteral("node_modules/"),
                QStringLiteral("dist/"),          QStringLiteral(".next/"),    QStringLiteral(".nuxt/"),
                QStringLiteral(".npm/"),          QStringLiteral(".yarn/"),    QStringLiteral("vendor/"),
                QStringLiteral("__pycache__/"),   QStringLiteral("*.pyc"),     QStringLiteral(".venv/"),
                QStringLiteral("venv/"),          QStringLiteral(".gradle/"),  QStringLiteral("build/"),
                QStringLiteral(".cache/"),        QStringLiteral(".terraform/")};
    case FilterPreset::media:
        return {QStringLiteral("*.mkv"), QStringLiteral("*.avi"), QStringLiteral("*.mp4"), QStringLiteral("*.mov"),
                QStringLiteral("*.wmv")};
    }
    return {};
}

QStringList& filterList(FilterSet& set, FilterList which) {
    switch (which) {
    case FilterList::includes:
        return set.includes;
    case FilterList::excludes:
        return set.excludes;
    case FilterList::newestOnly:
        break;
    }
    return set.newestOnly;
}

const QStringList& filterList(const FilterSet& set, FilterList which) {
    // The cast is sound because the other overload only selects a member and writes nothing, and
    // the result leaves here as a const reference. Keep that overload free of changes to the set.
    return filterList(const_cast<FilterSet&>(set), which);
}

FilterNote pairIncludesNote(const FilterSet& jobFilters, const FilterSet& pairFilters) {
    const qint64 jobIncludes = jobFilters.removingEmptyPatterns().includes.size();
    const bool pairHasIncludes = hasNonEmpty(pairFilters.includes);
    if (jobIncludes == 0)
        return {QStringLiteral("filters.includes.note"), std::nullopt, false};
    // With two job includes, a pair holding "*.txt" gives the warning note with count 2; a pair
    // holding only empty texts gives the "keep" note with the same 2.
    if (pairHasIncludes)
        return {QStringLiteral("filters.pair.includes.note %lld"), jobIncludes, true};
    return {QStringLiteral("filters.pair.includes.keep %lld"), jobIncludes, false};
}

FilterNote newestOnlyNote(SyncMode mode, const QStringList& newestOnly) {
    // Two-way mode has its own note, which becomes a warning once the list holds a non-empty
    // pattern.
    if (mode == SyncMode::twoWay)
        return {QStringLiteral("filters.newestOnly.twoWay"), std::nullopt, hasNonEmpty(newestOnly)};
    return {QStringLiteral("filters.newestOnly.note"), std::nullopt, false};
}

} // namespace ordel

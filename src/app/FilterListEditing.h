#pragma once

#include "model/SyncJob.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ordel {

/// The preset's patterns missing from the list, appended in the preset's order.
QStringList appendMissingPatterns(QStringList list, const QStringList& preset);

enum class FilterPreset { macos, dev, media };
QStringList presetPatterns(FilterPreset preset);

/// Which list of a filter set.
enum class FilterList { includes, excludes, newestOnly };
QStringList& filterList(FilterSet& set, FilterList which);
const QStringList& filterList(const FilterSet& set, FilterList which);

/// The note under a pair's include list: the key and its count (none when the key takes none),
/// and whether it is a warning.
struct FilterNote {
    QString key;
    std::optional<qint64> count;
    bool isWarning = false;
};
FilterNote pairIncludesNote(const FilterSet& jobFilters, const FilterSet& pairFilters);
/// The newest-only note of a scope whose newest-only list is `newestOnly`.
FilterNote newestOnlyNote(SyncMode mode, const QStringList& newestOnly);

} // namespace ordel

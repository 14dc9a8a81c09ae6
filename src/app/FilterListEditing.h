#pragma once

#include "model/SyncJob.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ordel {

/// The entries joined by line feeds, no line feed after the last one.
QString textFromPatterns(const QStringList& patterns);
/// The text split at every line feed, empty pieces kept (the empty text is one empty entry).
/// The carriage return of a pasted CRLF line end is dropped; other characters, no-break spaces
/// included, are kept exactly.
QStringList patternsFromText(const QString& text);
/// The raw text of an editor's document with its paragraph and line separators (U+2029, U+2028)
/// as line feeds; nothing else is touched.
QString plainTextFromDocument(const QString& rawText);

/// Wildcard names first (0), then plain names (1), relative paths (2), anchored paths by depth.
int patternRank(const QString& pattern);
/// The pattern without its leading "/" and "*", in lower case; the pattern itself when nothing is left.
QString patternSortKey(const QString& pattern);
/// The entries that are not blank, stably ordered by rank and then by key in natural order.
QStringList sortedPatterns(const QStringList& patterns);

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

#pragma once
// The text form of a pattern list, one pattern per line, and the order its sort button gives.

#include <QString>
#include <QStringList>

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

} // namespace ordel

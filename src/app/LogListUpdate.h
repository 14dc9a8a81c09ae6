#pragma once

#include "model/LogLine.h"

#include <QList>
#include <QtGlobal>

namespace ordel {

/// The lines a log view shows: the number of the first one (as the application state numbers a
/// job's run log) and how many follow it.
struct RenderedLog {
    qint64 firstLine = 0;
    qsizetype count = 0;
};

/// How a log view brings its text in line with the current lines: cut `dropLines` lines from the
/// top and append the lines from `appendFrom` on, or rebuild the whole text.
struct LogListUpdate {
    enum class Kind { unchanged, edit, rebuild };
    Kind kind = Kind::unchanged;
    qsizetype dropLines = 0;
    qsizetype appendFrom = 0;

    bool operator==(const LogListUpdate&) const = default;
};

/// Decided from the line numbers alone, in constant time: the shown lines continue into the
/// current ones when the current first line lies within them.
LogListUpdate planLogListUpdate(const RenderedLog& rendered, qint64 firstLine, qsizetype count);

/// The characters the first `lineCount` lines take in the view's text: each line as shown
/// (`oneLineText`) and its line break.
qsizetype leadingCharacters(const QList<LogLine>& lines, qsizetype lineCount);

/// A selection (start and length, in characters) after `removed` characters left the top:
/// it moves up with its text, and what lay inside the removed text is clamped to the start.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TextRange&) const = default;
};
TextRange shiftedSelection(const TextRange& selection, qsizetype removed);

} // namespace ordel

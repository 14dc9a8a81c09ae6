/*
 * Works out how a log view can follow a log that loses lines at the top and gains them at the
 * bottom without resetting its text. The plan speaks in lines; the other two functions turn the
 * dropped lines into characters and move the selection by that amount.
 */
#include "app/LogListUpdate.h"

#include "app/OneLineText.h"

#include <algorithm>

namespace ordel {

LogListUpdate planLogListUpdate(const RenderedLog& rendered, qint64 firstLine, qsizetype count) {
    using Kind = LogListUpdate::Kind;
    if (rendered.count == 0)
        return count == 0 ? LogListUpdate{} : LogListUpdate{Kind::edit, 0, 0};
    if (count == 0)
        return {Kind::rebuild, 0, 0};
    const qint64 drop = firstLine - rendered.firstLine;
    if (drop < 0 || drop > rendered.count)
        return {Kind::rebuild, 0, 0};
    const qsizetype kept = rendered.count - qsizetype(drop);
    if (kept > count)
        return {Kind::rebuild, 0, 0};
    if (drop == 0 && kept == count)
        return {};
    return {Kind::edit, qsizetype(drop), kept};
}

qsizetype leadingCharacters(const QList<LogLine>& lines, qsizetype lineCount) {
    qsizetype characters = 0;
    for (qsizetype i = 0; i < std::min(lineCount, lines.size()); ++i)
        characters += oneLineText(lines[i].text).size() + 1;
    return characters;
}

TextRange shiftedSelection(const TextRange& selection, qsizetype removed) {
    // Both ends are clamped separately: start 5, length 10, removed 8 gives start 0, length 7.
    const qsizetype start = std::max<qsizetype>(0, selection.start - removed);
    const qsizetype end = std::max<qsizetype>(0, selection.start + selection.length - removed);
    return {start, end - start};
}

} // namespace ordel

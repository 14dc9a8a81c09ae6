#pragma once

#include "model/LogLine.h"

#include <QList>

#include <vector>

namespace ordel {

/// A job's run log keeps at most this many lines after an append…
inline constexpr qsizetype kRunLogLimit = 6000;
/// …by cutting it, once it passes the limit, to its newest lines: this many, so the next cut
/// comes only after another thousand lines.
inline constexpr qsizetype kRunLogKept = 5000;

/// Returns how many of the oldest lines the cut removed.
inline qsizetype appendRunLog(QList<LogLine>& log, const std::vector<LogLine>& lines) {
    log.reserve(log.size() + qsizetype(lines.size()));
    for (const LogLine& line : lines)
        log.append(line);
    if (log.size() <= kRunLogLimit)
        return 0;
    const qsizetype dropped = log.size() - kRunLogKept;
    log.remove(0, dropped);
    return dropped;
}

} // namespace ordel

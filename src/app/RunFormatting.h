#pragma once

#include "app/CompareSummary.h"
#include "app/EditorFormatting.h"
#include "app/JobOutcome.h"
#include "app/RelativeText.h"
#include "model/SyncResult.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace ordel {

/// The texts the run views write for durations, counts, sizes and times. Every function that
/// depends on the present takes it as `now`, so views pass their clock and tests a fixed date.

/// Durations (`formatDuration`), counts (`countText`), byte counts (`formatByteCount`, SI units)
/// and percentages (`percentText`) come from the headers above; these add what only runs show.

/// The seconds from `now` to `estimatedEnd`, never negative; a minute or more is rounded to
/// the nearest whole minute.
double remainingSeconds(const QDateTime& estimatedEnd, const QDateTime& now);
/// When the estimated end falls, as a local time of day: the time alone today, "tomorrow" with
/// the time the next day, else weekday, day, month and time.
QString endTimeText(const QDateTime& estimatedEnd, const QDateTime& now, const QLocale& locale = displayLocale());
/// The transfer rate of a finished run; none when nothing moved or it took less than a second.
std::optional<QString> speedText(qint64 bytes, double seconds);

/// How a finished sync ended, for the report's header. `none`: no result is stored, which
/// says nothing about success.
enum class RunOutcome { none, done, errors, cancelled };
/// Cancelled wins over errors; an absent `cancelled` counts as not cancelled.
RunOutcome runOutcome(const std::optional<SyncResult>& result);

/// The errors as text for the clipboard: each error's path, a line break and its message,
/// with a blank line between errors (an error about no single item is its message alone).
QString errorListText(const std::vector<SyncError>& errors);

} // namespace ordel

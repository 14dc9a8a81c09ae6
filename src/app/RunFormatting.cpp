/*
 * Turns the raw figures of a run into what its views show: time left, end time, speed, outcome and
 * a list of errors. Days are told apart by local calendar date, and a speed or result that is not
 * there has its own return value, not an empty text.
 */
#include "app/RunFormatting.h"

#include "model/Texts.h"

#include <cmath>

namespace ordel {

double remainingSeconds(const QDateTime& estimatedEnd, const QDateTime& now) {
    const double remaining = std::max(0.0, double(now.msecsTo(estimatedEnd)) / 1000.0);
    // 59.6 s stays 59.6; 89 s becomes 60 and 90 s becomes 120, since std::round takes halves
    // upwards here.
    return remaining >= 60 ? std::round(remaining / 60) * 60 : remaining;
}

QString endTimeText(const QDateTime& estimatedEnd, const QDateTime& now, const QLocale& locale) {
    const QDateTime end = estimatedEnd.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QString time = locale.toString(end.time(), QLocale::ShortFormat);
    if (end.date() == today)
        return time;
    // Calendar days count, not hours: at 23:55 an end ten minutes away is already tomorrow.
    if (end.date() == today.addDays(1))
        return localized("progress.endsAt.tomorrow %@", {time});
    return locale.toString(end.date(), QStringLiteral("ddd d MMM")) + QLatin1Char(' ') + time;
}

std::optional<QString> speedText(qint64 bytes, double seconds) {
    // The lower bound on seconds also keeps the division below away from zero.
    if (bytes <= 0 || seconds < 1)
        return std::nullopt;
    return localized("report.speed.value %@",
                     {formatByteCount(qint64(double(bytes) / seconds))});
}

RunOutcome runOutcome(const std::optional<SyncResult>& result) {
    if (!result)
        return RunOutcome::none;
    if (result->cancelled.value_or(false))
        return RunOutcome::cancelled;
    return result->errors.empty() ? RunOutcome::done : RunOutcome::errors;
}

QString errorListText(const std::vector<SyncError>& errors) {
    QStringList entries;
    for (const SyncError& error : errors)
        entries << (error.path.isEmpty() ? error.message : error.path + QLatin1Char('\n') + error.message);
    return entries.join(QStringLiteral("\n\n"));
}

} // namespace ordel

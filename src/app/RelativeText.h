#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace ordel {

// Dates and counts as the windows show them, formatted by ICU in the user's locale.

/// The ICU locale id the windows format in: the user's, "en_US" where the system locale is C/POSIX.
QByteArray formattingLocale();

/// The moment relative dates are measured from: the wall clock, unless a test fixed it.
QDateTime displayNow();
/// Replaces the clock behind `displayNow`; an empty function restores the wall clock.
void setDisplayClock(std::function<QDateTime()> clock);

/// `date` relative to `now` in the named form with wide units: "yesterday", "3 hours ago",
/// "in 2 days", "now". The largest unit whose whole count is not zero is used.
QString relativeDateText(const QDateTime& date, const QDateTime& now, const QByteArray& locale = formattingLocale());

/// A count in compact-name notation, such as "1.2K" for 1234 in English.
QString compactCountText(qint64 count, const QByteArray& locale = formattingLocale());

/// A count in the locale's default integer format, such as "1,234".
QString countText(qint64 count, const QByteArray& locale = formattingLocale());

} // namespace ordel

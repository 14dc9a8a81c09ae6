#pragma once

#include "model/Endpoint.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace ordel {

/// Whole seconds, cut toward zero and kept inside the 64-bit range; 0 for a value that is not finite.
qint64 truncatedSeconds(double seconds);

/// "m:ss" of whole seconds, truncated toward zero; no hours field (3600 s is "60:00").
/// A value that is not finite shows as "0:00".
QString formatMinutesSeconds(double seconds);

/// An abbreviated duration: seconds below a minute, minutes and seconds below an hour, else
/// hours and minutes; zero units are left out. Rounded half away from zero first. A value that
/// is not finite shows as the zero duration.
QString formatDuration(double seconds);

/// Dates as short date and short time ("12/28/24 11:58 PM") in one locale, shown in local time.
class ShortDateTimeFormatter {
public:
    explicit ShortDateTimeFormatter(QLocale locale);
    QString string(const QDateTime& date) const;

private:
    QLocale locale_;
};

/// The locale dates and times are written in: the user's, except that the bare C locale of a
/// build machine reads as US English, so no window writes 24-hour times with seconds beside
/// another's "11:58 PM".
QLocale displayLocale();

/// The one date formatter of the process: `displayLocale` as it stood at first use, never
/// changed afterwards.
const ShortDateTimeFormatter& shortDateTimeFormatter();

/// The one-line text of an SFTP side: "user@host[:port]path" ("root" and "/" when absent, the
/// port only when it is not 22), or the configure text without a host.
QString sftpSummary(const Endpoint& endpoint);

/// The port typed into the SFTP sheet. Empty text means "no port" (22 applies); anything else
/// must be a whole number from 1 to 65535, else it is an error and nothing is stored.
struct PortEntry {
    bool isValid = true;
    std::optional<qint64> port;
};
PortEntry parsePortText(const QString& text);

} // namespace ordel

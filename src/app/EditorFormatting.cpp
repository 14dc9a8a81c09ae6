/*
 * Turns durations, dates and SFTP settings into display text, and reads a typed port back into a
 * number. Durations first pass through one conversion to whole seconds that sorts out unusable
 * values, so the later divisions work on plain integers. Dates go through one shared formatter.
 */
#include "app/EditorFormatting.h"

#include "model/Texts.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ordel {

namespace {

/// A finite value brought into the 64-bit range; none for NaN and infinities.
std::optional<qint64> wholeSeconds(double seconds, bool round) {
    // Clamping does not stop a NaN, and converting one to an integer is undefined, so it has to be
    // caught here.
    if (!std::isfinite(seconds))
        return std::nullopt;
    const double whole = round ? std::round(seconds) : std::trunc(seconds);
    constexpr double limit = 9.2e18; // below 2^63, so the conversion is defined
    return qint64(std::clamp(whole, -limit, limit));
}

QString unit(const char* key, qint64 value) {
    return localized(QString::fromLatin1(key), {QLocale().toString(value)});
}

} // namespace

qint64 truncatedSeconds(double seconds) { return wholeSeconds(seconds, false).value_or(0); }

ShortDateTimeFormatter::ShortDateTimeFormatter(QLocale locale) : locale_(std::move(locale)) {}

QString ShortDateTimeFormatter::string(const QDateTime& date) const {
    const QDateTime local = date.toLocalTime();
    return locale_.toString(local.date(), QLocale::ShortFormat) + u' ' +
           locale_.toString(local.time(), QLocale::ShortFormat);
}

QLocale displayLocale() {
    return QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale();
}

const ShortDateTimeFormatter& shortDateTimeFormatter() {
    // Built on the first call, so an application that sets its own default locale has to do so
    // before then.
    static const ShortDateTimeFormatter formatter(displayLocale());
    return formatter;
}

QString formatMinutesSeconds(double seconds) {
    const qint64 whole = truncatedSeconds(seconds);
    const qint64 minutes = whole / 60;
    // The remainder takes the sign of the dividend: -75 splits into -1 and -15, and dropping the
    // second sign gives "-1:15".
    const qint64 rest = std::abs(whole % 60);
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

QString formatDuration(double seconds) {
    const qint64 n = wholeSeconds(seconds, true).value_or(0);
    QStringList parts;
    // Zero and negative values land here too, so the result always has at least one part.
    if (n < 60) {
        parts << unit("duration.seconds %@", n);
    } else if (n < 3600) {
        if (n / 60 > 0)
            parts << unit("duration.minutes %@", n / 60);
        if (n % 60 > 0)
            parts << unit("duration.seconds %@", n % 60);
    } else {
        // Seconds below the smallest unit shown round to the nearest minute.
        const qint64 minutesTotal = (n + 30) / 60;
        // Rounding before the split keeps "60 minutes" from appearing: 7170 seconds give 7200 / 60
        // = 120 minutes, shown as 2 hours alone.
        const qint64 hours = minutesTotal / 60;
        const qint64 minutes = minutesTotal % 60;
        parts << unit("duration.hours %@", hours);
        if (minutes > 0)
            parts << unit("duration.minutes %@", minutes);
    }
    return parts.join(QLatin1Char(' '));
}

QString sftpSummary(const Endpoint& endpoint) {
    if (!endpoint.sftpHost || endpoint.sftpHost->isEmpty())
        return localized("endpoint.sftp.configure");
    QString text = endpoint.sftpUsername.value_or(QStringLiteral("root")) + u'@' + *endpoint.sftpHost;
    const qint64 port = endpoint.effectiveSftpPort();
    if (port != 22)
        text += u':' + QString::number(port);
    // The path follows the host or port directly, with no separator added.
    return text + (endpoint.path.isEmpty() ? QStringLiteral("/") : endpoint.path);
}

PortEntry parsePortText(const QString& text) {
    if (text.isEmpty())
        return {true, std::nullopt};
    // A leading plus is accepted, so "+22" reads as 22, while a minus sign or a leading space is
    // refused. Five digits cannot overflow the conversion; 70000 passes here and fails the range
    // check.
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return {false, std::nullopt};
    const qint64 port = text.toLongLong();
    if (port < 1 || port > 65535)
        return {false, std::nullopt};
    return {true, port};
}

} // namespace ordel

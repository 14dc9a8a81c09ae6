/*
 * Formats relative dates and counts through ICU's C interface. Each public text function opens a
 * formatter for the given locale, writes into a fixed buffer through `formatted` and falls back to
 * plain Qt text if ICU fails, so callers get something to show in either case. The clock override
 * is shared by the whole process and affects only `displayNow`; `relativeDateText` measures from
 * the `now` it is given.
 */
#include "app/RelativeText.h"

#include <unicode/uloc.h>
#include <unicode/unumberformatter.h>
#include <unicode/ureldatefmt.h>


#include <memory>

namespace ordel {

namespace {

QString fromIcu(const UChar* text, int32_t length) {
    // Both types are 16-bit UTF-16 units, so the text is copied without conversion.
    return QString(reinterpret_cast<const QChar*>(text), length);
}

std::function<QDateTime()>& clockOverride() {
    static std::function<QDateTime()> clock;
    return clock;
}

struct UnitAmount {
    URelativeDateTimeUnit unit;
    double amount;
};

// Elapsed time in the largest unit whose whole count is not zero, cut toward zero the way a
// calendar difference is.
UnitAmount largestUnit(qint64 seconds) {
    struct Step { qint64 seconds; URelativeDateTimeUnit unit; };
    static constexpr Step steps[] = {
        {365LL * 86400, UDAT_REL_UNIT_YEAR}, {30LL * 86400, UDAT_REL_UNIT_MONTH},
        {7LL * 86400, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
        {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
    };
    // The steps run from largest to smallest, so the first that fits wins. A year counts as 365
    // days and a month as 30: 364 days gives 12 months, and 45 days gives 1 month.
    for (const Step& step : steps) {
        // The size is compared without its sign, but the division keeps it: -7,300 seconds becomes
        // -2 hours.
        if (std::llabs(seconds) >= step.seconds)
            return {step.unit, double(seconds / step.seconds)};
    }
    return {UDAT_REL_UNIT_SECOND, double(seconds)};
}

template <typename Format>
QString formatted(Format&& format) {
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = format(buffer, int32_t(std::size(buffer)), &status);
    // ICU reports text that does not fit as a failure. Exactly 128 units without a terminator are
    // still accepted, because the length is passed on.
    if (U_FAILURE(status) || length > int32_t(std::size(buffer)))
        return {};
    return fromIcu(buffer, length);
}

QString formatCount(qint64 count, const UChar* skeleton, const QByteArray& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UNumberFormatter, decltype(&unumf_close)> formatter(
        unumf_openForSkeletonAndLocale(skeleton, -1, locale.constData(), &status), unumf_close);
    std::unique_ptr<UFormattedNumber, decltype(&unumf_closeResult)> result(unumf_openResult(&status),
                                                                          unumf_closeResult);
    // One check covers both calls: ICU functions do nothing once `status` holds a failure.
    if (U_FAILURE(status))
        return QString::number(count);
    unumf_formatInt(formatter.get(), count, result.get(), &status);
    const QString text = formatted([&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        // Passes on an error from `unumf_formatInt`, so that `formatted` returns an empty text and
        // the plain number is used.
        return U_FAILURE(status) ? (*error = status, 0) : unumf_resultToString(result.get(), buffer, capacity, error);
    });
    return text.isEmpty() ? QString::number(count) : text;
}

} // namespace

QByteArray formattingLocale() {
    const QByteArray locale = uloc_getDefault();
    // ICU reads a C or POSIX environment as "en_US_POSIX", whose number format has no grouping.
    if (locale.isEmpty() || locale.startsWith("en_US_POSIX") || locale == "c" || locale == "C")
        return QByteArrayLiteral("en_US");
    return locale;
}

QDateTime displayNow() {
    const auto& clock = clockOverride();
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

void setDisplayClock(std::function<QDateTime()> clock) {
    clockOverride() = std::move(clock);
}

QString relativeDateText(const QDateTime& date, const QDateTime& now, const QByteArray& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<URelativeDateTimeFormatter, decltype(&ureldatefmt_close)> formatter(
        ureldatefmt_open(locale.constData(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, &status),
        ureldatefmt_close);
    if (U_FAILURE(status))
        return date.toString(Qt::ISODate);
    // Negative for a past date: 90,000 seconds ago gives -1 day, which ICU words as "yesterday".
    const UnitAmount amount = largestUnit(now.secsTo(date));
    const QString text = formatted([&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return ureldatefmt_format(formatter.get(), amount.amount, amount.unit, buffer, capacity, error);
    });
    return text.isEmpty() ? date.toString(Qt::ISODate) : text;
}

QString compactCountText(qint64 count, const QByteArray& locale) {
    return formatCount(count, u"compact-short", locale);
}

QString countText(qint64 count, const QByteArray& locale) {
    // An empty skeleton asks ICU for the locale's default number format.
    return formatCount(count, u"", locale);
}

} // namespace ordel

/*
 * Maps a job's stored state to what the list and dashboard draw: symbol names, tones, borders and
 * short texts. The functions keep no state and take the current time, hover and volume knowledge
 * as arguments. Some return localisation keys for the caller to resolve, others finished text. A
 * missing last result means the job has not run, and a cancelled result takes precedence over its
 * errors in both the symbol and the reason text.
 */
#include "app/JobOutcome.h"

#include "app/RelativeText.h"
#include "model/Texts.h"

#include <cmath>

namespace ordel {

OutcomeSymbol jobOutcome(const std::optional<SyncResult>& result) {
    if (!result)
        return {QStringLiteral("minus.circle"), SymbolTone::tertiary, QStringLiteral("job.list.never.run")};
    // Tested before the errors, so a run cancelled after three errors shows the stop symbol. An
    // absent flag counts as not cancelled.
    if (result->cancelled.value_or(false))
        return {QStringLiteral("stop.circle.fill"), SymbolTone::secondary, QStringLiteral("dashboard.reason.cancelled")};
    if (!result->errors.empty())
        return {QStringLiteral("exclamationmark.triangle.fill"), SymbolTone::orange, QStringLiteral("report.errors")};
    return {QStringLiteral("checkmark.circle.fill"), SymbolTone::green, QStringLiteral("status.completed")};
}

QString modeSymbol(SyncMode mode) {
    switch (mode) {
    case SyncMode::mirror: return QStringLiteral("arrow.right");
    case SyncMode::update: return QStringLiteral("arrow.right.circle");
    case SyncMode::twoWay: return QStringLiteral("arrow.left.arrow.right");
    }
    // Reached only by a value outside the enumerators, which then gets the mirror arrow.
    return QStringLiteral("arrow.right");
}

QList<SyncJob> attentionJobs(const QList<SyncJob>& jobs) {
    QList<SyncJob> result;
    for (const SyncJob& job : jobs) {
        // The same two conditions that give a job the cancelled or error symbol; keep them in step
        // with jobOutcome, or the lists and symbols will disagree.
        if (job.lastResult && (!job.lastResult->errors.empty() || job.lastResult->cancelled.value_or(false)))
            result.append(job);
    }
    return result;
}

QString attentionReasonText(const SyncJob& job, const QDateTime& now) {
    const QString date = job.lastRun ? relativeDateText(*job.lastRun, now) : QString();
    // Without a result there is no reason to name, so the date stands alone, or an empty text if
    // there is no last run either.
    if (!job.lastResult)
        return date;
    const QString reason = job.lastResult->cancelled.value_or(false)
        ? localized("dashboard.reason.cancelled")
        : localizedCount("dashboard.reason.errors %lld", qint64(job.lastResult->errors.size()));
    return reason + QStringLiteral(" \u00B7 ") + date;
}

QString jobCardSubtitle(const SyncJob& job) {
    return displayName(job.syncMode) + QStringLiteral(" \u00B7 ")
        + localizedCount("job.list.pairs.count %lld", qint64(job.pairs.size()));
}

QString jobCardTooltip(const SyncJob& job) {
    return job.notes ? *job.notes : job.displayName();
}

CardBorder cardBorder(const SyncJob& job, bool hovering) {
    // Errors win over hovering, so the warning border does not vanish under the pointer. A
    // cancelled run without errors gets no warning border.
    if (job.lastResult && !job.lastResult->errors.empty())
        return CardBorder::warning;
    return hovering ? CardBorder::hover : CardBorder::plain;
}

QString endpointSymbol(const Endpoint& endpoint, bool onNetworkVolume) {
    switch (endpoint.type) {
    case EndpointType::sftp: return QStringLiteral("server.rack");
    case EndpointType::rclone: return QStringLiteral("cloud");
    default:
        // Local and SMB endpoints share this branch, where the volume decides the icon; for SFTP
        // and rclone the flag is ignored.
        return onNetworkVolume ? QStringLiteral("externaldrive.connected.to.line.below") : QStringLiteral("internaldrive");
    }
}

QString percentText(double fraction) {
    const double percent = std::trunc(fraction * 100.0);
    // NaN and infinity show as "0 %", since converting them to an integer is undefined. Finite
    // fractions are not clamped: 1.5 gives "150 %".
    return QString::number(std::isfinite(percent) ? qint64(percent) : 0) + QStringLiteral(" %");
}

QString countHelpText(const QString& nameKey, qint64 count) {
    return localized("dashboard.count.help %@ %@", {localized(nameKey), countText(count)});
}

} // namespace ordel

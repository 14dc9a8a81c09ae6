#pragma once

#include "model/SyncJob.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace ordel {

// What the job list and the dashboard show of a job's state and last stored run. Pure rules,
// so the views only draw them.

/// The colour a symbol is drawn in: a foreground emphasis level or a standard colour.
enum class SymbolTone { secondary, tertiary, orange, green };

/// One symbol with its tone and the localisation key of its tooltip.
struct OutcomeSymbol {
    QString symbol;
    SymbolTone tone;
    QString tooltipKey;
    bool operator==(const OutcomeSymbol&) const = default;
};

/// The last stored result in one symbol: never run, cancelled, with errors, or completed
/// (a cancelled run with errors counts as cancelled; the counters play no part).
OutcomeSymbol jobOutcome(const std::optional<SyncResult>& result);

/// The symbol of a sync mode.
QString modeSymbol(SyncMode mode);

/// Jobs whose stored last result has errors or was cancelled, in stored order.
QList<SyncJob> attentionJobs(const QList<SyncJob>& jobs);

/// "<reason> · <last run relative to now>": the cancelled text, or the error count.
QString attentionReasonText(const SyncJob& job, const QDateTime& now);

/// The job's mode and its number of pairs: "Mirror · 3 pairs".
QString jobCardSubtitle(const SyncJob& job);

/// The notes when present (even empty), otherwise the display name.
QString jobCardTooltip(const SyncJob& job);

/// The border of a job card, first matching: errors in the last result, pointer over the card, plain.
enum class CardBorder { warning, hover, plain };
CardBorder cardBorder(const SyncJob& job, bool hovering);

/// The icon of one endpoint: server, cloud, network drive or internal drive.
QString endpointSymbol(const Endpoint& endpoint, bool onNetworkVolume);

/// A progress fraction as a whole percentage cut toward zero: "99 %" for 0.999.
QString percentText(double fraction);

/// The tooltip of a count label: the counter's name and the full count.
QString countHelpText(const QString& nameKey, qint64 count);

} // namespace ordel

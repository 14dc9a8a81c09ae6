#pragma once

#include "app/CompareRows.h"
#include "compare/FileEntry.h"
#include "model/SyncJob.h"

#include <QString>

#include <optional>
#include <vector>

namespace ordel {

/// The named colours the compare window draws actions in.
enum class ActionColor : std::uint8_t { blue, green, red, orange, purple, secondary };

/// One part of the summary row under the table.
struct SummaryPart {
    QString text;
    /// Symbol name drawn before the text (the icon table maps it); none for the byte count.
    QString symbol;
    ActionColor color = ActionColor::secondary;
    QString help;

    bool operator==(const SummaryPart&) const = default;
};

/// Field-by-field sum of the summaries of every tree (excluded entries count nowhere).
ComparisonSummary totalSummary(const ComparisonTrees& trees);
/// Whether a summary has anything for a sync to do: copies, deletions or conflicts.
bool hasActions(const ComparisonSummary& summary);
/// The parts of the summary row, in display order, for a job's mode.
std::vector<SummaryPart> summaryParts(const ComparisonSummary& summary, SyncMode mode);
/// A byte count as file sizes are shown ("1.5 MB").
QString formatByteCount(qint64 bytes);

/// What stands between the two sides of a pair wherever both are shown on one line.
inline const QString kPairJoiner = QStringLiteral(" \u2192 ");

/// The label of a pair: both sides' short texts, shown joined by `kPairJoiner`. Views that cut
/// it to their width cut each side on its own, so the arrow and both ends stay in sight.
struct PairLabel {
    QString source;
    QString target;
    QString joined() const { return source + kPairJoiner + target; }
};
PairLabel pairLabel(const FolderPair& pair);
/// The badge texts of the window's scope, shown joined by `kScopeJoiner`: the pair (only for a
/// job with several active pairs) and the folder; empty without a scope.
QStringList scopeParts(const SyncJob& job, const std::optional<QUuid>& scopePairId, const QString& selectedFolder);
inline const QString kScopeJoiner = QStringLiteral(" \u00B7 ");

} // namespace ordel

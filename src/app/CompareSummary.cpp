/*
 * Turns comparison results and the window's scope into localized display texts. The summaries of
 * the trees are added into one, and the sync mode then decides whether copies and deletions are
 * shown per side or as plain totals. The scope texts are built separately, from the job's active
 * pairs and the selected folder.
 */
#include "app/CompareSummary.h"

#include "model/Texts.h"
#include "providers/MountOrigins.h"

#include <QLocale>

#include <cstdlib>

namespace ordel {

ComparisonSummary totalSummary(const ComparisonTrees& trees) {
    ComparisonSummary sum;
    // The sum is returned as a new value, so it has to be assigned back on each pass.
    for (const ComparisonTree& tree : trees)
        sum = sum.adding(tree.summary());
    return sum;
}

bool hasActions(const ComparisonSummary& summary) {
    return summary.toCopy > 0 || summary.toDelete > 0 || summary.conflicts > 0;
}

QString formatByteCount(qint64 bytes) {
    // Below a kilobyte the count is of bytes, which knows "1 byte" from "2 bytes".
    if (std::abs(bytes) < 1000)
        return localizedCount(QStringLiteral("size.bytes %lld"), bytes);
    // SI units step by 1000, which matches the limit above: 999 is still counted in bytes, while
    // 1500 becomes 1.5 kB in an English locale.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

std::vector<SummaryPart> summaryParts(const ComparisonSummary& summary, SyncMode mode) {
    std::vector<SummaryPart> parts;
    // The placeholder is appended here, so the keys passed in leave it out although the looked-up
    // text key contains it.
    auto count = [&](qint64 value, const char* key, const char* symbol, ActionColor color, QString help = {}) {
        parts.push_back({localizedCount(QString::fromLatin1(key) + QStringLiteral(" %lld"), value),
                         QString::fromLatin1(symbol), color, std::move(help)});
    };
    // Two-way mode has work in both directions, so each side gets its own part; other modes show
    // one copy and one delete count.
    if (mode == SyncMode::twoWay) {
        if (summary.toTarget > 0)
            count(summary.toTarget, "compare.summary.toTarget", "arrow.right.circle.fill", ActionColor::blue);
        if (summary.toSource > 0)
            count(summary.toSource, "compare.summary.toSource", "arrow.left.circle.fill", ActionColor::green);
        if (summary.deleteOnTarget > 0)
            count(summary.deleteOnTarget, "compare.summary.deleteTarget", "minus.circle.fill", ActionColor::red);
        if (summary.deleteOnSource > 0)
            count(summary.deleteOnSource, "compare.summary.deleteSource", "minus.circle.fill", ActionColor::red);
    } else {
        if (summary.toCopy > 0)
            count(summary.toCopy, "compare.summary.copy", "arrow.right.circle.fill", ActionColor::blue);
        if (summary.toDelete > 0)
            count(summary.toDelete, "compare.summary.delete", "minus.circle.fill", ActionColor::red);
    }
    // Added even at zero, so the row is never empty.
    count(summary.identical, "compare.summary.identical", "checkmark.circle.fill", ActionColor::green);
    if (summary.conflicts > 0)
        count(summary.conflicts, "compare.summary.conflicts", "exclamationmark.circle.fill", ActionColor::orange,
              localized("compare.conflicts.rule"));
    if (summary.caseConflicts > 0)
        count(summary.caseConflicts, "compare.summary.caseConflicts", "textformat.size", ActionColor::purple);
    // Bypasses the helper because this text is a formatted size, not a localized count.
    if (summary.bytesToTransfer > 0)
        parts.push_back({formatByteCount(summary.bytesToTransfer), QString(), ActionColor::secondary, QString()});
    return parts;
}

PairLabel pairLabel(const FolderPair& pair) {
    return {shortDisplayString(pair.source), shortDisplayString(pair.target)};
}

QStringList scopeParts(const SyncJob& job, const std::optional<QUuid>& scopePairId, const QString& selectedFolder) {
    QStringList parts;
    const QList<FolderPair> active = job.activePairs();
    // An identifier that matches no active pair adds nothing; the folder below is added either
    // way.
    if (active.size() >= 2 && scopePairId) {
        for (const FolderPair& pair : active) {
            if (pair.id == *scopePairId) {
                parts.append(localized("compare.scope.pair %@", {pairLabel(pair).joined()}));
                break;
            }
        }
    }
    if (!selectedFolder.isEmpty())
        parts.append(localized("compare.scope.folder %@", {selectedFolder}));
    return parts;
}

} // namespace ordel

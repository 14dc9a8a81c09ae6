#pragma once

#include "model/Endpoint.h"
#include "model/JsonReader.h"
#include "model/SyncOptions.h"
#include "model/SyncResult.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>

namespace ordel {

/// How the two sides of every pair are reconciled; stored as the case name.
enum class SyncMode { mirror, update, twoWay };
inline constexpr std::array<SyncMode, 3> allSyncModes{SyncMode::mirror, SyncMode::update, SyncMode::twoWay};
QString storedText(SyncMode mode);
std::optional<SyncMode> syncModeFromString(const QString& text);
QString displayName(SyncMode mode);
QString descriptionText(SyncMode mode);

/// How files are judged equal; stored as the case name.
enum class ComparisonMethod { timeAndSize, contentHash };
inline constexpr std::array<ComparisonMethod, 2> allComparisonMethods{ComparisonMethod::timeAndSize,
                                                                      ComparisonMethod::contentHash};
QString storedText(ComparisonMethod method);
std::optional<ComparisonMethod> comparisonMethodFromString(const QString& text);
QString displayName(ComparisonMethod method);
inline size_t qHash(ComparisonMethod method, size_t seed = 0) { return ::qHash(int(method), seed); }

/// Pattern lists exactly as the user typed them.
struct FilterSet {
    QStringList includes;
    QStringList excludes;
    QStringList newestOnly;

    /// Lists element by element in order; texts by canonical equivalence.
    bool operator==(const FilterSet& other) const;

    /// Each list without its zero-length texts (texts of blanks stay).
    FilterSet removingEmptyPatterns() const;

    /// Absent or null lists read as empty; all three are always written.
    static FilterSet fromJson(const JsonReader& json);
    QJsonObject toJson() const;
};

struct FolderPair {
    /// The pair's two-way memory file is named after it.
    QUuid id;
    Endpoint source;
    Endpoint target;
    bool enabled = true;
    /// Absent: the job's filters alone. A present empty set stays present.
    std::optional<FilterSet> pairFilters;

    bool operator==(const FolderPair&) const = default;

    static FolderPair fromJson(const JsonReader& json);
    QJsonObject toJson() const;
};

struct SyncJob {
    QUuid id;
    QString name;
    std::optional<QString> notes;
    std::optional<QString> group;
    QList<FolderPair> pairs;
    SyncMode syncMode = SyncMode::mirror;
    ComparisonMethod comparison = ComparisonMethod::timeAndSize;
    FilterSet globalFilters;
    SyncOptions options;
    std::optional<QDateTime> lastRun;
    std::optional<SyncResult> lastResult;

    /// Every field; texts by canonical equivalence, lists in order, dates exactly.
    bool operator==(const SyncJob& other) const;

    /// The name, or the new-job text when it is empty (a name of blanks is shown as it is).
    QString displayName() const;
    /// The enabled pairs, in order.
    QList<FolderPair> activePairs() const;
    /// The host labels of both sides of every pair, enabled or not.
    QSet<QString> hostLabels() const;
    /// A copy named "<name> (copie)" with fresh job and pair identifiers and no last run.
    SyncJob duplicated() const;
    /// This edited job with its thread table brought in step with `stored`, the version the
    /// edit started from: a side moved to a new host inherits the count of the host it replaced.
    SyncJob reconcileHostThreads(const SyncJob& stored) const;

    static SyncJob fromJson(const JsonReader& json);
    QJsonObject toJson() const;
};

} // namespace ordel

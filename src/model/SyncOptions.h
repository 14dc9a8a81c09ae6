#pragma once

#include "model/JsonReader.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace ordel {

/// Treatment of symbolic links; stored as the case name.
enum class SymlinkMode { skip, follow, asLink };
inline constexpr std::array<SymlinkMode, 3> allSymlinkModes{SymlinkMode::skip, SymlinkMode::follow,
                                                            SymlinkMode::asLink};
QString storedText(SymlinkMode mode);
std::optional<SymlinkMode> symlinkModeFromString(const QString& text);
QString displayName(SymlinkMode mode);

/// Whether deleted items go to the Trash or are removed; stored as the case name.
enum class DeletePolicy { permanent, trash };
inline constexpr std::array<DeletePolicy, 2> allDeletePolicies{DeletePolicy::permanent, DeletePolicy::trash};
QString storedText(DeletePolicy policy);
std::optional<DeletePolicy> deletePolicyFromString(const QString& text);
QString displayName(DeletePolicy policy);

/// Run options of a job. The defaults are those of an empty `options` object.
struct SyncOptions {
    bool preservePermissions = true;
    SymlinkMode symlinkMode = SymlinkMode::follow;
    DeletePolicy deletePolicy = DeletePolicy::permanent;
    bool ignoreErrors = false;
    qint64 retryCount = 0;
    double retryDelay = 5.0;       // seconds
    double operationTimeout = 120.0; // seconds; 0 or less turns it off
    /// Parallel workers per `Endpoint::hostLabel`; a host without an entry gets 10.
    QMap<QString, qint64> hostThreads;

    bool operator==(const SyncOptions&) const = default;

    /// `symlinkMode` is tolerant: an unusable value falls back to the legacy `followSymlinks`.
    static SyncOptions fromJson(const JsonReader& json);
    /// Always all eight keys; `followSymlinks` is never written.
    QJsonObject toJson() const;
};

} // namespace ordel

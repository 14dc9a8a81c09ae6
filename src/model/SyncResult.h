#pragma once

#include "model/JsonReader.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace ordel {

/// One error met during a sync run.
struct SyncError {
    QUuid id;
    /// The item the error concerns; empty when it concerns no single item.
    QString path;
    QString message;
    QDateTime timestamp;

    bool operator==(const SyncError&) const = default;

    static SyncError fromJson(const JsonReader& json);
    QJsonObject toJson() const;
};

/// The outcome of one sync run of a job, stored as the job's `lastResult`.
struct SyncResult {
    QDateTime startDate;
    QDateTime endDate;
    qint64 filesCopied = 0;
    qint64 filesDeleted = 0;
    qint64 filesIdentical = 0;
    qint64 filesSkipped = 0;
    qint64 bytesTransferred = 0;
    std::vector<SyncError> errors;
    /// Absent counts as not cancelled, but differs from false.
    std::optional<bool> cancelled;

    bool operator==(const SyncResult&) const = default;

    static SyncResult fromJson(const JsonReader& json);
    QJsonObject toJson() const;
};

} // namespace ordel

#pragma once

#include "providers/SyncProvider.h"

#include <QString>

namespace ordel {

/// The state of an orchestrator's run; `error` carries its message.
struct OrchestratorState {
    enum class Case { idle, connecting, scanning, comparing, readyToSync, syncing, completed, error };

    OrchestratorState(Case value = Case::idle, QString message = {}) : value(value), message(std::move(message)) {}

    Case value;
    QString message;

    static OrchestratorState error(QString message) { return {Case::error, std::move(message)}; }

    /// The localised text the windows show.
    QString label() const;
    bool operator==(const OrchestratorState& other) const {
        return value == other.value && (value != Case::error || message == other.message);
    }
};

/// What the compare window shows while the pairs are listed.
struct ScanInfo {
    int pairIndex = 0;
    int pairCount = 0;
    QString sourceLabel;
    QString targetLabel;
    ScanCount source;
    ScanCount target;
    ScanCount totalSource;
    ScanCount totalTarget;

    bool operator==(const ScanInfo&) const = default;
};

} // namespace ordel

#pragma once

#include "model/Error.h"

#include <stop_token>

namespace ordel {

/// Thrown when a run was cancelled; callers treat it apart from real failures.
class CancellationError : public Error {
public:
    CancellationError() : Error(QStringLiteral("Cancelled")) {}
};

/// Cancellation is cooperative: long work checks its stop token between steps.
inline void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw CancellationError();
}

} // namespace ordel

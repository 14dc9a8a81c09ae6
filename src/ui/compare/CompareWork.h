#pragma once

#include "kit/BackgroundTask.h"
#include "model/LogService.h"

namespace ordel {

/// The value that work of the compare window gave; null after a failure, which leaves the
/// window as it was and goes to the log.
template <typename T>
const T* succeeded(const Attempt<T>& attempt) {
    if (const auto* failure = std::get_if<QString>(&attempt)) {
        LogService::log(QStringLiteral("Compare window work failed: ") + *failure, LogLevel::error, QStringLiteral("App"));
        return nullptr;
    }
    return &std::get<T>(attempt);
}

} // namespace ordel

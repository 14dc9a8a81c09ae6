#include "model/LogService.h"

#include "model/LogStream.h"

namespace ordel {

void LogService::log(const QString& message, LogLevel level, const QString& category) noexcept {
    try {
        LogStream::shared().append({message, level, category, QDateTime::currentDateTimeUtc()});
    } catch (...) {
        // Logging must never fail its caller.
    }
}

} // namespace ordel

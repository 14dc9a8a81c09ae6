#pragma once

#include "model/LogLevel.h"

#include <QString>

namespace ordel {

/// The file logger and the one logging operation of every component.
class LogService {
public:
    /// Stamps the entry and appends it to the process-wide log stream.
    /// Never waits, never throws, callable from any thread.
    static void log(const QString& message, LogLevel level, const QString& category) noexcept;
};

} // namespace ordel

#include "model/LogLevel.h"

namespace ordel {

QString toString(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return QStringLiteral("debug");
    case LogLevel::info: return QStringLiteral("info");
    case LogLevel::warning: return QStringLiteral("warning");
    case LogLevel::error: return QStringLiteral("error");
    }
    return {};
}

std::optional<LogLevel> logLevelFromString(const QString& text) {
    for (LogLevel level : allLogLevels)
        if (toString(level) == text)
            return level;
    return std::nullopt;
}

QString logFileForm(LogLevel level) {
    return toString(level).toUpper();
}

} // namespace ordel

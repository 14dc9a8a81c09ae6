/*
 * Maps each severity to its stored word and back; the log file's form derives from the same word.
 */
#include "model/LogLevel.h"

#include "model/StoredText.h"

namespace ordel {

QString storedText(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return QStringLiteral("debug");
    case LogLevel::info: return QStringLiteral("info");
    case LogLevel::warning: return QStringLiteral("warning");
    case LogLevel::error: return QStringLiteral("error");
    }
    // Reached only by a value outside the enumeration, for example one cast from an integer.
    return {};
}

std::optional<LogLevel> logLevelFromString(const QString& text) {
    return caseWithStoredText(allLogLevels, text);
}

QString logFileForm(LogLevel level) {
    return storedText(level).toUpper();
}

} // namespace ordel

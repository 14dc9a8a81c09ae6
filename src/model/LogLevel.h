#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace ordel {

/// Severity, in increasing order; also the stored `logLevel` of the configuration.
enum class LogLevel { debug, info, warning, error };

inline constexpr std::array<LogLevel, 4> allLogLevels{LogLevel::debug, LogLevel::info,
                                                      LogLevel::warning, LogLevel::error};

/// The stored value. Not named toString: Qt Test looks that name up for its failure messages.
QString storedText(LogLevel level);
/// The exact stored value only; anything else (another letter case included) is no level.
std::optional<LogLevel> logLevelFromString(const QString& text);
/// The upper-case form written into the log file.
QString logFileForm(LogLevel level);
inline size_t qHash(LogLevel level, size_t seed = 0) { return ::qHash(int(level), seed); }

} // namespace ordel

#pragma once

#include <QString>

#include <array>
#include <optional>

namespace ordel {

/// The case whose stored text (`storedText(case)`) is exactly `text`; none for any other text.
template <class Enum, std::size_t count>
std::optional<Enum> caseWithStoredText(const std::array<Enum, count>& cases, const QString& text) {
    for (Enum value : cases)
        if (storedText(value) == text)
            return value;
    return std::nullopt;
}

} // namespace ordel

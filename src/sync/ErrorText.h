#pragma once

#include "model/Error.h"

#include <QString>

#include <exception>

namespace ordel {

/// The text a failure shows: our localised description, else the exception's own message.
inline QString errorText(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->description();
    return QString::fromUtf8(error.what());
}

} // namespace ordel

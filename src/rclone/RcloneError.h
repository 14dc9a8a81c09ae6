#pragma once

#include "model/Error.h"

#include <QString>

namespace ordel {

/// A failure of the rclone endpoint. `message` is always sanitised (see
/// `sanitizeRcloneMessage`), and the library's name-too-long marker reads as our own text.
class RcloneError : public Error {
public:
    /// The status of a failed remote-procedure call (404: missing path), 500 for other failures.
    explicit RcloneError(const QString& text, int status = 500);

    QString message;
    int status;
};

/// The text shown for a library message: cut to 16384 UTF-16 units, then cleared of
/// connection strings, URLs that failed to parse, passwords in URLs and echoed configuration.
QString sanitizeRcloneMessage(const QString& text);

} // namespace ordel

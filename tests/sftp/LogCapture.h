#pragma once

#include "model/LogStream.h"

#include <QStringList>

namespace ordel::test {

/// Takes every entry logged so far off the process's log stream, as "Category: message".
inline QStringList drainLog() {
    QStringList lines;
    while (const auto entry = LogStream::shared().next(std::chrono::milliseconds(0)))
        lines << entry->category + ": " + entry->message;
    return lines;
}

} // namespace ordel::test

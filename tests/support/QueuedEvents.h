#pragma once

// Showing that something does not happen without waiting a fixed time: wait for a marker queued
// behind whatever could still make it happen.

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

#include <memory>

namespace ordel::test {

/// Runs the event loop until every event queued to the main thread so far has been handled,
/// whichever thread queued it: a call queued now runs after them. What they queue in turn may
/// still be waiting.
inline bool queuedEventsHandled() {
    // Shared, since a marker left behind by a timeout still runs later.
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([reached] { return *reached; }, 10000);
}

} // namespace ordel::test

#pragma once

// Waiting for the saves of an application state. Header-only: a test that includes it links
// ordel_app.

#include "app/AppState.h"

#include <QTest>

#include <memory>

namespace ordel::test {

/// Waits until every save of `state` queued so far is written.
inline bool pendingSavesWritten(AppState& state) {
    // Shared, since an answer that comes after a timeout still runs.
    auto written = std::make_shared<bool>(false);
    state.afterPendingSaves(nullptr, [written] { *written = true; });
    return QTest::qWaitFor([written] { return *written; }, 10000);
}

} // namespace ordel::test

/*
 * Forwards a request for a job's compare window to CompareWindowManager if its header is found at
 * compile time; otherwise reports the windows as unavailable and does nothing.
 */
#include "ui/main/CompareWindows.h"

#if __has_include("ui/compare/CompareWindowManager.h")
#include "ui/compare/CompareWindowManager.h"
#define ORDEL_HAS_COMPARE_WINDOW 1
#endif

namespace ordel {

bool compareWindowsAvailable() {
#ifdef ORDEL_HAS_COMPARE_WINDOW
    return true;
#else
    return false;
#endif
}

void openCompareWindow(AppState& state, const QUuid& jobId) {
#ifdef ORDEL_HAS_COMPARE_WINDOW
    CompareWindowManager::shared().showCompareWindow(state, jobId);
#else
    Q_UNUSED(state);
    Q_UNUSED(jobId);
#endif
}

} // namespace ordel

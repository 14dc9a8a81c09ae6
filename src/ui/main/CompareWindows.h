#pragma once

#include <QUuid>

namespace ordel {

class AppState;

/// The main window's way to the compare windows, which another folder builds. While that
/// folder is not part of the build the Compare commands stay disabled.
bool compareWindowsAvailable();

/// Raises the job's compare window, or opens one and starts a comparison.
void openCompareWindow(AppState& state, const QUuid& jobId);

} // namespace ordel

#pragma once

namespace ordel {

class AppState;

/// Puts the rclone views in their places: the rclone tab of the Settings window and the sheet
/// behind the gear button of an rclone side in the job editor. Called once at start.
void installRcloneViews(AppState& state);

} // namespace ordel

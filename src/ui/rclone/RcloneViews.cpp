/*
 * Registers two callbacks, through which the Settings window gets its rclone page and the endpoint
 * field opens its rclone sheet.
 */
#include "ui/rclone/RcloneViews.h"

#include "ui/editor/EndpointField.h"
#include "ui/rclone/RcloneEndpointSheet.h"
#include "ui/rclone/RcloneSettingsTab.h"
#include "ui/run/SettingsWindow.h"

namespace ordel {

void installRcloneViews(AppState& state) {
    SettingsWindow::setRclonePage([](AppState& shared) { return new RcloneSettingsTab(shared); });
    // The opener keeps a reference to state, so state must outlive its last call.
    EndpointField::setRcloneSheetOpener(
        [&state](QWidget* parent, const Endpoint& endpoint, std::function<void(const Endpoint&)> write) {
            auto* sheet = new RcloneEndpointSheet(parent, state, endpoint, std::move(write),
                                                  [&state] { SettingsWindow::showShared(state); });
            sheet->present();
        });
}

} // namespace ordel

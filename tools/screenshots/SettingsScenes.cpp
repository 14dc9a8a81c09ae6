// Scenes of the Settings window: each of its tabs, over a configuration with rclone remotes of every kind.

#include "SceneState.h"
#include "Scenes.h"

#include "app/AppState.h"
#include "ui/settings/SettingsWindow.h"

#include <QTabWidget>

namespace {

using namespace ordel;
using namespace ordel::screenshots;

/// One loaded state for every tab, kept for the tool's lifetime.
AppState& settingsState() {
    static AppState* state = stateWithRemotes(sceneHome() + QStringLiteral("/settings"), everyKindOfRemote());
    return *state;
}

auto showingTab(int tab) {
    return [tab](QWidget* window) { static_cast<SettingsWindow*>(window)->tabs()->setCurrentIndex(tab); };
}

QWidget* settingsWindow() { return new SettingsWindow(settingsState()); }

const bool registered = addScenes({
    {"settings-general", {500, 0}, settingsWindow, showingTab(0)},
    {"settings-rclone", {500, 0}, settingsWindow, showingTab(1)},
    {"settings-log", {500, 0}, settingsWindow, showingTab(2)},
});

} // namespace

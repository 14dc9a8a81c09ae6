#pragma once

// Shared set-up of the scenes that draw windows over an application state.

#include "app/AppState.h"
#include "model/OrdelConfig.h"

#include <functional>

namespace ordel::screenshots {

/// A private HOME, with the XDG folders under it, for everything the scenes write (configuration,
/// log, window state), so the tool never touches the user's own. Made on first use.
QString sceneHome();

/// Runs events until `done` holds or `timeoutMs` have passed.
void waitFor(const std::function<bool()>& done, int timeoutMs = 5000);

/// A pair of the two sides with a fresh identifier.
FolderPair scenePair(Endpoint source, Endpoint target, bool enabled = true);

/// A new state over `folder` (made when missing) with `config` stored there and loaded.
/// Sounds and notifications are off. The caller owns it.
AppState* loadedState(const QString& folder, const OrdelConfig& config);

} // namespace ordel::screenshots

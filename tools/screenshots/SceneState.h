#pragma once

// Shared set-up of the scenes that draw windows over an application state.

#include "app/AppState.h"
#include "model/OrdelConfig.h"

#include <functional>
#include <vector>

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

/// A remote with a fresh identifier and the parameters the keyring holds for it.
struct SceneRemote {
    RcloneRemote remote;
    RcloneParameters parameters;
};
SceneRemote sceneRemote(const char* name, const char* type, RcloneParameters parameters = {});

/// A new state over `folder` whose configuration lists `remotes`, their parameters saved to the
/// keyring as the remote editor saves them. The caller owns it.
AppState* stateWithRemotes(const QString& folder, const std::vector<SceneRemote>& remotes);

/// Remotes of every kind the editor offers, and one it does not, as a user would have set them up.
std::vector<SceneRemote> everyKindOfRemote();

} // namespace ordel::screenshots

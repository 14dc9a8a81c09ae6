/*
 * Turns a run state into the localised text for display. Only the error case weaves the message
 * into its text, and a value outside the enumerators gives an empty string after the switch.
 */
#include "sync/OrchestratorState.h"

#include "model/Texts.h"

namespace ordel {

QString OrchestratorState::label() const {
    switch (value) {
    case Case::idle: return localized("status.idle");
    case Case::connecting: return localized("status.connecting");
    case Case::scanning: return localized("status.scanning");
    case Case::comparing: return localized("status.comparing");
    case Case::readyToSync: return localized("status.readyToSync");
    case Case::syncing: return localized("status.syncing");
    case Case::completed: return localized("status.completed");
    case Case::error: return localized("status.error %@", {message});
    }
    return {};
}

} // namespace ordel

#include "sync/OrchestratorState.h"

#include "model/Texts.h"

namespace ordel {

QString OrchestratorState::label() const {
    switch (value) {
    case Case::idle: return localized(QStringLiteral("status.idle"));
    case Case::connecting: return localized(QStringLiteral("status.connecting"));
    case Case::scanning: return localized(QStringLiteral("status.scanning"));
    case Case::comparing: return localized(QStringLiteral("status.comparing"));
    case Case::readyToSync: return localized(QStringLiteral("status.readyToSync"));
    case Case::syncing: return localized(QStringLiteral("status.syncing"));
    case Case::completed: return localized(QStringLiteral("status.completed"));
    case Case::error: return localized(QStringLiteral("status.error %@"), {message});
    }
    return {};
}

} // namespace ordel

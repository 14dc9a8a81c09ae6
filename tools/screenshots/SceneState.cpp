#include "SceneState.h"

#include "model/ConfigService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

namespace ordel::screenshots {

void waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

AppState* loadedState(const QString& folder, const OrdelConfig& config) {
    QDir().mkpath(folder);
    auto service = std::make_shared<ConfigService>(folder);
    service->save(config);
    AppState::Services services;
    services.configService = service;
    services.playSound = [](SoundEvent) {};
    services.postNotification = [](const SyncJob&, const SyncResult&) {};
    auto* state = new AppState(services);
    state->loadConfig();
    waitFor([state] { return state->isConfigReady() && !state->isConfigLoading(); });
    return state;
}

} // namespace ordel::screenshots

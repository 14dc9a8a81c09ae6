/*
 * Prepares what the scenes draw over: a private home folder, application states loaded from a
 * stored configuration, and fixture remotes and pairs. Loading and saving answer later through the
 * event loop, so the functions start the work and then run events in `waitFor` until it is done.
 * `stateWithRemotes` builds on `loadedState`, starting from an empty configuration and saving the
 * remotes one by one.
 */
#include "SceneState.h"

#include "model/ConfigService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace ordel::screenshots {

QString sceneHome() {
    static QTemporaryDir home;
    static const bool redirected = [] {
        qputenv("HOME", home.path().toUtf8());
        // The middle part of each name gives the folder: XDG_CONFIG_HOME becomes `.config` under
        // the new home.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(name, (home.path() + "/." + QString::fromLatin1(name).section('_', 1, 1).toLower()).toUtf8());
        return true;
    }();
    Q_UNUSED(redirected);
    return home.path();
}

// A condition that already holds returns at once, without running events. Running out of time is
// not reported, so the caller goes on either way.
void waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

AppState* loadedState(const QString& folder, const OrdelConfig& config) {
    QDir().mkpath(folder);
    auto service = std::make_shared<ConfigService>(folder);
    // Stored before the state exists, because `loadConfig` reads it back through the same service.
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

SceneRemote sceneRemote(const char* name, const char* type, RcloneParameters parameters) {
    return {RcloneRemote{QUuid::createUuid(), QString::fromLatin1(name), QString::fromLatin1(type)},
            std::move(parameters)};
}

AppState* stateWithRemotes(const QString& folder, const std::vector<SceneRemote>& remotes) {
    AppState* state = loadedState(folder, {});
    // Shared with the answers: one that comes after the wait gave up finds it still there.
    const auto saved = std::make_shared<int>(0);
    // Every answer is counted, whatever it carries, so a save that fails does not hold up the
    // wait.
    for (const auto& [remote, parameters] : remotes)
        state->saveRcloneRemote(remote, parameters, state, [saved](const std::optional<QString>&) { ++*saved; });
    waitFor([&saved, &remotes] { return *saved == int(remotes.size()); });
    return state;
}

// The remotes refer to each other by name: `vault` lies on `storagebox`, and the endpoint scene
// uses `vault`. Rename them together.
std::vector<SceneRemote> everyKindOfRemote() {
    return {sceneRemote("storagebox", "sftp", {{"host", "u123456.your-storagebox.de"}, {"user", "u123456"}}),
            sceneRemote("vault", "crypt", {{"remote", "storagebox:backup"}, {"password", "x"}}),
            sceneRemote("photos-s3", "s3", {{"provider", "AWS"}, {"region", "eu-central-1"}}),
            sceneRemote("b2-archive", "b2", {{"account", "000a1b2c3d4e5f6"}}),
            sceneRemote("nextcloud", "webdav", {{"url", "https://cloud.example.com/remote.php/dav/files/anna"}}),
            sceneRemote("drive", "drive", {{"scope", "drive"}})};
}

FolderPair scenePair(Endpoint source, Endpoint target, bool enabled) {
    return {QUuid::createUuid(), std::move(source), std::move(target), enabled, std::nullopt};
}

} // namespace ordel::screenshots

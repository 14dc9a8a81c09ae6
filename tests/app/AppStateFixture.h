#pragma once
// An application state over a private HOME: the real configuration service and log, the real
// launcher entry and notifications on the test session bus; sounds are recorded, not played.

#include "app/AppState.h"
#include "app/DefaultJob.h"
#include "model/ConfigService.h"
#include "model/JsonReader.h"
#include "model/LogService.h"

#include "ModelFixtures.h"
#include "PendingSaves.h"
#include "TestHome.h"

#include <QDir>
#include <QJsonDocument>
#include <QTest>

#include <memory>
#include <vector>

namespace ordel::test {

/// One per test case. The HOME is the test executable's one: the process-wide log and the
/// two-way memories live there; each fixture has a configuration folder of its own.
struct AppStateFixture {
    std::shared_ptr<ConfigService> configService;
    std::shared_ptr<std::vector<SoundEvent>> sounds = std::make_shared<std::vector<SoundEvent>>();
    std::unique_ptr<AppState> state;

    /// `makeBackend`: scripted backends for a fault path; real ones when empty.
    explicit AppStateFixture(const TestHome& home, ProviderMaker makeBackend = {})
        : configService(std::make_shared<ConfigService>(
              home.file(QStringLiteral("cases/%1/.config/ordel").arg(QUuid::createUuid().toString(QUuid::Id128))))) {
        AppState::Services services;
        services.configService = configService;
        services.playSound = [sounds = sounds](SoundEvent event) { sounds->push_back(event); };
        services.makeBackend = std::move(makeBackend);
        state = std::make_unique<AppState>(services);
    }

    QString configFile() const { return configService->configFilePath(); }

    /// Puts a configuration file in place, as an earlier session left it.
    void writeConfig(const OrdelConfig& config) const {
        QDir().mkpath(configService->configDir());
        configService->save(config);
    }

    /// Loads and waits until the load has ended.
    bool load() {
        state->loadConfig();
        return QTest::qWaitFor([this] { return state->isConfigReady() && !state->isConfigLoading(); }, 5000);
    }

    /// Waits until every save queued so far is written.
    bool settle() { return pendingSavesWritten(*state); }

    /// The configuration as written on disk.
    OrdelConfig stored() const {
        const QJsonDocument document = QJsonDocument::fromJson(readFile(configFile()));
        return OrdelConfig::fromJson(JsonReader(document.object()));
    }

    /// Every line of the log file, once what was logged so far is written.
    QString logText() const {
        LogService::shared().stop();
        const QString text = QString::fromUtf8(readFile(LogService::defaultLogFilePath()));
        LogService::shared().start();
        return text;
    }
};

/// A job named `name` syncing folder `source` to `target` below `root`, both created.
inline SyncJob localJob(const QString& root, const QString& name = QStringLiteral("Job")) {
    SyncJob job = makeDefaultJob();
    job.name = name;
    job.options.deletePolicy = DeletePolicy::permanent;
    job.globalFilters.excludes.clear();
    QDir().mkpath(root + "/source");
    QDir().mkpath(root + "/target");
    job.pairs[0].source.path = root + "/source";
    job.pairs[0].target.path = root + "/target";
    return job;
}

} // namespace ordel::test

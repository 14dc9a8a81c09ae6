#pragma once

// A main window over a configuration file in a private HOME, as the application opens it.

#include "app/AppState.h"
#include "kit/SymbolIcons.h"
#include "model/ConfigService.h"
#include "model/JsonReader.h"
#include "model/JsonWriter.h"
#include "kit/testing/PointerInput.h"
#include "ui/main/DashboardView.h"
#include "ui/main/JobCard.h"
#include "ui/main/JobListModel.h"
#include "ui/main/JobSidebar.h"
#include "ui/main/MainWindow.h"

#include "PendingSaves.h"
#include "TestHome.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace ordel::test {

inline SyncJob jobNamed(const QString& name, std::optional<QString> group = std::nullopt) {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = name;
    job.group = std::move(group);
    return job;
}

class MainWindowFixture {
    static QPoint titleOf(const JobCard* card) { return {card->width() / 2, card->height() / 3}; }

public:
    /// `makeBackend`: scripted backends for a fault path; real ones when empty.
    explicit MainWindowFixture(const QList<SyncJob>& jobs = {}, ProviderMaker makeBackend = {})
        : makeBackend(std::move(makeBackend)) {
        installIconTheme();
        if (!jobs.isEmpty()) {
            OrdelConfig config;
            config.jobs = jobs;
            writeFile(configPath(), writeJson(config.toJson()));
        }
        open();
    }

    /// A new state and window over the same HOME, as after a restart.
    void open() {
        window.reset();
        state.reset();
        AppState::Services services;
        services.configService = std::make_shared<ConfigService>(home.file(QStringLiteral(".config/ordel")));
        services.playSound = [](SoundEvent) {};
        services.postNotification = [](const SyncJob&, const SyncResult&) {};
        services.makeBackend = makeBackend;
        state = std::make_unique<AppState>(services);
        window = std::make_unique<MainWindow>(*state);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(state->isConfigReady() && !state->isConfigLoading());
    }

    QString configPath() const { return home.file(QStringLiteral(".config/ordel/config.json")); }

    /// The jobs as stored on disk now.
    QList<SyncJob> storedJobs() const {
        const QJsonDocument document = QJsonDocument::fromJson(readFile(configPath()));
        return OrdelConfig::fromJson(JsonReader(document.object())).jobs;
    }
    /// The job's card on the dashboard, once it has been made for the part of the grid in view;
    /// null when none shows in time.
    JobCard* shownCard(const QUuid& jobId) const {
        JobCard* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (JobCard* card : window->dashboard()->findChildren<JobCard*>()) {
                if (card->isVisible() && card->jobId() == jobId)
                    found = card;
            }
            return found != nullptr;
        });
        return found;
    }

    /// Clicks a row of the job list through the window; says why when the user could not.
    QString clickRow(const QModelIndex& index) const {
        QTreeView* list = window->sidebar()->list();
        return clickThroughWindow(list->viewport(), Qt::LeftButton, {}, centreOf(list, index));
    }
    QString clickJob(const QUuid& jobId) const { return clickRow(window->sidebar()->model()->jobIndex(jobId)); }
    /// Right-clicks a job's row and returns the menu that opened; null when none did.
    QMenu* jobRowMenu(const QUuid& jobId) const {
        QTreeView* list = window->sidebar()->list();
        return rightClick(list->viewport(), centreOf(list, window->sidebar()->model()->jobIndex(jobId)));
    }

    /// Clicks a card where its title lies, clear of its buttons; says why when the user could not.
    static QString clickCard(JobCard* card) { return clickThroughWindow(card, Qt::LeftButton, {}, titleOf(card)); }
    /// Right-clicks a card and returns the menu that opened; null when none did.
    static QMenu* cardMenu(JobCard* card) { return rightClick(card, titleOf(card)); }

    /// Waits until saves reached the disk.
    bool saved() { return pendingSavesWritten(*state); }

    QStringList storedNames() const {
        QStringList names;
        for (const SyncJob& job : storedJobs())
            names << job.name;
        return names;
    }

    ProviderMaker makeBackend;
    TestHome home;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;
};

} // namespace ordel::test

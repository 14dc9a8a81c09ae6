#pragma once
// A real comparison in a real compare window: an application state over a private HOME, a job
// of local folders compared by the real orchestrator, and the window the manager opens for it.

#include "app/AppState.h"
#include "model/ConfigService.h"
#include "model/JsonReader.h"
#include "ui/compare/CompareTableModel.h"
#include "ui/compare/CompareTableView.h"
#include "ui/compare/CompareView.h"
#include "ui/compare/CompareWindow.h"
#include "ui/compare/CompareWindowManager.h"
#include "kit/SymbolIcons.h"
#include "kit/testing/PointerInput.h"

#include "ModelFixtures.h"
#include "PendingSaves.h"
#include "TestHome.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <memory>

namespace ordel::test {

struct CompareWindowFixture {
    TestHome home;
    std::shared_ptr<ConfigService> configService =
        std::make_shared<ConfigService>(home.file(QStringLiteral(".config/ordel")));
    std::unique_ptr<AppState> state;
    SyncJob job;

    /// A job with one pair per entry of `folders` (each a folder name below HOME holding
    /// "source" and "target"), saved as the configuration.
    explicit CompareWindowFixture(const QStringList& folders, SyncMode mode = SyncMode::mirror) {
        // The window's symbols come from the desktop's icon theme, as the program installs it.
        installIconTheme();
        job.id = QUuid::createUuid();
        job.name = QStringLiteral("Photos");
        job.syncMode = mode;
        job.options.deletePolicy = DeletePolicy::permanent;
        for (const QString& folder : folders)
            job.pairs << pairOf(localEndpoint(home.file(folder + "/source")), localEndpoint(home.file(folder + "/target")));
        OrdelConfig config;
        config.jobs = {job};
        QDir().mkpath(configService->configDir());
        configService->save(config);
        AppState::Services services;
        services.configService = configService;
        services.playSound = [](SoundEvent) {};
        services.postNotification = [](const SyncJob&, const SyncResult&) {};
        state = std::make_unique<AppState>(services);
    }
    ~CompareWindowFixture() {
        // The window works on the state: it goes first.
        const QPointer<CompareWindow> closing = window();
        CompareWindowManager::shared().close(job.id);
        (void)QTest::qWaitFor([&closing] { return closing.isNull(); }, 5000);
    }

    void write(const QString& path, const QByteArray& content = "data") const { writeFile(home.file(path), content); }

    /// Loads the configuration, opens the window and waits for the comparison to show.
    bool open() {
        state->loadConfig();
        if (!QTest::qWaitFor([this] { return state->isConfigReady() && !state->isConfigLoading(); }, 5000))
            return false;
        CompareWindowManager::shared().showCompareWindow(*state, job.id);
        return settled();
    }
    /// Waits until the comparison is ready and every rebuild of the window has been applied.
    bool settled() {
        return QTest::qWaitFor([this] {
            return state->orchestratorState(job.id).value == OrchestratorState::Case::readyToSync && view()
                && !view()->isBusy();
        }, 10000);
    }
    /// Waits until saves reached the disk.
    bool saved() { return pendingSavesWritten(*state); }

    CompareWindow* window() const { return CompareWindowManager::shared().window(job.id); }
    CompareView* view() const { return window() ? window()->compareView() : nullptr; }
    CompareTableView* table() const { return view()->table(); }
    const CompareRowList& rows() const { return table()->tableModel()->rows(); }

    /// The row showing a file or folder path; -1 when none does.
    int row(const QString& path) const {
        for (qsizetype i = 0; i < rows().size(); ++i)
            if (const auto id = rows().rowID(i); id && id->path == path)
                return int(i);
        return -1;
    }
    /// The centre of a cell of the row showing `path`, in the table's viewport.
    QPoint cell(const QString& path, int column = CompareTableModel::targetName) const {
        return table()->visualRect(table()->model()->index(row(path), column)).center();
    }
    /// Right-clicks the row showing `path` and returns the menu that opened; null when none did.
    QMenu* rowMenu(const QString& path) const { return rightClick(table()->viewport(), cell(path)); }
    /// The toolbar button that shows and hides the filters panel.
    QToolButton* filtersToggle() const { return view()->findChild<QToolButton*>(QStringLiteral("compare.filters.toggle")); }
    QPushButton* syncButton() const { return view()->findChild<QPushButton*>(QStringLiteral("compare.syncButton")); }
    QUuid pairId(int index = 0) const { return job.pairs[index].id; }
    /// The entry of a path in the application state's tree of a pair.
    const ComparisonEntry* entry(const QString& path, int pair = 0) const {
        const ComparisonTrees trees = state->comparisonTrees().value(job.id);
        static ComparisonEntry found;
        for (const ComparisonEntry& e : trees.value(pairId(pair)).entries)
            if (e.relativePath() == path)
                return &(found = e);
        return nullptr;
    }
    /// The job as written in config.json.
    SyncJob storedJob() const {
        const QJsonDocument document = QJsonDocument::fromJson(readFile(configService->configFilePath()));
        return OrdelConfig::fromJson(JsonReader(document.object())).jobs.value(0);
    }
};

/// The action of a menu (or of its submenus) with that text; null when there is none.
inline QAction* menuAction(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* found = menuAction(action->menu(), text))
                return found;
    }
    return nullptr;
}

} // namespace ordel::test

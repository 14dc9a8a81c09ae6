// The compare window over 500,000 entries in 3 pairs: building and sorting the row list off the
// UI thread; then the real window over an application state holding the trees, where a
// UI-thread heartbeat measures the longest stall of the first paint and of every kind of
// rebuild (filter menu, sort, scope, folder expansion, filters panel, edits of a row) and of
// pressing Sync; scrolling from top to bottom while counting the rows painted; and the memory
// each row costs.
// Runs offscreen when there is no display, in a HOME of its own.

#include "app/AppState.h"
#include "app/CompareRows.h"
#include "kit/FilterEditor.h"
#include "kit/SheetContainer.h"
#include "kit/SymbolIcons.h"
#include "model/ConfigService.h"
#include "ui/compare/CompareFiltersPanel.h"
#include "ui/compare/CompareRowDelegate.h"
#include "ui/compare/CompareTableModel.h"
#include "ui/compare/CompareTableView.h"
#include "ui/compare/CompareTreeSidebar.h"
#include "ui/compare/CompareView.h"
#include "ui/compare/CompareWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <functional>
#include <set>

using namespace ordel;

namespace {

constexpr int kPairs = 3;
constexpr int kEntries = 500'000;
constexpr int kFilesPerFolder = 160;
constexpr qint64 kStallGoalMs = 50;
constexpr double kBytesPerRowGoal = 100;

const FileAction kActions[] = {FileAction::copyToTarget, FileAction::identical, FileAction::identical,
                               FileAction::deleteFromTarget, FileAction::conflict, FileAction::identical,
                               FileAction::copyToSource, FileAction::skip};

/// The kinds of file a photo library holds, in turns.
const char* const kExtensions[] = {"jpg", "CR2", "xmp", "png", "mov", "heic", "mp4", "txt", "pdf", "json", "zip", "html"};

/// One pair's tree in path order: folders of files with varied sizes, dates and actions.
ComparisonTree makeTree(const QUuid& pairId, int entries, int seed) {
    ComparisonTree tree;
    tree.pairId = pairId;
    tree.entries.reserve(size_t(entries));
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i = 0; i < entries; ++i) {
        const int folder = i / kFilesPerFolder;
        FileEntry item;
        item.relativePath = QStringLiteral("album %1/sub %2/IMG_%3.%4")
                                .arg(folder / 10, 4, 10, QLatin1Char('0'))
                                .arg(folder % 10)
                                .arg(i, 7, 10, QLatin1Char('0'))
                                .arg(QLatin1String(kExtensions[i % std::size(kExtensions)]));
        item.size = (qint64(i) * 7919 + seed) % 9'000'000;
        item.modificationDate = base.addSecs((qint64(i) * 104'729) % 30'000'000);
        ComparisonEntry entry;
        entry.sourceEntry = item;
        if (i % 5)
            entry.targetEntry = item;
        entry.decide(kActions[(i + seed) % 8]);
        tree.entries.push_back(std::move(entry));
    }
    return tree;
}

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096;
}

/// Counts the distinct rows painted.
class CountingDelegate : public CompareRowDelegate {
public:
    using CompareRowDelegate::CompareRowDelegate;
    mutable std::set<int> rows;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        rows.insert(index.row());
        CompareRowDelegate::paint(painter, option, index);
    }
};

/// The longest time the UI thread went without serving a 1 ms heartbeat.
class StallWatch {
public:
    StallWatch() {
        heartbeat_.setTimerType(Qt::PreciseTimer);
        heartbeat_.setInterval(1);
        QObject::connect(&heartbeat_, &QTimer::timeout, [this] { longest_ = std::max(longest_, beat_.restart()); });
    }
    void start() {
        longest_ = 0;
        beat_.start();
        heartbeat_.start();
    }
    qint64 stop() {
        heartbeat_.stop();
        return std::max(longest_, beat_.elapsed());
    }

private:
    QTimer heartbeat_;
    QElapsedTimer beat_;
    qint64 longest_ = 0;
};

/// A job of `kPairs` pairs of empty local folders, compared once so that the state holds trees
/// for it; the benchmark then stores the generated trees in their place.
SyncJob comparedJob(AppState& state, ConfigService& config, const QString& home) {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = QStringLiteral("Photos");
    for (int p = 0; p < kPairs; ++p) {
        FolderPair pair;
        pair.id = QUuid::createUuid();
        for (auto [endpoint, side] : {std::pair{&pair.source, "source"}, std::pair{&pair.target, "target"}}) {
            endpoint->id = QUuid::createUuid();
            endpoint->path = home + QStringLiteral("/pair%1/").arg(p) + side;
            QDir().mkpath(endpoint->path);
        }
        job.pairs << pair;
    }
    OrdelConfig stored;
    stored.jobs = {job};
    config.save(stored);
    state.loadConfig();
    while (!state.isConfigReady() || state.isConfigLoading())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    state.startCompare(job.id);
    // The state may say ready before the trees have arrived.
    while (state.orchestratorState(job.id).value != OrchestratorState::Case::readyToSync
           || state.comparisonTrees().value(job.id).size() != kPairs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return job;
}

/// Waits until the view has applied every rebuild and painted what it shows.
void settle(CompareView* view) {
    while (view->isBusy())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
}

/// Runs a step of the window while the heartbeat watches the UI thread, waits until the window
/// has applied and painted what the step started, and prints the longest stall beside the time
/// the step's own call took.
qint64 measure(const char* name, const std::function<void()>& step, const std::function<CompareView*()>& view) {
    StallWatch watch;
    QElapsedTimer total;
    total.start();
    watch.start();
    step();
    const double own = total.nsecsElapsed() / 1e6;
    settle(view());
    const qint64 stall = watch.stop();
    std::printf("%-36s %7.1f ms in all (the call %5.1f ms), longest UI-thread stall %3lld ms (goal %lld ms)\n", name,
                total.nsecsElapsed() / 1e6, own, stall, kStallGoalMs);
    return stall;
}

void clickHeader(CompareTableView* table, int column) {
    QHeaderView* header = table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 8, header->height() / 2));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Window state and the configuration go to a HOME of the benchmark's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (home.path() + "/." + QString::fromLatin1(name).section('_', 1, 1).toLower()).toUtf8());
    QApplication app(argc, argv);
    installIconTheme();

    AppState::Services services;
    services.configService = std::make_shared<ConfigService>(home.path() + "/.config/ordel");
    services.playSound = [](SoundEvent) {};
    services.postNotification = [](const SyncJob&, const SyncResult&) {};
    QDir().mkpath(services.configService->configDir());
    AppState state(services);
    const SyncJob job = comparedJob(state, *services.configService, home.path());

    const qint64 before = residentBytes();
    CompareRowRequest request;
    for (int p = 0; p < kPairs; ++p) {
        const QUuid id = job.pairs[p].id;
        request.pairOrder << id;
        request.trees.insert(id, makeTree(id, kEntries / kPairs + (p == 0 ? kEntries % kPairs : 0), p));
    }
    const qint64 withTrees = residentBytes();
    request.filter = CompareFilter::all();
    std::printf("trees: %d entries in %d pairs, %.0f bytes per entry\n", kEntries, kPairs,
                double(withTrees - before) / kEntries);

    // Building and sorting, as the worker does it.
    const std::pair<const char*, SortState> orders[] = {
        {"name ascending", {SortOrder::name, true}}, {"name descending", {SortOrder::name, false}},
        {"size descending", {SortOrder::size, false}}, {"date ascending", {SortOrder::date, true}},
        {"action ascending", {SortOrder::action, true}},
    };
    std::shared_ptr<const CompareRowList> list;
    for (const auto& [name, sort] : orders) {
        request.sort = sort;
        QElapsedTimer timer;
        timer.start();
        list = buildRowList(request);
        std::printf("build and sort, %-16s %7.1f ms  (%lld rows)\n", name, timer.nsecsElapsed() / 1e6,
                    qlonglong(list->size()));
    }
    request.sort = {};
    list = buildRowList(request);
    const double listBytes = double(list->size()) * sizeof(CompareRow) + double(kEntries) * sizeof(qint32)
                           + double(list->childRows.size()) * sizeof(qint32);
    std::printf("row list by name: %.1f bytes per row (rows, entry-to-row map, folder lists)\n",
                listBytes / double(list->size()));
    list.reset();

    // The window opens while the comparison runs and shows its trees when they arrive, as a
    // comparison started from the window does; meanwhile its UI thread is idle.
    CompareWindow* window = nullptr;
    CompareView* view = nullptr;
    const auto currentView = [&] { return view; };
    qint64 longestRebuild = measure("open the window", [&] {
        window = new CompareWindow(state, job.id);
        view = window->compareView();
        window->resize(1200, 800);
        window->show();
    }, currentView);
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto step = [&](const char* name, const std::function<void()>& run) {
        longestRebuild = std::max(longestRebuild, measure(name, run, currentView));
    };
    step("the trees arrive: first rows", [&] { state.storeRefilteredTrees(job.id, request.trees); });
    request = {};
    CompareTableView* table = view->table();
    if (table->tableModel()->rowCount() == 0) {
        std::fprintf(stderr, "the window shows no rows\n");
        return 1;
    }
    auto* counting = new CountingDelegate(table);
    table->setItemDelegate(counting);
    auto* folders = view->sidebar()->findChild<QTreeView*>(QStringLiteral("compare.sidebar.tree"));

    step("filter menu: all", [&] { view->setCompareFilter(CompareFilter::all()); });
    step("sort: name descending", [&] { clickHeader(table, CompareTableModel::sourceName); });
    step("sort: size ascending", [&] { clickHeader(table, CompareTableModel::sourceSize); });
    step("sort: date ascending", [&] { clickHeader(table, CompareTableModel::sourceDate); });
    step("sort: name ascending", [&] { clickHeader(table, CompareTableModel::sourceName); });
    step("scope: a folder of the first pair", [&] { view->setScope(job.pairs[0].id, QStringLiteral("album 0001")); });
    step("scope: all pairs", [&] { view->setScope(std::nullopt, QString()); });
    step("expand: every folder of a pair", [&] {
        folders->setFocus();
        QTest::keyClick(folders, Qt::Key_Home);
        QTest::keyClick(folders, Qt::Key_Down);
        QTest::keyClick(folders, Qt::Key_Down);
        QTest::keyClick(folders, Qt::Key_Asterisk);
    });
    step("scope: all pairs again", [&] { view->setScope(std::nullopt, QString()); });

    // Scrolling from top to bottom, one page at a time.
    counting->rows.clear();
    QScrollBar* bar = table->verticalScrollBar();
    const int visible = table->viewport()->height() / table->rowHeight() + 1;
    int frames = 0;
    QElapsedTimer scroll;
    scroll.start();
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep() * 50)) {
        bar->setValue(value);
        table->viewport()->repaint();
        ++frames;
    }
    const qint64 rowCount = table->tableModel()->rowCount();
    std::printf("scroll: %d frames in %.1f ms, %zu distinct rows painted of %lld (at most %d per frame)\n", frames,
                scroll.nsecsElapsed() / 1e6, counting->rows.size(), qlonglong(rowCount), visible);
    const double bytesPerRow = double(residentBytes() - withTrees) / double(rowCount);
    std::printf("window with its row list (resident, heap included): %.1f bytes per row beyond the trees "
                "(goal %.0f) %s\n", bytesPerRow, kBytesPerRowGoal, bytesPerRow <= kBytesPerRowGoal ? "met" : "missed");

    // Edits change the trees the application state shares with the window's row list.
    step("edit: action of one file", [&] {
        view->changeAction(job.pairs[1].id, QStringLiteral("album 0000/sub 0/IMG_0000001.CR2"), FileAction::skip);
    });
    step("edit: exclude one folder by hand", [&] {
        view->excludeRows({CompareRowID{job.pairs[2].id, QStringLiteral("album 0002")}});
    });
    step("filters panel: apply an exclusion", [&] {
        view->setFiltersShown(true);
        PatternTextEdit* excludes = view->filtersPanel()->editor(false, true)->textEdit();
        excludes->setFocus();
        QTest::keyClicks(excludes, QStringLiteral("IMG_00000*"));
        QTest::mouseClick(view->filtersPanel()->applyButton(), Qt::LeftButton);
    });
    step("filter menu: differences, then all", [&] {
        view->setCompareFilter(CompareFilter::differences());
        view->setCompareFilter(CompareFilter::all());
    });
    // Pressing Sync: the plan is made off the UI thread and the plan deletes, so its sheet comes
    // up; confirming it starts the run, which is stopped at once (the trees name no real files).
    step("press Sync: the confirmation", [&] {
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("compare.syncButton")), Qt::LeftButton);
    });
    SheetContainer* confirmation = nullptr;
    while (!(confirmation = window->findChild<SheetContainer*>(QStringLiteral("sync.confirm"))))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    step("confirm: the sync starts", [&] { QTest::mouseClick(confirmation->actionButton(), Qt::LeftButton); });
    state.cancelSync(job.id);
    while (state.hasSyncTask(job.id))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("longest UI-thread stall of the first paint, the rebuilds and the edits: %lld ms (goal %lld ms) %s\n",
                longestRebuild, kStallGoalMs, longestRebuild <= kStallGoalMs ? "met" : "missed");
    delete window;
    return 0;
}

// Scenes of the compare window, over a real comparison of generated folders, long names included.

#include "SceneState.h"
#include "Scenes.h"

#include "app/AppState.h"
#include "compare/CompareEngine.h"
#include "ui/compare/CompareTableModel.h"
#include "ui/compare/CompareTableView.h"
#include "ui/compare/CompareView.h"
#include "ui/compare/CompareWindow.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>

namespace {

using namespace ordel;
using namespace ordel::screenshots;

void writeFile(const QString& path, qint64 size, qint64 ageDays) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QByteArray(size, 'x'));
    file.close();
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'735'000'000).addDays(-ageDays);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(when, QFileDevice::FileModificationTime);
}

FolderPair localPair(const QString& folder) {
    FolderPair folders;
    folders.id = QUuid::createUuid();
    folders.source.id = QUuid::createUuid();
    folders.source.path = folder + "/source";
    folders.target.id = QUuid::createUuid();
    folders.target.path = folder + "/target";
    return folders;
}

/// Two pairs of folders whose two-way comparison holds copies both ways, a conflict and
/// identical files.
SyncJob sceneJob() {
    const QString root = sceneHome() + "/folders";
    static const bool written = [&root] {
        auto both = [&root](const QString& pair, const QString& path, qint64 size, qint64 age) {
            writeFile(root + "/" + pair + "/source/" + path, size, age);
            writeFile(root + "/" + pair + "/target/" + path, size, age);
        };
        writeFile(root + "/Photos/source/2024/beach.jpg", 3'400'000, 3);
        writeFile(root + "/Photos/source/2024/harbour.jpg", 2'100'000, 4);
        writeFile(root + "/Photos/target/2024/sunset.jpg", 2'900'000, 2);
        writeFile(root + "/Photos/source/2024/family.png", 812'000, 1);
        writeFile(root + "/Photos/target/2024/family.png", 790'000, 5);
        writeFile(root + "/Photos/source/2024/raw/IMG_0001.CR2", 24'500'000, 6);
        both("Photos", "2023/notes.txt", 2'400, 400);
        both("Photos", "2023/winter.jpg", 1'800'000, 380);
        writeFile(root + "/Documents/source/reports/q1.pdf", 420'000, 30);
        writeFile(root + "/Documents/target/reports/q2-draft.pdf", 380'000, 12);
        both("Documents", "reports/q4.pdf", 510'000, 90);
        writeFile(root + "/Documents/source/todo.md", 1'200, 0);
        return true;
    }();
    Q_UNUSED(written);
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = QStringLiteral("Photos and Documents");
    job.syncMode = SyncMode::twoWay;
    for (const QString& pair : {QStringLiteral("Photos"), QStringLiteral("Documents")})
        job.pairs << localPair(root + "/" + pair);
    return job;
}

/// An application state over the scene HOME with `job` loaded. Kept until the tool exits:
/// windows of every scene refer to it.
AppState& sceneState(const SyncJob& job) {
    OrdelConfig config;
    config.jobs = {job};
    return *loadedState(sceneHome() + "/config-" + job.id.toString(QUuid::Id128), config);
}

/// Comparing the scene tree takes longer than loading a configuration.
constexpr int kCompareTimeoutMs = 15000;

/// The job's compare window once its comparison has finished.
CompareWindow* comparedWindowOf(AppState& state, const SyncJob& job) {
    state.startCompare(job.id);
    auto* window = new CompareWindow(state, job.id);
    waitFor([&state, &job] { return state.orchestratorState(job.id).value == OrchestratorState::Case::readyToSync; },
            kCompareTimeoutMs);
    return window;
}

/// The window over a finished comparison, with one entry set to skip so every offered action shows.
QWidget* comparedWindow() {
    const SyncJob job = sceneJob();
    AppState& state = sceneState(job);
    CompareWindow* window = comparedWindowOf(state, job);
    state.setAction(FileAction::skip, {CompareRowID{job.pairs[0].id, QStringLiteral("2024/raw/IMG_0001.CR2")}}, job.id,
                    job.syncMode);
    window->compareView()->setCompareFilter(CompareFilter::all());
    return window;
}

CompareView* viewOf(QWidget* window) { return static_cast<CompareWindow*>(window)->compareView(); }

void settleView(QWidget* window) { waitFor([window] { return !viewOf(window)->isBusy(); }, kCompareTimeoutMs); }

void sortBySize(QWidget* window) {
    emit viewOf(window)->table()->horizontalHeader()->sectionClicked(CompareTableModel::sourceSize);
    emit viewOf(window)->table()->horizontalHeader()->sectionClicked(CompareTableModel::sourceSize);
    settleView(window);
}

void scopeToFolder(QWidget* window) {
    const CompareRowList& rows = viewOf(window)->table()->tableModel()->rows();
    if (!rows.pairs.empty())
        viewOf(window)->setScope(rows.pairs.front().id, QStringLiteral("2024"));
    settleView(window);
}

void openFilters(QWidget* window) {
    viewOf(window)->setFiltersShown(true);
    settleView(window);
}

/// The window over a job with patterns of its own and of its first pair, so the filters panel's
/// boxes hold lists and offer sorting.
QWidget* filteredWindow() {
    SyncJob job = sceneJob();
    job.globalFilters.excludes = {QStringLiteral("/cache/"), QStringLiteral("*.tmp"), QStringLiteral(".DS_Store")};
    job.pairs[0].pairFilters = FilterSet{{}, {QStringLiteral("Thumbs.db"), QStringLiteral("*.bak")}, {}};
    AppState& state = sceneState(job);
    CompareWindow* window = comparedWindowOf(state, job);
    window->compareView()->setCompareFilter(CompareFilter::all());
    return window;
}

/// A folder without identical files shown with the identical ones only: the notice stands under
/// the column header.
void showNoFiles(QWidget* window) {
    viewOf(window)->setCompareFilter(CompareFilter::only(FileAction::identical));
    scopeToFolder(window);
}

/// A mirror whose target ignores letter case, as a FAT drive does: two names that differ only in
/// case cannot both land there, beside a file the mirror deletes. The folders here tell case
/// apart, so the comparison is judged again as it is for such a target.
QWidget* caseConflictWindow() {
    const QString root = sceneHome() + "/case";
    writeFile(root + "/source/Harbour.jpg", 2'100'000, 4);
    writeFile(root + "/source/harbour.jpg", 2'050'000, 3);
    writeFile(root + "/source/beach.jpg", 3'400'000, 3);
    writeFile(root + "/target/old-beach.jpg", 3'300'000, 30);
    writeFile(root + "/source/notes.txt", 2'400, 400);
    writeFile(root + "/target/notes.txt", 2'400, 400);
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = QStringLiteral("Photos to the card");
    job.syncMode = SyncMode::mirror;
    job.pairs << localPair(root);
    AppState& state = sceneState(job);
    CompareWindow* window = comparedWindowOf(state, job);
    ComparisonTrees trees = state.comparisonTrees().value(job.id);
    for (ComparisonTree& tree : trees)
        CompareEngine::detectCaseConflicts(tree, true);
    state.storeRefilteredTrees(job.id, trees);
    window->compareView()->setCompareFilter(CompareFilter::all());
    return window;
}

/// Folder and file names too long for their places: the sidebar's pair labels and folders, the
/// scope badge and the table's names are cut in the middle, keeping where they start and end.
QWidget* longNamesWindow() {
    const QString root = sceneHome() + "/long names";
    const QString album = QStringLiteral("1998 to 2004 Holidays in Brittany and Normandy with the whole family");
    const QString source = root + "/Family photographs scanned from the old albums";
    const QString target = root + "/Backup of the family photographs on the network drive";
    writeFile(source + "/" + album + "/Beach at Saint-Malo on the first morning of the summer holidays.jpg", 3'100'000, 30);
    writeFile(source + "/" + album + "/Lighthouse.jpg", 2'400'000, 31);
    writeFile(target + "/" + album + "/Lighthouse.jpg", 2'400'000, 31);
    writeFile(target + "/" + album + "/Picnic on the cliffs above the harbour, scanned twice by mistake.jpg", 2'900'000, 40);
    writeFile(root + "/Letters and postcards sent home from abroad/source/Postcard from Lisbon.png", 810'000, 12);
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = QStringLiteral("Scanned family albums");
    job.syncMode = SyncMode::mirror;
    FolderPair photos = localPair(root);
    photos.source.path = source;
    photos.target.path = target;
    job.pairs << photos << localPair(root + "/Letters and postcards sent home from abroad");
    AppState& state = sceneState(job);
    CompareWindow* window = comparedWindowOf(state, job);
    window->compareView()->setCompareFilter(CompareFilter::all());
    window->compareView()->setScope(photos.id, album);
    return window;
}

/// A comparison that stays in its first step: the server's address takes no connections.
QWidget* comparingWindow() {
    SyncJob job = sceneJob();
    job.pairs.resize(1);
    job.pairs[0].source.type = EndpointType::sftp;
    job.pairs[0].source.sftpHost = QStringLiteral("192.0.2.10"); // documentation range, never answers
    job.pairs[0].source.path = QStringLiteral("/srv/photos");
    job.pairs[0].source.sftpUsername = QStringLiteral("photos");
    // A key of its own, so the login has what it needs before the connection is tried.
    const QString key = sceneHome() + "/scene_key";
    if (!QFile::exists(key))
        QProcess::execute(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", key});
    job.pairs[0].source.sftpAuthMethod = SFTPAuth::keyFile(key);
    AppState& state = sceneState(job);
    state.startCompare(job.id);
    return new CompareWindow(state, job.id);
}

const bool registered = ordel::screenshots::addScenes({
    {"compare-by-name", {1000, 650}, comparedWindow, settleView},
    {"compare-by-size", {1000, 650}, comparedWindow, sortBySize},
    {"compare-folder-scope", {1000, 650}, comparedWindow, scopeToFolder},
    {"compare-filters-panel", {1000, 650}, filteredWindow, openFilters},
    {"compare-no-files", {1000, 650}, comparedWindow, showNoFiles},
    {"compare-progress", {1000, 650}, comparingWindow},
    {"compare-case-conflict", {1000, 420}, caseConflictWindow, settleView},
    {"compare-long-names", {1000, 420}, longNamesWindow, settleView},
});

} // namespace

// Scenes of the main window: the job list with groups, an error and a busy job, a search, a
// selected job, the empty dashboard, the window's alerts, the card grid at two widths, and cards
// whose folders and hosts are too long for them. The state reads a
// fixture configuration from a private home folder, never the user's own.

#include "SceneState.h"
#include "Scenes.h"

#include "app/AppState.h"
#include "app/JobGrouping.h"
#include "kit/MessageBox.h"
#include "kit/WindowState.h"
#include "model/ConfigService.h"
#include "model/JsonWriter.h"
#include "ui/main/DashboardView.h"
#include "ui/main/JobSidebar.h"
#include "ui/main/MainAlerts.h"
#include "ui/main/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

namespace {

using namespace ordel;
using namespace ordel::screenshots;

// Builds pictures of the main window, the dashboard and the alerts from made-up jobs. The jobs are
// written to a configuration file in a folder of their own, an AppState is set over that folder
// and a view over the state; the view then owns the state as a direct child, which is how later
// steps find it again. Window scenes return at once and leave the waiting to the step registered
// beside them, while dashboards load before they return. Run dates count back from this one
// moment, read as the program starts, so "three hours ago" holds on any day.
const QDateTime kNow = QDateTime::currentDateTimeUtc();

Endpoint local(const QString& path) {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.type = EndpointType::local;
    endpoint.path = path;
    return endpoint;
}

// The login always goes through the SSH agent, so these scenes have no password to store.
Endpoint sftp(const QString& host, int port, const QString& path) {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.type = EndpointType::sftp;
    endpoint.path = path;
    endpoint.sftpHost = host;
    endpoint.sftpPort = port;
    endpoint.sftpUsername = QStringLiteral("backup");
    endpoint.sftpAuthMethod = SFTPAuth::agent();
    return endpoint;
}

// Leaves lastRun and lastResult unset, as for a job that has never run; callers fill them in where
// a card should show a run. Without a group, pass std::nullopt.
SyncJob job(const QString& name, std::optional<QString> group, SyncMode mode, QList<FolderPair> pairs) {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = name;
    job.group = std::move(group);
    job.syncMode = mode;
    job.pairs = std::move(pairs);
    return job;
}

SyncResult result(qint64 copied, qint64 deleted, int errors) {
    SyncResult result;
    // Start and end are the same moment, three hours before kNow, whatever job the result is for;
    // the caller sets the job's lastRun separately.
    result.startDate = result.endDate = kNow.addSecs(-3 * 3600);
    result.filesCopied = copied;
    result.filesDeleted = deleted;
    // With errors = 3 this lists IMG_0 to IMG_2; with 0 the list stays empty.
    for (int i = 0; i < errors; ++i)
        result.errors.push_back({QUuid::createUuid(), QStringLiteral("Photos/IMG_%1.jpg").arg(i), QStringLiteral("Permission denied"), kNow});
    return result;
}

/// Six jobs in three groups: one with errors, one whose compare lists a large folder (so it is
/// still busy when the picture is taken; nothing is written).
QList<SyncJob> sixJobs() {
    const QString home = sceneHome();
    SyncJob photos = job("Photos", "Home", SyncMode::mirror,
                         {scenePair(local(home + "/Pictures"), local("/mnt/nas/photos")),
                          scenePair(local(home + "/Pictures/Scans"), local("/mnt/nas/scans"), false),
                          scenePair(local(home + "/Videos"), local("/mnt/nas/videos"))});
    photos.lastRun = kNow.addSecs(-3 * 3600);
    photos.lastResult = result(1234, 12, 0);
    SyncJob documents = job("Documents", "Home", SyncMode::twoWay, {scenePair(local(home + "/Documents"), local("/media/usb/Documents"))});
    documents.lastRun = kNow.addDays(-1);
    documents.lastResult = result(8, 0, 3);
    SyncJob music = job("Music", "Home", SyncMode::update, {scenePair(local(home + "/Music"), local("/mnt/nas/music"))});
    // The only source outside the private home: a real system folder, which is only read as the
    // source of a compare.
    SyncJob site = job("Web site", "Work", SyncMode::mirror,
                       {scenePair(local(QStringLiteral("/usr/share")), local(home + "/site"))});
    SyncJob reports = job("Reports", "Work", SyncMode::update, {scenePair(local(home + "/Reports"), sftp("files.example.org", 22, "/srv/reports"))});
    reports.lastRun = kNow.addDays(-9);
    reports.lastResult = result(42, 3, 0);
    SyncJob archive = job("Old archive", "Archive", SyncMode::mirror, {scenePair(local(home + "/Archive"), local("/media/usb/Archive"))});
    // The order matters: selectDocuments takes index 1 and startBusyJob index 3, so a job added
    // before those moves them.
    return {photos, documents, music, site, reports, archive};
}

/// A state over a fixture configuration file; the caller waits until it is read.
AppState* stateWith(const QList<SyncJob>& jobs, const QByteArray& rawFile = {}) {
    // Numbers the folders config-1, config-2 and so on, so no scene reads the file of another.
    static int count = 0;
    const QString folder = sceneHome() + QStringLiteral("/config-%1").arg(++count);
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/config.json"));
    file.open(QIODevice::WriteOnly);
    OrdelConfig config;
    config.jobs = jobs;
    // A raw text is written as it stands and the jobs are then ignored, which is how a scene gets
    // a file that cannot be parsed.
    file.write(rawFile.isEmpty() ? writeJson(config.toJson()) : rawFile);
    // Closing flushes the text to disk, which has to happen before a state reads it.
    file.close();
    AppState::Services services;
    services.configService = std::make_shared<ConfigService>(folder);
    // Sounds and notifications are replaced by empty functions, so taking pictures stays silent on
    // the desktop.
    services.playSound = [](SoundEvent) {};
    services.postNotification = [](const SyncJob&, const SyncResult&) {};
    // The state has no parent yet; each caller gives it to the view it builds.
    return new AppState(services);
}

MainWindow* mainWindow(AppState* state) {
    auto* window = new MainWindow(*state);
    // The window holds on to the state by reference. As a child, the state is deleted only after
    // MainWindow's own destructor has run.
    state->setParent(window);
    return window;
}

void waitForLoad(QWidget* window) {
    // Relies on the state being a direct child, as mainWindow() makes it; the result is
    // dereferenced without a check, so another kind of widget must not be passed.
    AppState& state = *window->findChild<AppState*>(QString(), Qt::FindDirectChildrenOnly);
    waitFor([&] { return state.isConfigReady() && !state.isConfigLoading(); });
}

QWidget* groupedJobs() {
    // "Archive" starts collapsed, as the user left it.
    CollapsedGroups collapsed(QSet<QString>{QStringLiteral("#Archive")});
    // Called for its effect, with the result dropped: the private home has to be in place before
    // the window state is written.
    sceneHome();
    // Written before the window is built, so the collapsed group is already stored when the window
    // comes up.
    writeWindowState(WindowStateKey::collapsedJobGroups(), collapsed.storedText());
    return mainWindow(stateWith(sixJobs()));
}

void startBusyJob(QWidget* window) {
    waitForLoad(window);
    AppState& state = *window->findChild<AppState*>(QString(), Qt::FindDirectChildrenOnly);
    // Needs the loaded configuration, since the job is looked up by its index: 3 is "Web site",
    // which compares /usr/share.
    state.startCompare(state.config().jobs[3].id);
    // Waits for the compare to begin, not to end, so the job is still at work when this returns.
    waitFor([&] { return state.isBusy(state.config().jobs[3].id); });
}

void searchForPhotos(QWidget* window) {
    startBusyJob(window);
    // Of the six job names only "Photos" contains these letters. The busy job is started first, so
    // the search runs over a list with work going on.
    static_cast<MainWindow*>(window)->sidebar()->searchField()->setText(QStringLiteral("pho"));
}

/// Cards whose folder and host names do not fit: both sides long, a short source beside a long
/// target, a long server name.
QList<SyncJob> longNames() {
    const QString album = QStringLiteral("/Family photographs scanned from the old albums/1998 to 2004 Holidays in Brittany");
    // The same album ends both paths of the first pair, so they differ only in their beginnings.
    SyncJob photos = job("Scanned family albums", std::nullopt, SyncMode::mirror,
                         {scenePair(local("/home/ann/Pictures" + album), local("/mnt/nas/backup/photographs" + album)),
                          scenePair(local("/home/ann/Music"), local("/media/usb/Music library converted to lossless for the car"))});
    SyncJob server = job("Workstation backup", std::nullopt, SyncMode::update,
                         {scenePair(local("/home/ann/Documents"),
                                    sftp("backup-storage-cluster-node-07.datacentre.example.org", 22,
                                         "/srv/backups/workstations/ann-laptop/Documents"))});
    server.lastRun = kNow.addDays(-2);
    server.lastResult = result(318, 4, 0);
    return {photos, server};
}

QWidget* dashboardOf(const QList<SyncJob>& jobs) {
    AppState* state = stateWith(jobs);
    auto* dashboard = new DashboardView(*state);
    state->setParent(dashboard);
    // The dashboard scenes have no later step, so loading is started and waited for here and the
    // cards have their jobs on return.
    state->loadConfig();
    waitFor([state] { return state->isConfigReady() && !state->isConfigLoading(); });
    return dashboard;
}

QWidget* dashboardAlone() { return dashboardOf(sixJobs()); }

void selectDocuments(QWidget* window) {
    waitForLoad(window);
    AppState& state = *window->findChild<AppState*>(QString(), Qt::FindDirectChildrenOnly);
    // Index 1 is "Documents", the job whose last run had three errors.
    state.selectJob(state.config().jobs[1].id);
}

// Registered during static initialisation, after kNow, which stands earlier in the same file. The
// first three scenes share one builder and differ only in the step that follows; each call still
// gets a fresh state and folder.
const bool registered = screenshots::addScenes({
    {"main-groups", {950, 600}, groupedJobs, startBusyJob},
    {"main-search", {950, 600}, groupedJobs, searchForPhotos},
    {"main-selected-job", {950, 600}, groupedJobs, selectDocuments},
    {"main-empty", {950, 600}, [] { return mainWindow(stateWith({})); }, waitForLoad},
    {"main-config-unreadable", {950, 600}, [] { return mainWindow(stateWith({}, "{ \"jobs\": [ oops")); }, waitForLoad},
    {"alert-config-unreadable", {520, 200},
     [] { return MessageBox::makeBox(nullptr, unreadableConfigAlert(QStringLiteral("The data couldn’t be read because it isn’t in the correct format (at /): unterminated object"))); }},
    {"alert-unsaved-edit", {460, 180}, [] { return MessageBox::makeBox(nullptr, unsavedEditAlert(QStringLiteral("Photos"))); }},
    {"dashboard-2-columns", {700, 900}, dashboardAlone},
    {"dashboard-3-columns", {1000, 900}, dashboardAlone},
    {"dashboard-long-names", {700, 520}, [] { return dashboardOf(longNames()); }},
    {"dashboard-long-job-name", {700, 300}, [] {
         // Both folders are short and the job has never run, so the name is the only long text on
         // the card.
         return dashboardOf({job(QStringLiteral("Weekly backup of the whole photo library to the office NAS and the "
                                                "cloud archive"),
                                 std::nullopt, SyncMode::twoWay, {scenePair(local("/home/ann/Pictures"),
                                                                            local("/mnt/nas/Pictures"))})});
     }},
});

} // namespace

// Scenes of the job editor: each tab for a job of two pairs (one on an SFTP server), the summary,
// pairs and filters tabs of a job whose folders, server and remote are too long for them, the
// SFTP sheet for each login method and while it connects, the General tab while it probes a
// server, the outcomes of a connection test, and the filter editor with patterns. The state reads
// a fixture configuration from a private home folder; the server that is connected to is a port
// on this machine that never answers.

#include "SceneState.h"
#include "Scenes.h"

#include "app/AppState.h"
#include "app/EditorFormatting.h"
#include "kit/ConnectionTestResult.h"
#include "kit/FilterEditor.h"
#include "platform/Keychain.h"
#include "sftp/KeychainPassword.h"
#include "ui/editor/FiltersTab.h"
#include "ui/editor/GeneralTab.h"
#include "ui/editor/JobDetailView.h"
#include "ui/editor/SftpConfigSheet.h"

#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace ordel;
using namespace ordel::screenshots;

Endpoint local(const QString& path) {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.path = path;
    return endpoint;
}

Endpoint sftp(SFTPAuth auth) {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.type = EndpointType::sftp;
    endpoint.path = QStringLiteral("/srv/backup/photos");
    endpoint.sftpHost = QStringLiteral("nas.example.org");
    endpoint.sftpPort = 2222;
    endpoint.sftpUsername = QStringLiteral("backup");
    endpoint.sftpAuthMethod = std::move(auth);
    return endpoint;
}

SyncJob twoPairJob() {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = QStringLiteral("Photos");
    job.notes = QStringLiteral("Camera imports and edited albums");
    job.group = QStringLiteral("Media");
    job.syncMode = SyncMode::mirror;
    job.options.deletePolicy = DeletePolicy::trash;
    job.options.hostThreads.insert(QStringLiteral("nas.example.org:2222"), 4);
    job.globalFilters.excludes = {QStringLiteral(".DS_Store"), QStringLiteral("*.tmp"), QStringLiteral("/cache/")};
    job.pairs = {scenePair(local(QStringLiteral("/home/anna/Pictures")), sftp(SFTPAuth::agent())),
                 scenePair(local(QStringLiteral("/home/anna/Albums")), local(QStringLiteral("/media/anna/Backup/Albums")))};
    job.pairs[1].pairFilters = FilterSet{{QStringLiteral("*.jpg")}, {QStringLiteral("drafts/")}, {}};
    const QDateTime start = QDateTime(QDate(2026, 12, 20), QTime(18, 30), QTimeZone::utc());
    job.lastRun = start.addSecs(754);
    SyncResult result;
    result.startDate = start;
    result.endDate = start.addSecs(754);
    result.filesCopied = 1284;
    result.filesDeleted = 12;
    result.errors.push_back(SyncError{QUuid::createUuid(), QStringLiteral("2026/raw/IMG_0042.CR3"),
                                      QStringLiteral("Permission denied"), start.addSecs(400)});
    job.lastResult = result;
    return job;
}

/// A port on this machine that takes connections and never answers them, so a connection to it
/// waits for the server's greeting as one to a slow server does: nothing accepts them, the system
/// completes them on its own. Closing the listener with `owner` resets every connection still
/// waiting, so no test or probe outlives its scene.
int silentPortClosedWith(QObject* owner) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 128) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return 0;
    }
    QObject::connect(owner, &QObject::destroyed, [listener] { ::close(listener); });
    return int(ntohs(address.sin_port));
}

KeychainQuery passwordItemOf(const Endpoint& endpoint) {
    return sftpPasswordKeychainQuery(*endpoint.sftpHost, int(endpoint.effectiveSftpPort()), *endpoint.sftpUsername);
}

/// An SFTP side on a silent port closed with `owner`, whose password the keyring holds.
Endpoint silentServer(QObject* owner) {
    Endpoint endpoint = sftp(SFTPAuth::keychain());
    endpoint.sftpHost = QStringLiteral("127.0.0.1");
    endpoint.sftpPort = silentPortClosedWith(owner);
    saveKeychainItem(passwordItemOf(endpoint), QByteArrayLiteral("scene password"));
    return endpoint;
}

/// The fixture job with folders, a server and a remote whose names do not fit on one line.
SyncJob longNamesJob() {
    SyncJob job = twoPairJob();
    Endpoint server = sftp(SFTPAuth::agent());
    server.sftpHost = QStringLiteral("backup-storage-cluster-node-07.datacentre.example.org");
    server.path = QStringLiteral("/srv/backups/workstations/anna-laptop/Pictures");
    const QString album = QStringLiteral("/Family photographs scanned from the old albums/1998 to 2004 Holidays in Brittany");
    job.pairs[0].source = local(QStringLiteral("/home/anna/Pictures") + album);
    job.pairs[0].target = server;
    job.pairs[1].target = local(QStringLiteral("/media/anna/Backup drive of the photo library/Albums/Edited for print"));
    Endpoint remote;
    remote.id = QUuid::createUuid();
    remote.type = EndpointType::rclone;
    remote.rcloneRemote = QStringLiteral("nextcloud-shared-family-albums");
    remote.path = QStringLiteral("Photos/2024/Summer in the Mountains/Edited for print");
    job.pairs.append(scenePair(local(QStringLiteral("/home/anna/Pictures/Exports for the family")), remote));
    return job;
}


/// The editor of a job (the fixture job unless given) over a loaded state, showing `tab`.
/// A job whose name is far wider than the editor's header leaves it.
SyncJob longJobName() {
    SyncJob job = twoPairJob();
    job.name = QStringLiteral("Weekly backup of the whole photo library to the office NAS and the cloud archive");
    return job;
}

QWidget* editorOn(JobDetailView::Tab tab, const SyncJob& job = twoPairJob()) {
    static int count = 0;
    const QString folder = sceneHome() + QStringLiteral("/editor-%1").arg(++count);
    OrdelConfig config;
    config.jobs = {job};
    AppState* state = loadedState(folder, config);
    auto* editor = new JobDetailView(*state, state->config().jobs.constFirst());
    state->setParent(editor);
    editor->selectTab(tab);
    return editor;
}

/// The Filters tab with the first pair's scope chosen.
void chooseFirstPair(QWidget* editor) {
    const AppState* state = editor->findChild<AppState*>(QString(), Qt::FindDirectChildrenOnly);
    static_cast<JobDetailView*>(editor)->filtersTab()->setScope(state->config().jobs.constFirst().pairs.constFirst().id);
}

QWidget* sheetOf(const Endpoint& endpoint) {
    AppState* state = loadedState(sceneHome() + QStringLiteral("/sftp-sheet"), OrdelConfig());
    auto* sheet = new SftpConfigSheet(nullptr, *state, endpoint);
    state->setParent(sheet);
    return sheet;
}

QWidget* sheetWith(SFTPAuth auth) { return sheetOf(sftp(std::move(auth))); }

/// The keyring sheet of a server whose password the keyring does not hold, whichever scene ran
/// before and stored one.
QWidget* sheetWithoutStoredPassword() {
    const Endpoint endpoint = sftp(SFTPAuth::keychain());
    deleteKeychainItem(passwordItemOf(endpoint));
    return sheetOf(endpoint);
}

/// The keyring sheet of a server whose password the keyring holds already.
QWidget* sheetWithStoredPassword() {
    const Endpoint endpoint = sftp(SFTPAuth::keychain());
    saveKeychainItem(passwordItemOf(endpoint), QByteArrayLiteral("scene password"));
    return sheetOf(endpoint);
}

/// Once the sheet knows whether the keyring holds the password.
void waitForStoredPassword(QWidget* sheet) {
    waitFor([sheet] { return static_cast<SftpConfigSheet*>(sheet)->hasStoredPassword().has_value(); });
}

/// The connection test started and still waiting for the server.
void testConnection(QWidget* sheet) {
    waitForStoredPassword(sheet);
    static_cast<SftpConfigSheet*>(sheet)->testRow()->button()->click();
}

/// The sheet of a server that never answers, whose listener goes with the sheet.
QWidget* sheetOfASilentServer() {
    auto* owner = new QObject;
    QWidget* sheet = sheetOf(silentServer(owner));
    owner->setParent(sheet);
    return sheet;
}

/// The General tab of the fixture job with its server on a port that never answers.
QWidget* generalTabOfASilentServer() {
    auto* owner = new QObject;
    SyncJob job = twoPairJob();
    job.pairs[0].target = silentServer(owner);
    QWidget* editor = editorOn(JobDetailView::Tab::general, job);
    owner->setParent(editor);
    return editor;
}

/// The connection-limit probe of the fixture job's server started and still waiting for it.
void probeServer(QWidget* editor) {
    GeneralTab* tab = static_cast<JobDetailView*>(editor)->generalTab();
    const SyncJob& job = editor->findChild<AppState*>(QString(), Qt::FindDirectChildrenOnly)->config().jobs.constFirst();
    if (QPushButton* detect = tab->detectButton(job.pairs.constFirst().target.hostLabel()))
        detect->click();
}

QWidget* testOutcomes() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    for (const ConnectionTestOutcome& outcome :
         {ConnectionTestOutcome::success(), ConnectionTestOutcome::folderMissing(),
          ConnectionTestOutcome::failed(QStringLiteral("The server refused the login: check the user name and the key or password."))}) {
        auto* result = new ConnectionTestResult(column);
        result->showOutcome(outcome);
        layout->addWidget(result);
    }
    layout->addStretch(1);
    return column;
}

QWidget* filterEditor() {
    auto* editor = new FilterEditor(QStringLiteral("Exclude"), true);
    editor->setPatterns({QStringLiteral("/src/gen/"), QStringLiteral("*.log"), QStringLiteral("node_modules"),
                         QStringLiteral("docs/tmp"), QStringLiteral("/dist")});
    editor->setNote(QStringLiteral("Matching items are left out of comparisons and syncs."), false);
    return editor;
}

const bool registered = screenshots::addScenes({
    {"editor-summary", {760, 760}, [] { return editorOn(JobDetailView::Tab::summary); }},
    {"editor-general", {760, 960}, [] { return editorOn(JobDetailView::Tab::general); }},
    {"editor-general-detecting", {760, 960}, generalTabOfASilentServer, probeServer},
    {"editor-filters", {860, 600}, [] { return editorOn(JobDetailView::Tab::filters); }},
    {"editor-pairs", {760, 560}, [] { return editorOn(JobDetailView::Tab::pairs); }},
    {"editor-summary-long-names", {560, 820}, [] { return editorOn(JobDetailView::Tab::summary, longNamesJob()); }},
    {"editor-pairs-long-names", {560, 580}, [] { return editorOn(JobDetailView::Tab::pairs, longNamesJob()); }},
    {"editor-filters-long-names", {760, 560}, [] { return editorOn(JobDetailView::Tab::filters, longNamesJob()); },
     chooseFirstPair},
    // As wide as the editor is beside the sidebar at the window's narrowest.
    {"editor-long-job-name", {580, 420}, [] { return editorOn(JobDetailView::Tab::summary, longJobName()); }},
    {"sftp-sheet-agent", {520, 0}, [] { return sheetWith(SFTPAuth::agent()); }},
    {"sftp-sheet-keyfile", {520, 0}, [] { return sheetWith(SFTPAuth::keyFile(QStringLiteral("~/.ssh/id_ed25519"))); }},
    {"sftp-sheet-keychain", {520, 0}, sheetWithoutStoredPassword, waitForStoredPassword},
    {"sftp-sheet-stored-password", {520, 0}, sheetWithStoredPassword, waitForStoredPassword},
    {"sftp-sheet-connecting", {520, 0}, sheetOfASilentServer, testConnection},
    {"sftp-test-outcomes", {480, 120}, testOutcomes},
    {"filter-editor", {360, 220}, filterEditor},
});

} // namespace

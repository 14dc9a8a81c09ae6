// Scenes of the run views: the confirmation sheet, the progress mid-run, the scan counts, the
// reports, the run log sheet and warnings beside errors, from fixture records.

#include "SceneState.h"
#include "Scenes.h"

#include "app/AppState.h"
#include "app/EditorFormatting.h"
#include "kit/ConnectionTestResult.h"
#include "kit/SheetContainer.h"
#include "model/Texts.h"
#include "ui/run/LogListView.h"
#include "ui/run/ScanCountsView.h"
#include "ui/run/SyncConfirmSheet.h"
#include "ui/run/SyncProgressView.h"
#include "ui/run/SyncReportView.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

using namespace ordel;

// Every time in these scenes is counted from this fixed local moment, so a picture does not change
// with the hour it is taken. The fixtures convert to UTC when they fill a record.
const QDateTime sceneNow = QDateTime(QDate(2026, 3, 10), QTime(14, 20));

// The other fields of the endpoint keep their defaults. The paths are only shown and need not
// exist.
Endpoint folder(const QString& path) {
    Endpoint endpoint;
    endpoint.type = EndpointType::local;
    endpoint.path = path;
    return endpoint;
}

// The job is built once and handed out as copies. `scenePair` draws a new identifier on each call,
// so building the job anew would give its pair another identity than the one stored in
// `sceneState`.
SyncJob sceneJob() {
    static const SyncJob job = [] {
        SyncJob made;
        made.id = QUuid::fromString(QStringLiteral("{6b3f1c2e-0d4a-4c61-9a57-2f1e8b7d9c10}"));
        made.name = QStringLiteral("Photos");
        made.syncMode = SyncMode::mirror;
        made.pairs = {screenshots::scenePair(folder(QStringLiteral("/home/ada/Pictures")), folder(QStringLiteral("/media/ada/Backup/Pictures")))};
        return made;
    }();
    return job;
}

/// One application state with the scene job loaded, over a folder of its own that the tool
/// removes when it exits; kept for the tool's lifetime, since every scene refers to it.
AppState& sceneState() {
    // The folder has to exist before the state below, which stores its configuration there.
    static QTemporaryDir home;
    // The first scene that asks pays for the loading; `loadedState` runs events while it waits.
    // Later scenes get the same state, so a change one of them makes to it is seen by the others.
    static AppState* state = [] {
        OrdelConfig config;
        config.jobs = {sceneJob()};
        return screenshots::loadedState(home.path(), config);
    }();
    return *state;
}

// Each count goes both to its field for the target side and to the total, so the two agree:
// `counts(1284, 37, …)` gives 1284 in `toTarget` and `toCopy`, and 37 in `deleteOnTarget` and
// `toDelete`. The fields not set here keep their defaults.
ComparisonSummary counts(qint64 toTarget, qint64 deleteOnTarget, qint64 bytes) {
    ComparisonSummary summary;
    summary.toTarget = summary.toCopy = toTarget;
    summary.deleteOnTarget = summary.toDelete = deleteOnTarget;
    summary.bytesToTransfer = bytes;
    return summary;
}

QWidget* confirmSheet() {
    SyncPlan plan;
    plan.id = QUuid::createUuid();
    plan.jobName = QStringLiteral("Photos");
    plan.syncMode = SyncMode::mirror;
    FolderPair pictures = sceneJob().pairs[0];
    // Copied from the first pair, so everything but the two folders set below is the same in both.
    FolderPair documents = pictures;
    documents.source = folder(QStringLiteral("/home/ada/Documents/Projects/2026/Field recordings and notes"));
    documents.target = folder(QStringLiteral("/media/ada/Backup/Documents/Projects/2026/Field recordings and notes"));
    // The rows cover two cases: a pair that copies and deletes, and one with long paths that has
    // only 12 deletions and no bytes to transfer.
    plan.rows = {{pictures, counts(1'284, 37, 4'812'000'000)}, {documents, counts(0, 12, 0)}};
    // The two callbacks do nothing, since the sheet is drawn and not answered.
    return makeSyncConfirmSheet(nullptr, plan, [] {}, [] {});
}

QWidget* progressView() {
    // The view takes its time from the function passed last. Returning `sceneNow` keeps whatever
    // it works out from the start and end below the same in each picture.
    auto* view = new SyncProgressView(sceneState(), sceneJob().id, nullptr, [] { return sceneNow; });
    SyncProgress progress;
    // The figures fit one another: the run began 754 s ago, at 14:07:26, and is to end in 1130 s,
    // at 14:38:50. That is 754 of 1884 s, about 40 %, as are 517 of 1284 files and 1.93 of 4.812
    // GB. Change one and the others should follow.
    progress.startDate = sceneNow.addSecs(-754).toUTC();
    progress.totalFiles = 1'284;
    progress.completedFiles = 517;
    progress.totalBytes = 4'812'000'000;
    progress.completedBytes = 1'930'000'000;
    progress.currentFile = QStringLiteral("2025/Iceland/DSC_4412 — glacier lagoon at dawn.NEF");
    progress.threads = 4;
    progress.estimatedEnd = sceneNow.addSecs(1'130).toUTC();
    view->showProgress(progress);
    // The lines show seven kinds of entry, one of them twice. The first repeats the 1284 copies of
    // the totals above and the 37 deletions of the confirmation sheet.
    view->log()->setLines({{QStringLiteral("Copy 1284 items, delete 37 items"), LogLine::Kind::info},
                           {QStringLiteral("Created 2025/Iceland"), LogLine::Kind::created},
                           {QStringLiteral("Copied 2025/Iceland/DSC_4410.NEF"), LogLine::Kind::copied},
                           {QStringLiteral("Copied 2025/Iceland/DSC_4411.NEF"), LogLine::Kind::copied},
                           {QStringLiteral("Deleted 2019/old-export.jpg"), LogLine::Kind::deleted},
                           {QStringLiteral("Link kept as link: latest → 2025"), LogLine::Kind::link},
                           {QStringLiteral("2024/raw/DSC_0001.NEF changed during the copy; copying it again"),
                            LogLine::Kind::warning},
                           {QStringLiteral("2024/raw/locked.NEF: permission denied"), LogLine::Kind::error}},
                          0);
    return view;
}

// The view is put in a holder because a scene's widget is resized to the scene's size. The
// stretches above and below centre it in the height, and the alignment keeps it from being widened
// to 520.
QWidget* scanCounts() {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    auto* view = new ScanCountsView(holder);
    // The braced values are matched by position, so a change in the order of the fields would put
    // these numbers under other headings.
    view->setInfo({1, 3, QStringLiteral("~/Documents"), QStringLiteral("Backup/Documents"), {48'211, 3'904}, {47'980, 3'899},
                   {1'262'118, 40'512}, {1'259'003, 40'498}});
    layout->addStretch();
    layout->addWidget(view, 0, Qt::AlignHCenter);
    layout->addStretch();
    return holder;
}

// Each error gets an identifier of its own, so two with the same path and message still differ.
SyncError sceneError(const QString& path, const QString& message) {
    return {QUuid::createUuid(), path, message, sceneNow.toUTC()};
}

// Serves two scenes. The finished run copied 1282 files, which is the 1284 planned less the two
// that failed below; the cancelled one stopped at 412 and had deleted nothing.
QWidget* report(bool cancelled) {
    auto* view = new SyncReportView(sceneState(), sceneJob().id);
    SyncResult result;
    // 1884 s is the length the progress scene predicts: 754 s gone and 1130 s to go.
    result.startDate = sceneNow.addSecs(-1'884).toUTC();
    result.endDate = sceneNow.toUTC();
    result.filesCopied = cancelled ? 412 : 1'282;
    result.filesDeleted = cancelled ? 0 : 37;
    result.filesIdentical = 20'114;
    result.bytesTransferred = cancelled ? 1'200'000'000 : 4'806'000'000;
    // A cancelled result carries no errors and a failed one no cancelled flag, so each report
    // shows one of the two states alone.
    if (cancelled)
        result.cancelled = true;
    else
        result.errors = {sceneError(QStringLiteral("2024/raw/locked.NEF"), QStringLiteral("Permission denied")),
                         sceneError(QStringLiteral("2024/raw/DSC_0002.NEF"), QStringLiteral("The file changed during the copy"))};
    view->showResult(result);
    return view;
}

QWidget* logSheet() {
    QList<LogLine> lines{{QStringLiteral("Copy 1284 items, delete 37 items"), LogLine::Kind::info}};
    // Adds DSC_4400 to DSC_4429, which with the first and last line makes 32 lines.
    for (int i = 0; i < 30; ++i)
        lines << LogLine{QStringLiteral("Copied 2025/Iceland/DSC_%1.NEF").arg(4400 + i), LogLine::Kind::copied};
    lines << LogLine{QStringLiteral("2024/raw/locked.NEF: permission denied"), LogLine::Kind::error};
    return makeRunLogSheet(nullptr, lines, 0);
}

/// Warnings and errors side by side, as a run and a connection test show them: each must read as
/// what it is at a glance.
QWidget* warningsBesideErrors() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    for (const ConnectionTestOutcome& outcome :
         {ConnectionTestOutcome::folderMissing(),
          ConnectionTestOutcome::failed(QStringLiteral("The server refused the login: check the user name and the key or password."))}) {
        // The column owns the results and the log, so deleting it at the end of the scene frees
        // them too.
        auto* result = new ConnectionTestResult(column);
        result->showOutcome(outcome);
        layout->addWidget(result);
    }
    auto* log = new LogListView(false, column);
    log->setAccessibleName(localized("report.log.title"));
    log->setLines({{QStringLiteral("2024/raw/DSC_0001.NEF changed during the copy; copying it again"), LogLine::Kind::warning},
                   {QStringLiteral("2024/raw/locked.NEF: permission denied"), LogLine::Kind::error},
                   {QStringLiteral("2024/raw/DSC_0003.NEF skipped: its name cannot be stored on the target"), LogLine::Kind::warning},
                   {QStringLiteral("2024/raw/DSC_0002.NEF: no space left on the device"), LogLine::Kind::error}},
                  0);
    // The log takes the height the two results leave free.
    layout->addWidget(log, 1);
    return column;
}

// Initialising this constant registers the scenes before `main()` runs; its value is not read
// here. A height of 0 lets `showScene` work out the height from the widget at the given width.
// `report` takes an argument, so it is wrapped to fit the builder's signature.
const bool registered = ordel::screenshots::addScenes({
    {"run-confirm-two-pairs", {600, 0}, confirmSheet},
    {"run-progress", {760, 520}, progressView},
    {"run-scan-counts", {520, 200}, scanCounts},
    {"run-report-errors", {760, 560}, [] { return report(false); }},
    {"run-report-cancelled", {760, 460}, [] { return report(true); }},
    {"run-log-sheet", {600, 0}, logSheet},
    {"warnings-beside-errors", {560, 240}, warningsBesideErrors},
});

} // namespace

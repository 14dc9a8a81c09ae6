// The engine's fault paths, against the scripted fake backend.

#include "ScriptedProvider.h"

#include "model/Texts.h"
#include "rclone/RcloneError.h"
#include "sftp/SftpSession.h"
#include "sync/SyncEngine.h"

#include <QElapsedTimer>
#include <QTest>

#include <mutex>

using namespace ordel;
using ordel::test::ScriptedProvider;

/// Throws the error a backend raises when it cannot look at a path.
using Raise = std::function<void()>;
// Registers the type with Qt's meta-type system, which a value needs before it can travel through
// a QTest data column and come back out of QFETCH.
Q_DECLARE_METATYPE(Raise)
Q_DECLARE_METATYPE(ordel::FileAction)

namespace {

/// When the comparison saw the files of these tests.
const QDateTime kCompared(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// Entries get `kCompared` unless a date is given, so a planned file and a fake file built from the
// same helper agree on their date. The size is whatever the caller says and must match the
// scripted content by hand.
FileEntry file(const QString& path, qint64 size, QDateTime date = kCompared) {
    FileEntry entry;
    entry.relativePath = path;
    entry.size = size;
    entry.modificationDate = date;
    return entry;
}

FileEntry folder(const QString& path) {
    FileEntry entry = file(path, 0);
    entry.isDirectory = true;
    return entry;
}

// Either side may be empty: a deletion from the target has no source, and a copy without a target
// entry says the comparison found nothing at the destination.
ComparisonEntry planned(FileAction action, std::optional<FileEntry> source, std::optional<FileEntry> target = {}) {
    ComparisonEntry entry;
    entry.sourceEntry = std::move(source);
    entry.targetEntry = std::move(target);
    entry.decide(action);
    return entry;
}

/// One engine over two scripted sides, recording what it reports.
struct Harness {
    ScriptedProvider source;
    ScriptedProvider target;
    SyncOptions options;
    // Handed to the engine as it is, including zero and negative values, so that the clamping can
    // be tested.
    qint64 threads = 4;
    // Guards `lines` and `reports`, which the engine's callbacks append to while a run is going
    // on. The tests read both without the lock, after `run` has returned.
    std::mutex mutex;
    std::vector<LogLine> lines;
    std::vector<SyncProgress> reports;
    SyncProgress finalProgress;

    Harness() {
        // A short delay keeps the retry tests quick. `operationTimeout` stays 0 except in the
        // watchdog test, which sets it to 2.
        options.retryDelay = 0.05;
        options.operationTimeout = 0;
    }

    // The engine is built afresh from the current fields, so a test must set `options` and
    // `threads` before calling this. `lines` and `reports` are not cleared between calls.
    SyncResult run(const ComparisonTree& tree, std::stop_token stop = {}) {
        SyncEngine engine(SyncEngineSetup{&source, &target, options, options.deletePolicy, threads, SyncProgress{}, {},
                                          [this](const SyncProgress& p) {
                                              std::lock_guard lock(mutex);
                                              reports.push_back(p);
                                          },
                                          [this](const LogLine& line) {
                                              std::lock_guard lock(mutex);
                                              lines.push_back(line);
                                          }});
        const SyncResult result = engine.execute(tree, stop);
        // Read after `execute` returns and before the local engine goes away, as tests look at the
        // final counters through this copy.
        finalProgress = engine.progress();
        return result;
    }
    /// The source copy of a file with the given content, planned for a copy to the target.
    ComparisonEntry copyOf(const QString& path, const QByteArray& content) {
        // The file is stored with the date the plan carries. The size 0 passed here plays no part,
        // since just the date is taken from that entry.
        source.addFile(path, content, file(path, 0).modificationDate);
        return planned(FileAction::copyToTarget, file(path, content.size()));
    }
    // Keeps the order in which lines were logged, which lets a test check that one line came
    // before another. Takes no lock, so call it after the run.
    QStringList texts(LogLine::Kind kind) {
        QStringList found;
        for (const LogLine& line : lines)
            if (line.kind == kind)
                found << line.text;
        return found;
    }
};

// Leaves `supersededBy` empty; a test that needs a deletion tied to a newer file adds the link
// afterwards.
ComparisonTree treeOf(std::vector<ComparisonEntry> entries) {
    ComparisonTree tree;
    tree.entries = ComparisonEntries(std::move(entries));
    return tree;
}

/// A target file "f" holding "theirs" as the comparison saw it (dated `kCompared`), now dated
/// `kCompared` + `offsetMs`, planned for `action`: overwritten by the source's "ours", or deleted.
ComparisonEntry plannedOverTarget(Harness& h, FileAction action, qint64 offsetMs = 0) {
    // "theirs" is 6 bytes and "ours" is 4, the sizes planned below. With the sizes matching,
    // `offsetMs` is the one difference between the plan and the file.
    h.target.addFile("f", "theirs", kCompared.addMSecs(offsetMs));
    if (action == FileAction::deleteFromTarget)
        return planned(action, {}, file("f", 6, kCompared));
    h.source.addFile("f", "ours", kCompared);
    return planned(action, file("f", 4, kCompared), file("f", 6, kCompared));
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in `_data` supplies the rows
// for the test of the same name. Each test builds its own `Harness`, so no state passes from one
// to the next.
class TestSyncEngine : public QObject {
    Q_OBJECT

private slots:
    void emptyTree() {
        Harness h;
        const SyncResult result = h.run(treeOf({}));
        QCOMPARE(result.filesCopied + result.filesDeleted + result.filesSkipped, 0);
        QVERIFY(result.errors.empty());
        QCOMPARE(h.reports.size(), std::size_t(2)); // forced at the start and at the end
        QVERIFY(result.endDate >= result.startDate);
    }

    void retries_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("incomplete");
        QTest::addColumn<int>("expectedAttempts");
        QTest::addColumn<bool>("copied");
        // `failures` counts the write attempts that fail before one may succeed. With three
        // allowed attempts, 3 failures use them all up, while 2 leave the third to succeed.
        QTest::newRow("fails three times: three attempts, one error") << 3 << 0 << 3 << false;
        QTest::newRow("fails twice: copied on the third attempt") << 2 << 0 << 3 << true;
        QTest::newRow("incomplete transfer is never retried") << 0 << 1 << 1 << false;
    }
    void retries() {
        QFETCH(int, failures);
        QFETCH(int, incomplete);
        QFETCH(int, expectedAttempts);
        QFETCH(bool, copied);
        Harness h;
        // `retryCount` counts the attempts after the first, so 2 allows 1 + 2 = 3 writes.
        h.options.retryCount = 2;
        h.target.scriptWrite("f", {.failures = failures, .incomplete = incomplete});
        const SyncResult result = h.run(treeOf({h.copyOf("f", "data")}));
        QCOMPARE(h.target.writeAttempts("f"), expectedAttempts);
        QCOMPARE(result.filesCopied, copied ? 1 : 0);
        QCOMPARE(result.errors.size(), std::size_t(copied ? 0 : 1));
        // A failed or incomplete transfer must leave nothing under the final name.
        QCOMPARE(h.target.has("f"), copied);
    }

    void ignoredErrorLogsBothLines() {
        Harness h;
        // Ignoring errors changes the logging but does not drop the error from the result: it is
        // still counted once below.
        h.options.ignoreErrors = true;
        h.target.scriptWrite("f", {.failures = 1});
        const SyncResult result = h.run(treeOf({h.copyOf("f", "x")}));
        QCOMPARE(result.errors.size(), std::size_t(1));
        const QStringList errors = h.texts(LogLine::Kind::error);
        QCOMPARE(errors.size(), 2);
        // The "ignored" line comes first, then the plain error line. Both expected texts go
        // through `localized`, so the check holds in whatever language the texts resolve to.
        QCOMPARE(errors[0], localized("log.error.ignored %@ %@", {"f", "scripted failure"}));
        QCOMPARE(errors[1], localized("log.error %@ %@", {"f", "scripted failure"}));
    }

    void watchdogEndsStalledTransfer() {
        Harness h;
        h.options.operationTimeout = 2;
        // Sends one byte and then goes quiet, so the transfer has started before the silence that
        // the watchdog must notice.
        h.target.scriptWrite("stalled", {.stalls = 1, .bytesBeforeStall = 1});
        // Three beats a second apart last longer in total than the 2 s limit. The copy survives
        // because the limit runs from the latest progress, not from the start of the transfer.
        h.target.scriptWrite("beating", {.progressBeats = 3});
        QElapsedTimer timer;
        timer.start();
        const SyncResult result = h.run(treeOf({h.copyOf("beating", "abcd"), h.copyOf("stalled", "abcd")}));
        const double seconds = timer.elapsed() / 1000.0;
        QCOMPARE(result.filesCopied, 1); // a transfer that reports every second never times out
        QVERIFY(h.target.has("beating"));
        QCOMPARE(result.errors.size(), std::size_t(1));
        QCOMPARE(result.errors[0].path, QString("stalled"));
        QCOMPARE(result.errors[0].message, QString("Timeout (2s)"));
        // Below 2 s the watchdog would have fired early. The upper bound also needs the two copies
        // to overlap: about 3 s of beats followed by a 2 s timeout would come to 5 s.
        QVERIFY2(seconds >= 2.0 && seconds <= 4.5, qPrintable(QString::number(seconds)));
        QVERIFY(h.texts(LogLine::Kind::error).contains(localized("log.timeout.failed %@ %lld", {"stalled", 1})));
    }

    void foldersDepthByDepth() {
        Harness h;
        h.threads = 4;
        // Holds each creation open long enough for several to overlap, so the concurrency figure
        // below has something to measure.
        h.target.setCreateDirectoryDelay(std::chrono::milliseconds(20));
        std::vector<ComparisonEntry> entries;
        // The nested folders stand before the ten top-level ones, so working through the list in
        // its given order would start `a/b` before `d0` to `d9` are done.
        for (const char* path : {"a", "a/b", "a/b/c"})
            entries.push_back(planned(FileAction::copyToTarget, folder(path)));
        for (int i = 0; i < 10; ++i)
            entries.push_back(planned(FileAction::copyToTarget, folder(QString("d%1").arg(i))));
        const SyncResult result = h.run(treeOf(entries));
        QVERIFY(result.errors.empty());
        const QStringList calls = h.target.calls();
        QVERIFY(calls.indexOf("createDirectory a") < calls.indexOf("createDirectory a/b"));
        QVERIFY(calls.indexOf("createDirectory a/b") < calls.indexOf("createDirectory a/b/c"));
        // Depth 0 ends before depth 1 begins.
        QCOMPARE(calls.indexOf("createDirectory a/b"), 11);
        QVERIFY(h.target.mostConcurrentFolderCreations() <= 4);
        // Three nested folders plus ten flat ones.
        QCOMPARE(h.finalProgress.completedFolders, 13);
    }

    void keptLeftovers_data() {
        QTest::addColumn<QStringList>("leftovers");
        QTest::addColumn<QString>("expected");
        // At most three names are listed; a fourth turns into an ellipsis. With no names to give,
        // a different text without a list is used.
        QTest::newRow("four names") << QStringList{"p", "q", "r", "s"} << localized("log.dir.kept.items %@ %@", {"x", "p, q, r…"});
        QTest::newRow("three names") << QStringList{"p", "q", "r"} << localized("log.dir.kept.items %@ %@", {"x", "p, q, r"});
        QTest::newRow("no names") << QStringList{} << localized("log.dir.kept %@", {"x"});
    }
    void keptLeftovers() {
        QFETCH(QStringList, leftovers);
        QFETCH(QString, expected);
        Harness h;
        h.target.addFolder("x");
        h.target.addFolder("x/y");
        // Makes the removal of `x` end with the folder still there. An empty list also keeps it,
        // but without names to report.
        h.target.scriptLeftovers("x", leftovers);
        // The parent is listed before its child on purpose: the engine has to reorder the two,
        // since a folder can be removed only once its subfolders are gone.
        const SyncResult result = h.run(treeOf({planned(FileAction::deleteFromTarget, {}, folder("x")),
                                                planned(FileAction::deleteFromTarget, {}, folder("x/y"))}));
        QCOMPARE(h.target.calls(), QStringList({"removeDirectory x/y", "removeDirectory x"}));
        QCOMPARE(h.texts(LogLine::Kind::warning), QStringList{expected});
        // The kept folder `x` counts as skipped and not as an error, while `x/y` is the one
        // deletion.
        QCOMPARE(result.filesSkipped, 1);
        QCOMPARE(result.filesDeleted, 1);
        QVERIFY(result.errors.empty());
    }

    void deferredDeletion_data() {
        QTest::addColumn<bool>("newerFails");
        QTest::addColumn<bool>("newerIdentical");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("newer file copied in this run") << false << false << true;
        QTest::newRow("newer file already identical on the target") << false << true << true;
        QTest::newRow("copy of the newer file failed") << true << false << false;
    }
    void deferredDeletion() {
        QFETCH(bool, newerFails);
        QFETCH(bool, newerIdentical);
        QFETCH(bool, deleted);
        Harness h;
        // Content, size and date match the planned deletion, so whether `old.log` survives depends
        // on `new.log` alone.
        h.target.addFile("old.log", "old", file("old.log", 0).modificationDate);
        ComparisonEntry newer = h.copyOf("new.log", "new");
        // The fake target is not given `new.log` in this case. The plan's verdict that both sides
        // are identical is enough to let the old file go.
        if (newerIdentical) {
            newer.targetEntry = newer.sourceEntry;
            newer.decide(FileAction::identical);
        }
        if (newerFails)
            h.target.scriptWrite("new.log", {.failures = 1});
        ComparisonTree tree = treeOf({std::move(newer), planned(FileAction::deleteFromTarget, {}, file("old.log", 3))});
        // Ties the deletion to its replacement: `old.log` may go only once `new.log` is known to
        // be on the target. If that copy fails, deleting would lose the older copy with nothing
        // newer in its place.
        tree.supersededBy.insert("old.log", "new.log");
        const SyncResult result = h.run(tree);
        QCOMPARE(h.target.has("old.log"), !deleted);
        QCOMPARE(result.filesDeleted, deleted ? 1 : 0);
        // The warning must appear exactly when the file is kept, so a skipped deletion is not
        // silent.
        QCOMPARE(h.texts(LogLine::Kind::warning).contains(localized("log.newestOnly.kept %@", {"old.log"})), !deleted);
    }

    void progressIsThrottled() {
        Harness h;
        h.threads = 1;
        std::vector<ComparisonEntry> entries;
        // Many tiny deletions finish far faster than ten per second, so reporting after each one
        // would break the limit below.
        for (int i = 0; i < 300; ++i) {
            const QString path = QString("f%1").arg(i);
            h.target.addFile(path, "x", file(path, 0).modificationDate);
            entries.push_back(planned(FileAction::deleteFromTarget, {}, file(path, 1)));
        }
        QElapsedTimer timer;
        timer.start();
        const SyncResult result = h.run(treeOf(entries));
        QCOMPARE(result.filesDeleted, 300);
        // One unforced emission per 0.1 s at most, plus the forced first and last.
        const qint64 allowed = 3 + timer.elapsed() / 100;
        QVERIFY2(qint64(h.reports.size()) <= allowed, qPrintable(QString::number(h.reports.size())));
        // The last report is forced, so it carries the full count even when the throttle swallowed
        // the ones just before it.
        QCOMPARE(h.reports.back().completedFiles, 300);
    }

    void bytesNeverCountedTwice() {
        Harness h;
        h.options.retryCount = 1;
        const QByteArray content(1000, 'x');
        // The first attempt reports 300 bytes and fails, and the second sends all 1000. Without
        // taking back the first 300, the totals would read 1300.
        h.target.scriptWrite("f", {.failures = 1, .bytesBeforeFailure = 300});
        const SyncResult result = h.run(treeOf({h.copyOf("f", content)}));
        QCOMPARE(result.filesCopied, 1);
        QCOMPARE(result.bytesTransferred, 1000);
        QCOMPARE(h.finalProgress.completedBytes, 1000);
        QCOMPARE(h.finalProgress.completedFiles, 1);
    }

    void deletionFailsClosed() {
        Harness h;
        h.options.retryCount = 1;
        h.target.addFile("f", "x", file("f", 0).modificationDate);
        // The file itself matches the plan, so the failed look is the sole reason to keep it. Not
        // knowing what is there must count against deleting.
        h.target.scriptStatFailure("f", EIO);
        const SyncResult result = h.run(treeOf({planned(FileAction::deleteFromTarget, {}, file("f", 1))}));
        QVERIFY(h.target.has("f"));
        // Checks the calls too, so that a deletion that was tried and failed does not pass for one
        // that was held back.
        QVERIFY(!h.target.calls().contains("deleteFile f"));
        QCOMPARE(result.errors.size(), std::size_t(1));
        QCOMPARE(result.filesDeleted, 0);
    }

    void changedFileIsNotDeleted() {
        Harness h;
        h.options.retryCount = 3;
        // Two bytes on the target against one in the plan, with the same date: the size alone must
        // stop the deletion.
        h.target.addFile("f", "xx", file("f", 0).modificationDate);
        const SyncResult result = h.run(treeOf({planned(FileAction::deleteFromTarget, {}, file("f", 1))}));
        QVERIFY(h.target.has("f"));
        QCOMPARE(result.errors.size(), std::size_t(1));
        QCOMPARE(result.errors[0].message, localized("error.changed.sinceCompare"));
    }

    void destinationChangedSinceFreshComparison() {
        Harness h;
        h.options.retryCount = 3;
        // The plan from `copyOf` has no target entry, so a file found here appeared after the
        // comparison and must not be overwritten.
        h.target.addFile("f", "edited meanwhile");
        const SyncResult result = h.run(treeOf({h.copyOf("f", "new")}));
        QCOMPARE(h.target.content("f"), QByteArray("edited meanwhile"));
        // No write was even begun, which shows that the check comes before the destination is
        // touched.
        QCOMPARE(h.target.writeAttempts("f"), 0);
        QCOMPARE(result.errors.size(), std::size_t(1));
        QCOMPARE(result.errors[0].message, localized("error.changed.sinceCompare"));
    }

    void destinationCheckIsPartOfTheAttempt_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("retryCount");
        QTest::addColumn<int>("expectedChecks");
        QTest::addColumn<bool>("copied");
        // The first check fails and uses up one attempt; the second succeeds and the write
        // follows, giving two checks and one write.
        QTest::newRow("fails once, retryCount 1: asked again, copied") << 1 << qint64(1) << 2 << true;
        QTest::newRow("fails once, retryCount 0: one error") << 1 << qint64(0) << 1 << false;
        // A count of -1 keeps the failure in place for good, so the checks stop when the attempts
        // run out, at 1 + 2 = 3.
        QTest::newRow("fails for good, retryCount 2: three checks") << -1 << qint64(2) << 3 << false;
    }
    void destinationCheckIsPartOfTheAttempt() {
        QFETCH(int, failures);
        QFETCH(qint64, retryCount);
        QFETCH(int, expectedChecks);
        QFETCH(bool, copied);
        Harness h;
        h.options.retryCount = retryCount;
        h.target.scriptStatFailure("f", EIO, failures);
        const SyncResult result = h.run(treeOf({h.copyOf("f", "new")}));
        QCOMPARE(h.target.statCalls("f"), expectedChecks);
        QCOMPARE(result.filesCopied, copied ? 1 : 0);
        QCOMPARE(result.errors.size(), std::size_t(copied ? 0 : 1));
        QCOMPARE(h.target.has("f"), copied);
        // A failed check ends its attempt before the write, so just the attempt whose check
        // succeeded reaches the backend.
        QCOMPARE(h.target.writeAttempts("f"), copied ? 1 : 0);
    }

    // Only "not found" counts as absent, whichever backend answers: any other failure to look
    // keeps the file and fails the item.
    void remoteLookupFailures_data() {
        QTest::addColumn<FileAction>("action");
        QTest::addColumn<Raise>("raise");
        QTest::addColumn<bool>("goesAhead");
        // Each lambda throws its backend's own error type, so the engine has to recognise "not
        // found" in both forms, not just in one common exception.
        const Raise sftpDenied = [] { throw SFTPRequestError("stat", "f", LIBSSH2_FX_PERMISSION_DENIED, "Permission denied"); };
        const Raise sftpMissing = [] { throw SFTPRequestError("stat", "f", sftpNoSuchFile, "No such file"); };
        const Raise rcloneFailed = [] { throw RcloneError("internal server error", 500); };
        const Raise rcloneMissing = [] { throw RcloneError("object not found", 404); };
        for (const FileAction action : {FileAction::copyToTarget, FileAction::deleteFromTarget}) {
            const char* what = action == FileAction::copyToTarget ? "copy" : "delete";
            QTest::addRow("%s, SFTP permission denied: kept", what) << action << sftpDenied << false;
            QTest::addRow("%s, rclone status 500: kept", what) << action << rcloneFailed << false;
            QTest::addRow("%s, SFTP no such file: goes ahead", what) << action << sftpMissing << true;
            QTest::addRow("%s, rclone 404: goes ahead", what) << action << rcloneMissing << true;
        }
    }
    void remoteLookupFailures() {
        QFETCH(FileAction, action);
        QFETCH(Raise, raise);
        QFETCH(bool, goesAhead);
        Harness h;
        h.options.retryCount = 1;
        const ComparisonEntry entry = plannedOverTarget(h, action);
        // Replaces the answer to a look at `f`, while the fake still holds the file. That is how
        // the test can see whether the engine went on to overwrite or delete it.
        h.target.scriptStatError("f", raise);
        const SyncResult result = h.run(treeOf({entry}));
        const bool copy = action == FileAction::copyToTarget;
        // The file disappears in one case only, a deletion that goes ahead. "Not found" therefore
        // does not make the engine skip the delete call.
        QCOMPARE(h.target.has("f"), copy || !goesAhead);
        if (copy)
            QCOMPARE(h.target.content("f"), QByteArray(goesAhead ? "ours" : "theirs"));
        QCOMPARE(result.errors.size(), std::size_t(goesAhead ? 0 : 1));
        // A deletion of a file reported missing still counts as deleted, not as skipped.
        QCOMPARE(result.filesCopied + result.filesDeleted, goesAhead ? 1 : 0);
    }

    // The last look before a change compares the date as well as the size, within 2 s; a
    // change found is final, whatever the retries.
    void destinationTimeTolerance_data() {
        QTest::addColumn<FileAction>("action");
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<bool>("goesAhead");
        for (const FileAction action : {FileAction::deleteFromTarget, FileAction::copyToTarget}) {
            const char* what = action == FileAction::copyToTarget ? "copy" : "delete";
            // The sizes agree in these rows, so the date decides. A difference of 60 s is refused
            // in both directions, as an older file is as much a change as a newer one.
            QTest::addRow("%s, same size, 60 s newer: kept", what) << action << qint64(60'000) << false;
            QTest::addRow("%s, same size, 60 s older: kept", what) << action << qint64(-60'000) << false;
            QTest::addRow("%s, same size, 1.5 s off: goes ahead", what) << action << qint64(1'500) << true;
        }
    }
    void destinationTimeTolerance() {
        QFETCH(FileAction, action);
        QFETCH(qint64, offsetMs);
        QFETCH(bool, goesAhead);
        Harness h;
        // Two retries are on offer, which gives the single look expected at the end its meaning.
        h.options.retryCount = 2;
        const SyncResult result = h.run(treeOf({plannedOverTarget(h, action, offsetMs)}));
        const bool copy = action == FileAction::copyToTarget;
        QCOMPARE(h.target.has("f"), copy || !goesAhead);
        if (copy)
            QCOMPARE(h.target.content("f"), QByteArray(goesAhead ? "ours" : "theirs"));
        QCOMPARE(result.errors.size(), std::size_t(goesAhead ? 0 : 1));
        if (!goesAhead)
            QCOMPARE(result.errors[0].message, localized("error.changed.sinceCompare"));
        QCOMPARE(h.target.statCalls("f"), 1); // a change is final: never looked at again
    }

    void unsafePaths() {
        Harness h;
        // Both paths would resolve inside the base folder, `a/../c` being just `c`, yet they are
        // refused for containing "..". The folder is dropped without an error of its own, so the
        // file accounts for the single one.
        const SyncResult result = h.run(treeOf({planned(FileAction::copyToTarget, folder("a/../b")),
                                                planned(FileAction::copyToTarget, file("a/../c", 1))}));
        QCOMPARE(result.errors.size(), std::size_t(1));
        QCOMPARE(result.errors[0].path, QString("a/../c"));
        QCOMPARE(result.errors[0].message, localized("error.path.unsafe"));
        // Refusal comes before any recorded call to the target, so an unsafe path does not reach
        // the backend.
        QVERIFY(h.target.calls().isEmpty());
    }

    void linksFromRemoteSidesStayInside_data() {
        QTest::addColumn<QString>("linkTarget");
        QTest::addColumn<bool>("created");
        // The target is resolved from the link's own folder `a`: "../x" lands on `x` in the base
        // folder, while "../../x" goes one level above it.
        QTest::newRow("inside the base folder") << "../x" << true;
        QTest::newRow("climbs above the base folder") << "../../x" << false;
    }
    void linksFromRemoteSidesStayInside() {
        QFETCH(QString, linkTarget);
        QFETCH(bool, created);
        Harness h;
        FileEntry link = file("a/l", 0);
        // The link is described by the plan alone; nothing is added to the source side for it.
        link.isSymlink = true;
        link.symlinkTarget = linkTarget;
        const SyncResult result = h.run(treeOf({planned(FileAction::copyToTarget, link)}));
        QCOMPARE(h.target.has("a/l"), created);
        QCOMPARE(result.filesCopied, created ? 1 : 0);
        if (!created)
            QCOMPARE(result.errors.at(0).message, localized("error.link.outside"));
        else
            QCOMPARE(h.texts(LogLine::Kind::link), QStringList{localized("log.link.created %@ %@", {"a/l", linkTarget})});
    }

    void boundIsClamped_data() {
        QTest::addColumn<qint64>("threads");
        QTest::addColumn<qint64>("expected");
        // The accepted range is 1 to 50: 0 and -3 are raised to 1, and 80 is lowered to 50.
        QTest::newRow("zero") << qint64(0) << qint64(1);
        QTest::newRow("negative") << qint64(-3) << qint64(1);
        QTest::newRow("eighty") << qint64(80) << qint64(50);
    }
    void boundIsClamped() {
        QFETCH(qint64, threads);
        QFETCH(qint64, expected);
        Harness h;
        h.threads = threads;
        const SyncResult result = h.run(treeOf({h.copyOf("f", "x")}));
        QCOMPARE(result.filesCopied, 1);
        // The engine publishes the bound it really uses through its progress, so the clamped value
        // is visible here while `h.threads` keeps the raw one.
        QCOMPARE(h.finalProgress.threads, expected);
    }

    void cancellationReachesRunningCopy() {
        Harness h;
        // The copy hangs without the timeout being set, so the stop request is what has to end it.
        h.target.scriptWrite("stalled", {.stalls = 1});
        std::stop_source stop;
        // Declared after `stop`, which it captures by reference: the thread is joined on
        // destruction before `stop` is destroyed. The pause gives the copy time to start, so the
        // request meets a transfer in progress.
        std::jthread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop.request_stop();
        });
        // With one thread, "later" has to wait behind the stalled copy and cannot have begun when
        // the stop arrives.
        h.threads = 1;
        const SyncResult result = h.run(treeOf({h.copyOf("stalled", "x"), h.copyOf("later", "y")}), stop.get_token());
        QCOMPARE(result.filesSkipped, 1); // the running copy ends as skipped
        QCOMPARE(result.filesCopied, 0);  // the one not started is nowhere in the result
        QVERIFY(result.errors.empty());
        QVERIFY(!h.target.has("later"));
    }
};

// Supplies a `main` with a core application and no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSyncEngine)
#include "TestSyncEngine.moc"

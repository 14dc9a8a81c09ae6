// Whole jobs of local folder pairs through the orchestrator, on real temporary folders.

#include "JobRuns.h"
#include "ModelFixtures.h"
#include "TestHome.h"

#include "compare/BaselineStore.h"
#include "model/Cancellation.h"
#include "model/Texts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace ordel;
using namespace ordel::test;
using Case = OrchestratorState::Case;

namespace {

/// A job over two pairs of fresh folders below `root`.
SyncJob jobOf(const QString& root, SyncMode mode, int pairCount = 2) {
    // The folders are created along with the job because a missing source folder ends the
    // comparison with an error. Pair i gets source and target folders numbered i, so a job of two
    // has source0, target0, source1 and target1.
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = QStringLiteral("end to end");
    job.syncMode = mode;
    // A short wait between retries keeps the tests that provoke failures quick.
    job.options.retryDelay = 0.05;
    for (int i = 0; i < pairCount; ++i) {
        FolderPair pair;
        pair.id = QUuid::createUuid();
        pair.source = localEndpoint(QStringLiteral("%1/source%2").arg(root).arg(i));
        pair.target = localEndpoint(QStringLiteral("%1/target%2").arg(root).arg(i));
        QDir().mkpath(pair.source.path);
        QDir().mkpath(pair.target.path);
        job.pairs.push_back(pair);
    }
    return job;
}

// ReadWrite leaves the content as it is. A failed check returns from this helper only, so the test
// that called it carries on.
void setModificationTime(const QString& path, const QDateTime& time) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime));
}

QStringList temporaryFiles(const QString& root) {
    QStringList found;
    // The temporary names begin with a dot, and the iterator passes over such files unless
    // QDir::Hidden is given.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(QStringLiteral(".ordel-")))
            found << path;
    }
    return found;
}

} // namespace

class TestSyncEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void everyModeEndsIdentical_data() {
        QTest::addColumn<SyncMode>("mode");
        QTest::newRow("mirror") << SyncMode::mirror;
        QTest::newRow("update") << SyncMode::update;
        QTest::newRow("twoWay") << SyncMode::twoWay;
    }
    void everyModeEndsIdentical() {
        QFETCH(SyncMode, mode);
        ordel::test::TestHome home;
        const SyncJob job = jobOf(home.file("pairs"), mode);
        for (const FolderPair& pair : job.pairs) {
            writeFile(pair.source.path + "/top.txt", "top");
            writeFile(pair.source.path + "/a/b/deep.txt", "deep");
            writeFile(pair.source.path + "/a/empty/.keep", "");
            writeFile(pair.target.path + "/a/b/deep.txt", "older and longer");
            // Both versions were written moments apart, so the target's is moved back an hour. The
            // source is then clearly the newer one, and all three modes have to take its version.
            QFile older(pair.target.path + "/a/b/deep.txt");
            QVERIFY(older.open(QIODevice::ReadWrite)
                    && older.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
            // Update leaves files that only the target has where they are. Such a file would still
            // differ after the run and fail the check that everything is identical.
            if (mode != SyncMode::update)
                writeFile(pair.target.path + "/only-target/x.txt", "x");
        }
        // A memory left from an earlier two-way run of the pair.
        const FolderPair& first = job.pairs.front();
        BaselineStore::saveBaseline(BaselineRecords{}, first);
        const SyncResult result = compareAndSync(job);
        // Only a two-way run keeps a memory of the pair. After mirror or update the record saved
        // above must be gone, or a later two-way run could read deletions out of an outdated
        // state.
        QCOMPARE(QFile::exists(BaselineStore::baselinePath(first.id)), mode == SyncMode::twoWay);
        // The message may be built even when the check passes, so the condition keeps errors[0]
        // from being read on an empty list.
        QVERIFY2(result.errors.empty(), qPrintable(result.errors.empty() ? QString() : result.errors[0].message));
        QVERIFY(!result.cancelled.value_or(false));
        // A fresh comparison after the sync judges the result by what is on disk, not by what the
        // run reported.
        const QStringList left = nonIdenticalPaths(compareJob(job));
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
        QCOMPARE(readFile(first.target.path + "/a/b/deep.txt"), QByteArray("deep"));
        if (mode == SyncMode::mirror)
            QVERIFY(!QFile::exists(first.target.path + "/only-target"));
        if (mode == SyncMode::twoWay)
            QCOMPARE(readFile(first.source.path + "/only-target/x.txt"), QByteArray("x"));
    }

    // The result counts the files the run found identical in the pairs it synced, leaving out
    // what the user held back and the pairs that took no part.
    void identicalFilesAreCounted_data() {
        QTest::addColumn<SyncMode>("mode");
        QTest::addColumn<qint64>("copied");
        QTest::newRow("mirror") << SyncMode::mirror << qint64(1);
        QTest::newRow("update") << SyncMode::update << qint64(1);
        QTest::newRow("twoWay: the target's own file comes back") << SyncMode::twoWay << qint64(2);
    }
    void identicalFilesAreCounted() {
        QFETCH(SyncMode, mode);
        QFETCH(qint64, copied);
        ordel::test::TestHome home;
        SyncJob job = jobOf(home.file("pairs"), mode);
        // Each root gets the same three files, so each pair starts with three identical ones.
        for (const FolderPair& pair : job.pairs)
            for (const QString& root : {pair.source.path, pair.target.path})
                for (const char* name : {"same.txt", "folder/same.txt", "held back.txt"})
                    writeFile(root + "/" + name, "same");
        const FolderPair& first = job.pairs.front();
        writeFile(first.source.path + "/new.txt", "new");
        writeFile(first.target.path + "/only-target.txt", "deleted, kept or copied back by the mode");
        // The comparison runs while both pairs are enabled, so the trees handed to the sync
        // include one for the second pair.
        ComparisonTrees trees = compareJob(job);
        for (ComparisonEntry& entry : trees[first.id].entries)
            entry.isTemporarilyExcluded = entry.relativePath() == "held back.txt";
        job.pairs[1].enabled = false; // its tree is handed in but not synced

        // Built after the job was changed, and given the edited trees directly: runSync does not
        // need a comparison by the same orchestrator.
        SyncOrchestrator orchestrator(job, {});
        const SyncResult result = orchestrator.runSync(trees, {});
        QVERIFY(result.errors.empty());
        QCOMPARE(result.filesCopied, copied);
        // The first pair has three identical files, less the one held back, which leaves 2.
        // Counting the held back file would give 3, and counting the second pair's files as well
        // would give more.
        QCOMPARE(result.filesIdentical, 2);
    }

    void twoWayDeletionPropagates() {
        ordel::test::TestHome home;
        const SyncJob job = jobOf(home.file("pairs"), SyncMode::twoWay, 1);
        const FolderPair& pair = job.pairs.front();
        // This file stays on the source throughout. Without it the source would be empty after the
        // removal, and an emptied side is filled again instead of passing deletions on.
        writeFile(pair.source.path + "/keep.txt", "keep");
        writeFile(pair.source.path + "/gone.txt", "gone");
        // The first run puts both files on both sides and records them. That record is what lets
        // the second run tell a deletion from a file that is new on the target.
        QVERIFY(compareAndSync(job).errors.empty());
        QVERIFY(QFile::exists(pair.target.path + "/gone.txt"));
        QVERIFY(QFile::remove(pair.source.path + "/gone.txt"));
        const SyncResult second = compareAndSync(job);
        QVERIFY(second.errors.empty());
        QCOMPARE(second.filesDeleted, 1);
        QVERIFY(!QFile::exists(pair.target.path + "/gone.txt"));
        QVERIFY(QFile::exists(pair.target.path + "/keep.txt"));
    }

    // An empty listing says nothing about deletions: the side that was emptied gets everything
    // back, and the other side loses nothing.
    void twoWayEmptiedSideIsFilledAgain_data() {
        QTest::addColumn<bool>("emptySource");
        QTest::newRow("source emptied") << true;
        QTest::newRow("target emptied") << false;
    }
    void twoWayEmptiedSideIsFilledAgain() {
        QFETCH(bool, emptySource);
        ordel::test::TestHome home;
        const SyncJob job = jobOf(home.file("pairs"), SyncMode::twoWay, 1);
        const FolderPair& pair = job.pairs.front();
        // Each side starts with files the other lacks, so the first sync has to copy both ways
        // before both hold all three files.
        writeFile(pair.source.path + "/top.txt", "top");
        writeFile(pair.source.path + "/docs/a.txt", "a");
        writeFile(pair.target.path + "/docs/b.txt", "b");
        QVERIFY(compareAndSync(job).errors.empty());

        const QString emptied = emptySource ? pair.source.path : pair.target.path;
        const QString kept = emptySource ? pair.target.path : pair.source.path;
        // The folder is made again at once: the case is an empty side, not a missing one, and a
        // missing source would stop the comparison with an error.
        QVERIFY(QDir(emptied).removeRecursively() && QDir().mkpath(emptied));
        // Everything has to travel towards the emptied side, so one action holds for every entry,
        // folders included.
        const FileAction back = emptySource ? FileAction::copyToSource : FileAction::copyToTarget;
        for (const ComparisonEntry& entry : compareJob(job).value(pair.id).entries)
            QVERIFY2(entry.action == back, qPrintable(entry.relativePath()));

        const SyncResult result = compareAndSync(job);
        QVERIFY(result.errors.empty());
        // The records of the first run know all three files, and taken alone they would make each
        // absence a deletion. None may be carried out.
        QCOMPARE(result.filesDeleted, 0);
        for (const QString& root : {emptied, kept}) {
            QCOMPARE(readFile(root + "/top.txt"), QByteArray("top"));
            QCOMPARE(readFile(root + "/docs/a.txt"), QByteArray("a"));
            QCOMPARE(readFile(root + "/docs/b.txt"), QByteArray("b"));
        }
    }

    void destinationEditedAfterComparisonIsKept() {
        ordel::test::TestHome home;
        const SyncJob job = jobOf(home.file("pairs"), SyncMode::mirror, 1);
        const FolderPair& pair = job.pairs.front();
        writeFile(pair.source.path + "/doc.txt", "source version");
        writeFile(pair.target.path + "/doc.txt", "old");
        SyncOrchestrator orchestrator(job, {});
        orchestrator.runComparison({});
        // Written between comparison and sync, so the planned overwrite rests on an outdated view.
        // The size goes from 3 to 27 bytes, which tells the versions apart even if their times are
        // close.
        writeFile(pair.target.path + "/doc.txt", "edited after the comparison");
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});
        // The refusal is reported as one error carrying the path relative to the pair, and the run
        // itself returns normally.
        QCOMPARE(result.errors.size(), std::size_t(1));
        QCOMPARE(result.errors[0].path, QString("doc.txt"));
        QCOMPARE(result.errors[0].message, localized("error.changed.sinceCompare"));
        QCOMPARE(readFile(pair.target.path + "/doc.txt"), QByteArray("edited after the comparison"));
    }

    // A copy carries the compared time: a source written since is refused, not copied under
    // a time that would make it look unchanged.
    void sourceEditedAfterComparisonIsRefused_data() {
        QTest::addColumn<QByteArray>("edited");
        QTest::addColumn<bool>("targetExists");
        // Three kinds of edit, each with and without an existing target, make six rows.
        for (const bool targetExists : {false, true}) {
            const char* target = targetExists ? "over an older target" : "new on the target";
            // Both texts have 15 bytes, so only the modification time can give this edit away. The
            // other two rows change the size, to 28 and to 5 bytes.
            QTest::addRow("same size, later time, %s", target) << QByteArray("edited version!") << targetExists;
            QTest::addRow("grown, %s", target) << QByteArray("a much longer edited version") << targetExists;
            QTest::addRow("shrunk, %s", target) << QByteArray("short") << targetExists;
        }
    }
    void sourceEditedAfterComparisonIsRefused() {
        QFETCH(QByteArray, edited);
        QFETCH(bool, targetExists);
        ordel::test::TestHome home;
        const SyncJob job = jobOf(home.file("pairs"), SyncMode::mirror, 1);
        const FolderPair& pair = job.pairs.front();
        const QString source = pair.source.path + "/doc.txt";
        const QString target = pair.target.path + "/doc.txt";
        writeFile(source, "source version!");
        // An hour in the past, so that the rewrite below, which gets the current time, is clearly
        // later. Otherwise an edit of equal size could fall too close to the compared time to be
        // noticed.
        setModificationTime(source, QDateTime::currentDateTimeUtc().addSecs(-3600));
        if (targetExists) {
            writeFile(target, "old");
            // Older still than the source, so the comparison plans to replace it.
            setModificationTime(target, QDateTime::currentDateTimeUtc().addSecs(-7200));
        }
        SyncOrchestrator orchestrator(job, {});
        orchestrator.runComparison({});
        writeFile(source, edited);
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});
        QCOMPARE(result.errors.size(), std::size_t(1));
        QCOMPARE(result.errors[0].path, QString("doc.txt"));
        QCOMPARE(result.errors[0].message, localized("error.changed.sinceCompare"));
        // A refused copy neither creates a target that was absent nor removes or changes one that
        // was there.
        QCOMPARE(QFile::exists(target), targetExists);
        if (targetExists)
            QCOMPARE(readFile(target), QByteArray("old"));
        // Searched from the folder above both sides, so a partial copy left anywhere in the pair
        // would be found.
        QVERIFY(temporaryFiles(home.file("pairs")).isEmpty());
    }

    void missingSourceStopsTheComparison() {
        ordel::test::TestHome home;
        SyncJob job = jobOf(home.file("pairs"), SyncMode::mirror);
        // Removes the folder itself, not just its content, and only for the first pair; the second
        // could still be compared.
        QVERIFY(QDir(job.pairs[0].source.path).removeRecursively());
        SyncOrchestrator orchestrator(job, {});
        orchestrator.runComparison({});
        // The failure is left in the state, with a message that names the missing folder;
        // runComparison returns without throwing.
        QCOMPARE(orchestrator.state(), OrchestratorState::error(localized(
                                           "error.source.missing %@", {job.pairs[0].source.displayString()})));
        QVERIFY(orchestrator.comparisonTrees().isEmpty()); // the second pair is never compared
    }

    void pairFailingToConnectIsOneErrorAndTheNextGoesOn() {
        ordel::test::TestHome home;
        SyncJob job = jobOf(home.file("pairs"), SyncMode::mirror);
        for (const FolderPair& pair : job.pairs)
            writeFile(pair.source.path + "/file.txt", "content");
        // The comparison is made while both targets are local, so both pairs have a plan. Only
        // then is the first target changed, which makes the connection fail during the sync and
        // not before it.
        SyncOrchestrator orchestrator(job, {});
        orchestrator.runComparison({});
        ComparisonTrees trees = orchestrator.comparisonTrees();
        // The first pair's target is now a server that refuses the connection.
        job.pairs[0].target.type = EndpointType::sftp;
        job.pairs[0].target.sftpHost = QStringLiteral("127.0.0.1");
        job.pairs[0].target.sftpPort = 1;
        // A second orchestrator is needed because the first was built from the job with the local
        // target. The pair ids are unchanged, so the trees still belong to their pairs.
        SyncOrchestrator syncing(job, {});
        std::vector<SyncProgress> reports;
        syncing.onProgressChanged = [&reports](const SyncProgress& progress) { reports.push_back(progress); };
        const SyncResult result = syncing.runSync(trees, {});
        QCOMPARE(result.errors.size(), std::size_t(1));
        // No single file is at fault when a pair cannot connect, so the error carries the source
        // folder of the pair as its path.
        QCOMPARE(result.errors[0].path, job.pairs[0].source.displayString());
        QCOMPARE(result.filesCopied, 1);
        QVERIFY(QFile::exists(job.pairs[1].target.path + "/file.txt"));
        // The first report counts one file for each pair, before any connection has failed.
        QCOMPARE(reports.front().totalFiles, 2);
        QCOMPARE(reports[1].totalFiles, 1); // the failed pair's share left the plan
        // An error in one pair does not make the whole run fail: it ends as completed, with the
        // error in its result.
        QCOMPARE(syncing.state().value, Case::completed);
        // The pair that never connected must not be listed among what was applied.
        QVERIFY(!syncing.lastApplied().contains(job.pairs[0].id));
    }

    void cancelledComparisonThrowsAndKeepsItsState() {
        ordel::test::TestHome home;
        const SyncJob job = jobOf(home.file("pairs"), SyncMode::mirror);
        SyncOrchestrator orchestrator(job, {});
        std::stop_source stop;
        // Stopped before the comparison begins, so the outcome does not depend on timing.
        stop.request_stop();
        QVERIFY_THROWS_EXCEPTION(CancellationError, orchestrator.runComparison(stop.get_token()));
        // The state stays at the step that was reached. A cancelled comparison is not turned into
        // an error state.
        QCOMPARE(orchestrator.state().value, Case::connecting);
    }

    void cancellingDuringCopiesLeavesNoTemporaryFile() {
        ordel::test::TestHome home;
        SyncJob job = jobOf(home.file("pairs"), SyncMode::mirror, 1);
        // With one thread the copies follow each other, so files are still waiting when the first
        // temporary file appears.
        job.options.hostThreads.insert(QStringLiteral("local"), 1);
        const FolderPair& pair = job.pairs.front();
        for (int i = 0; i < 4; ++i) {
            QFile big(pair.source.path + QStringLiteral("/big%1.bin").arg(i));
            // Four files of 256 MiB each, made by resizing without writing any data. The size
            // gives the watcher time to act while a copy is under way.
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(256) << 20));
        }
        SyncOrchestrator orchestrator(job, {});
        orchestrator.runComparison({});
        // Cancel as soon as a copy has its temporary file in place.
        std::stop_source stop;
        // Set by the test and read by the watcher's thread, hence atomic.
        std::atomic<bool> finished = false;
        // Declared after the stop source and the flag, because the jthread is joined when it is
        // destroyed and has to be done before the things it refers to go away.
        std::jthread watcher([&] {
            // The flag ends the loop if the run finishes without a temporary file being seen;
            // otherwise the thread would search on and its join would never return.
            while (!finished && temporaryFiles(pair.target.path).isEmpty())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            stop.request_stop();
        });
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), stop.get_token());
        // Set before the checks, since a failing one leaves the function at once and the join
        // would then wait for a loop that has no reason to stop.
        finished = true;
        QVERIFY(result.cancelled.value_or(false));
        // Unlike a cancelled comparison, a cancelled sync does not throw: it returns a result
        // marked as cancelled and ends in the completed state.
        QCOMPARE(orchestrator.state().value, Case::completed);
        // At least the copy whose temporary file was seen should be cut short, so fewer than four
        // files may count as copied.
        QVERIFY(result.filesCopied < 4);
        QCOMPARE(temporaryFiles(pair.target.path), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSyncEndToEnd)
#include "TestSyncEndToEnd.moc"

// A mirror job in which one side's folder cannot be listed: the unprivileged login user of the
// test sshd cannot read it. Nothing at or below that folder may change on either side.
#include "SftpFixture.h"

#include "JobRuns.h"
#include "ModelFixtures.h"

#include <QScopeGuard>
#include <QUuid>

#include <sys/stat.h>

using namespace ordel;
using namespace ordel::test;

// Runs the same mirror job in both directions against one shared SFTP server. Each row clears both
// sides and builds its own files, so neither depends on what the other left behind.
class TestUnlistedFolderJob : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        fixture_ = std::make_unique<SftpFixture>();
        QVERIFY2(fixture_->isRunning(), qPrintable(fixture_->server().errorText()));
    }
    void cleanupTestCase() { fixture_.reset(); }

    void unlistedFolderIsLeftAlone_data() {
        QTest::addColumn<bool>("remoteIsSource");
        QTest::newRow("source folder cannot be listed") << true;
        QTest::newRow("target folder cannot be listed") << false;
    }
    void unlistedFolderIsLeftAlone() {
        QFETCH(bool, remoteIsSource);
        fixture_->emptyRoot();
        const QString local = QDir::homePath() + (remoteIsSource ? "/target" : "/source");
        QDir(local).removeRecursively();
        // The same folder on both sides, with different files: only a complete listing of
        // both could tell what to copy or delete in it.
        writeFile(local + "/locked/secret.txt", "local copy");
        writeFile(local + "/locked/local only.txt", "local only");
        fixture_->write("locked/secret.txt", "remote copy");
        fixture_->write("locked/remote only.txt", "remote only");
        // Around it the job goes on as usual.
        writeFile(local + "/open/local.txt", "local");
        fixture_->write("open/remote.txt", "remote");
        const QByteArray locked = QFile::encodeName(fixture_->path("locked"));
        QCOMPARE(::chmod(locked.constData(), 0), 0);
        // A failing check returns early; without the guard the folder would stay locked and the
        // next row could fail to empty the root.
        const auto restore = qScopeGuard([&] { ::chmod(locked.constData(), 0755); });

        SyncJob job;
        job.id = QUuid::createUuid();
        job.name = QStringLiteral("unlisted folder");
        job.syncMode = SyncMode::mirror;
        job.options.retryDelay = 0.05;
        const Endpoint localSide = localEndpoint(local);
        Endpoint remoteSide = fixture_->endpoint();
        remoteSide.id = QUuid::createUuid();
        // The remote side always holds the unreadable folder, so swapping the pair decides whether
        // the source or the target fails to list.
        const FolderPair pair = remoteIsSource ? pairOf(remoteSide, localSide) : pairOf(localSide, remoteSide);
        job.pairs.push_back(pair);

        SyncOrchestrator orchestrator(job, {});
        orchestrator.runComparison({});
        QCOMPARE(orchestrator.state().value, OrchestratorState::Case::readyToSync);
        const ComparisonTree tree = orchestrator.comparisonTrees().value(pair.id);
        // The comparison may leave the locked folder's files out of the tree altogether; those it
        // does list must be skipped.
        for (const ComparisonEntry& entry : tree.entries) {
            if (entry.relativePath().startsWith("locked/"))
                QVERIFY2(entry.action == FileAction::skip, qPrintable(entry.relativePath()));
        }
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});
        // The message may be evaluated even when the check passes, and front() on an empty
        // container is undefined, hence the second test for emptiness.
        QVERIFY2(result.errors.empty(), qPrintable(result.errors.empty() ? QString() : result.errors.front().message));
        // Opened again before the checks, because the test process reads the files directly and
        // needs the permissions too. The guard repeats this at the end without effect.
        QCOMPARE(::chmod(locked.constData(), 0755), 0);

        QCOMPARE(readFile(local + "/locked/secret.txt"), QByteArray("local copy"));
        QCOMPARE(readFile(local + "/locked/local only.txt"), QByteArray("local only"));
        QCOMPARE(readFile(fixture_->path("locked/secret.txt")), QByteArray("remote copy"));
        QCOMPARE(readFile(fixture_->path("locked/remote only.txt")), QByteArray("remote only"));
        // A mirror would normally copy a file that only the source has. With the remote as source
        // that is "remote only.txt", which must not turn up locally; the other way round it is
        // "local only.txt".
        QVERIFY(!QFileInfo::exists(remoteIsSource ? local + "/locked/remote only.txt" : fixture_->path("locked/local only.txt")));
        // The rest of the pair was mirrored.
        const QString target = remoteIsSource ? local : fixture_->root();
        QCOMPARE(readFile(target + (remoteIsSource ? "/open/remote.txt" : "/open/local.txt")),
                 QByteArray(remoteIsSource ? "remote" : "local"));
        // The target's own file in the open folder must be deleted. With the remote as source,
        // open/remote.txt arrives locally and open/local.txt goes, which shows the job still
        // deletes where both listings are complete.
        QVERIFY(!QFileInfo::exists(target + (remoteIsSource ? "/open/local.txt" : "/open/remote.txt")));
    }

private:
    std::unique_ptr<SftpFixture> fixture_;
};

QTEST_GUILESS_MAIN(TestUnlistedFolderJob)
#include "TestUnlistedFolderJob.moc"

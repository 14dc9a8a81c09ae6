// A file another client creates at a new file's path between the comparison and the sync is
// kept and reported, on servers whose rename refuses an existing target (OpenSSH) and on
// servers whose rename replaces it (pkg/sftp's Server, rclone serve sftp).
#include "LogCapture.h"
#include "OtherSftpFixture.h"
#include "SftpFixture.h"

#include "JobRuns.h"
#include "ModelFixtures.h"

#include "model/Texts.h"
#include "sftp/SFTPProvider.h"

#include <QUuid>

using namespace ordel;
using namespace ordel::test;

namespace {

/// A folder on one of the servers: how a job reaches it, and where it is on disk.
struct ServedFolder {
    Endpoint endpoint;
    QString local;
};

} // namespace

class TestSftpAppearedFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<SftpFixture> openssh;
    // Both of these servers are given the key of the OpenSSH fixture, so that one is created first
    // and released last.
    std::unique_ptr<OtherSftpFixture> goSftp;
    std::unique_ptr<OtherSftpFixture> rclone;

    /// A fresh empty folder on the server of that name.
    ServedFolder folderOn(const QString& server) const {
        // A random name gives each row its own folder, although the servers are shared by all
        // rows.
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ServedFolder folder;
        if (server == u"OpenSSH") {
            folder = {openssh->endpoint(openssh->path(name)), openssh->path(name)};
            QDir().mkpath(folder.local);
            openssh->handOver(folder.local);
        } else {
            // Any name other than OpenSSH and pkg/sftp selects rclone, so a new server in the
            // table needs a branch here.
            const OtherSftpFixture& other = server == u"pkg/sftp" ? *goSftp : *rclone;
            folder = {other.endpoint(name), other.path(name)};
            QDir().mkpath(folder.local);
        }
        folder.endpoint.id = QUuid::createUuid();
        return folder;
    }

private slots:
    void initTestCase() {
        openssh = std::make_unique<SftpFixture>();
        QVERIFY2(openssh->isRunning(), qPrintable(openssh->server().errorText()));
        goSftp = std::make_unique<OtherSftpFixture>(OtherSftpFixture::Kind::goSftp, openssh->keyPath());
        QVERIFY2(goSftp->isRunning(), qPrintable(goSftp->server().errorText()));
        rclone = std::make_unique<OtherSftpFixture>(OtherSftpFixture::Kind::rclone, openssh->keyPath());
        QVERIFY2(rclone->isRunning(), qPrintable(rclone->server().errorText()));
    }
    void cleanupTestCase() {
        rclone.reset();
        goSftp.reset();
        openssh.reset();
    }

    void fileThatAppearedSinceTheComparisonIsKept_data() {
        QTest::addColumn<QString>("server");
        // Text that must appear in the log of the sync, showing which way of placing new files was
        // chosen for this server.
        QTest::addColumn<QString>("learned");
        QTest::newRow("OpenSSH") << "OpenSSH" << "its rename refuses an existing file";
        // Creating a hard link fails when the name is taken, so it protects an existing file where
        // rename would replace it.
        QTest::newRow("pkg/sftp") << "pkg/sftp" << "new files are placed by hard links";
        QTest::newRow("rclone serve sftp") << "rclone" << "new files are placed after a last look";
    }
    void fileThatAppearedSinceTheComparisonIsKept() {
        QFETCH(QString, server);
        QFETCH(QString, learned);
        const ServedFolder folder = folderOn(server);
        const QString source = QDir::homePath() + "/source-" + folder.endpoint.id.toString(QUuid::WithoutBraces);
        // new.txt, other.txt and sub/deeper.txt exist only in the source, while older.txt is on
        // both sides. Only new.txt will be in conflict.
        writeFile(source + "/new.txt", "from the source");
        writeFile(source + "/other.txt", "copied as usual");
        writeFile(source + "/sub/deeper.txt", "copied into a new folder");
        writeFile(folder.local + "/older.txt", "replaced by the source's version");
        writeFile(source + "/older.txt", "the source's version");
        SyncJob job = localJob(source, QString(), SyncMode::mirror);
        // localJob is given an empty target path, which the served folder replaces here.
        job.pairs.front().target = folder.endpoint;
        job.options.retryCount = 1;
        job.options.retryDelay = 0.05;
        SyncOrchestrator orchestrator(job, {});
        // Has to run before the other client writes, so that the comparison sees no new.txt on the
        // target and plans it as a new file.
        orchestrator.runComparison({});
        // Through the server, as another client would: rclone's server sees only what passes through it.
        SFTPProvider otherClient(folder.endpoint, SymlinkMode::skip, 1);
        otherClient.connect({});
        ChunkStream written({"written on the server after the comparison"});
        otherClient.write("new.txt", written, {}, {}, {});
        otherClient.disconnect();
        // The other client writes through the same provider class and may log the same finding.
        // Its lines are dropped, so the text searched for must come from the sync.
        drainLog();
        // The sync works from the trees of the earlier comparison, which do not know about the
        // file that has appeared since.
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});

        // Exactly one error: the conflict must not stop the remaining files from being copied.
        QCOMPARE(result.errors.size(), std::size_t(1));
        QCOMPARE(result.errors.front().path, QStringLiteral("new.txt"));
        QCOMPARE(result.errors.front().message, localized("error.changed.sinceCompare"));
        QCOMPARE(readFile(folder.local + "/new.txt"), QByteArray("written on the server after the comparison"));
        QCOMPARE(readFile(folder.local + "/other.txt"), QByteArray("copied as usual"));
        QCOMPARE(readFile(folder.local + "/sub/deeper.txt"), QByteArray("copied into a new folder"));
        // older.txt was already there when the folders were compared, so replacing it is the
        // planned action and no conflict.
        QCOMPARE(readFile(folder.local + "/older.txt"), QByteArray("the source's version"));
        // The upload of new.txt that could not be placed must not leave its temporary file behind.
        QCOMPARE(temporaryFilesIn(folder.local), QStringList());
        const QStringList log = drainLog();
        // On failure the whole log is printed, which shows what was found out about the server
        // instead.
        QVERIFY2(std::any_of(log.begin(), log.end(), [&](const QString& line) { return line.contains(learned); }),
                 qPrintable(log.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestSftpAppearedFiles)
#include "TestSftpAppearedFiles.moc"

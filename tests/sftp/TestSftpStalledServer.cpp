// Cancelling a run whose SFTP server went silent in the middle of a transfer (its process
// stopped with SIGSTOP) ends the run while the server is still stopped, instead of after the
// session timeout of 30 s.
#include "OtherSftpFixture.h"
#include "SshKeys.h"

#include "JobRuns.h"
#include "ModelFixtures.h"

#include <QScopeGuard>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

namespace {

/// A file of `size` zero bytes that takes no room on disk.
void writeSparseFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0 && ::ftruncate(fd, size) == 0);
    ::close(fd);
}

/// The largest file in `folder` whose name matches `pattern`, hidden ones included; 0 without one.
qint64 largestFileIn(const QString& folder, const QString& pattern) {
    qint64 largest = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList({pattern}, QDir::Files | QDir::Hidden))
        largest = std::max(largest, file.size());
    return largest;
}

/// Whether the process is stopped (state "T" in /proc).
bool isStopped(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    const QByteArray line = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd >= 0 && line.mid(nameEnd + 2, 1) == "T";
}

} // namespace

class TestSftpStalledServer : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> home;

private slots:
    void initTestCase() {
        home = std::make_unique<TestHome>();
        QVERIFY(generateSshKey(home->file("id_ed25519"), "ed25519"));
    }
    void cleanupTestCase() { home.reset(); }

    void cancelEndsTheRunWhileTheServerIsStopped_data() {
        QTest::addColumn<bool>("upload");
        QTest::newRow("upload to the server") << true;
        QTest::newRow("download from the server") << false;
    }
    void cancelEndsTheRunWhileTheServerIsStopped() {
        QFETCH(bool, upload);
        OtherSftpFixture server(OtherSftpFixture::Kind::goSftp, home->file("id_ed25519"));
        QVERIFY2(server.isRunning(), qPrintable(server.server().errorText()));
        const QString local = home->file(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(local);
        constexpr qint64 size = qint64(2) << 30; // far more than can pass before the server is stopped
        writeSparseFile((upload ? local : server.root()) + "/big.bin", size);
        Endpoint remote = server.endpoint();
        remote.id = QUuid::createUuid();
        SyncJob job = localJob(local, local, SyncMode::mirror);
        (upload ? job.pairs.front().target : job.pairs.front().source) = remote;
        job.options.hostThreads.insert(remote.hostLabel(), 4);

        SyncOrchestrator orchestrator(job, {});
        orchestrator.runComparison({});
        std::stop_source cancel;
        std::atomic<bool> ended{false};
        SyncResult result;
        std::thread run([&] {
            result = orchestrator.runSync(orchestrator.comparisonTrees(), cancel.get_token());
            ended = true;
        });
        const auto joinRun = qScopeGuard([&] {
            if (server.server().processId() > 0)
                ::kill(pid_t(server.server().processId()), SIGCONT);
            run.join();
        });
        // The transfer is under way once bytes have reached the other side.
        const QString written = upload ? server.root() : local;
        QTRY_VERIFY_WITH_TIMEOUT(largestFileIn(written, "*.tmp") > 0, 20000);
        const pid_t serverProcess = pid_t(server.server().processId());
        QVERIFY2(server.isRunning() && serverProcess > 0, qPrintable(server.server().errorText()));
        QCOMPARE(::kill(serverProcess, SIGSTOP), 0);
        QTRY_VERIFY(isStopped(server.server().processId()));
        cancel.request_stop();

        // The session timeout is 30 s: a run that waited for it ends after the server came back.
        QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
        QVERIFY(isStopped(server.server().processId()));
        QCOMPARE(result.cancelled, std::optional<bool>(true));
        QVERIFY(result.errors.empty());
        QVERIFY(!QFileInfo::exists(written + "/big.bin"));
    }
};

QTEST_GUILESS_MAIN(TestSftpStalledServer)
#include "TestSftpStalledServer.moc"

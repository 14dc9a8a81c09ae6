// Hashing on the server takes as long as the file needs: a hash command prints nothing until
// its end, and a stopped hash ends the command on the server too.
#include "SftpFixture.h"

#include "model/Cancellation.h"
#include "sftp/SFTPProvider.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>

#include <future>
#include <signal.h>

using namespace ordel;
using namespace ordel::test;

namespace {

/// Longer than the session's silence limit of 30 s.
constexpr int hashSeconds = 35;

QString toolsFolder() { return QDir::tempPath() + QStringLiteral("/ordel-slow-hash-%1").arg(::getpid()); }

/// A sha256sum on the server's PATH that leaves its pid behind, stays silent for `hashSeconds`
/// and then hashes as the real one does.
SftpFixture* slowHashServer() {
    const QString tools = toolsFolder();
    QDir().mkpath(tools);
    writeFile(tools + "/sha256sum", QStringLiteral("#!/bin/sh\necho $$ > %1/pid\nsleep %2\nexec /usr/bin/sha256sum \"$@\"\n")
                                        .arg(tools)
                                        .arg(hashSeconds)
                                        .toUtf8());
    QFile::setPermissions(tools + "/sha256sum", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    QFile::setPermissions(tools, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                     QFile::WriteOther | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    return new SftpFixture({"SetEnv PATH=" + tools + ":/usr/bin:/bin"});
}

bool processRuns(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

} // namespace

class TestSftpSlowHash : public QObject {
    Q_OBJECT

    std::unique_ptr<SftpFixture> fixture;
    const QByteArray content = QByteArray(100000, 'c');

    qint64 serverPid() const { return readFile(toolsFolder() + "/pid").trimmed().toLongLong(); }

private slots:
    void initTestCase() {
        fixture.reset(slowHashServer());
        QVERIFY2(fixture->isRunning(), qPrintable(fixture->server().errorText()));
        fixture->write("big.bin", content);
    }
    void cleanupTestCase() {
        fixture.reset();
        QDir(toolsFolder()).removeRecursively();
    }

    void stoppedHashEndsTheServersCommand() {
        SFTPProvider provider(fixture->endpoint(), SymlinkMode::skip, 1);
        provider.connect({});
        QFile::remove(toolsFolder() + "/pid");
        std::stop_source stop;
        auto hash = std::async(std::launch::async, [&] { return provider.contentHash("big.bin", stop.get_token()); });
        QTRY_VERIFY(processRuns(serverPid()));
        QElapsedTimer timer;
        timer.start();
        stop.request_stop();
        QVERIFY_THROWS_EXCEPTION(CancellationError, hash.get());
        QVERIFY(timer.elapsed() < 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(serverPid()), 5000);
    }

    void hashLongerThanTheSilenceLimit() {
        SFTPProvider provider(fixture->endpoint(), SymlinkMode::skip, 1);
        provider.connect({});
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(provider.contentHash("big.bin", {}).toUtf8(),
                 QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        // Computed by the command, not given up on and streamed instead.
        QVERIFY(timer.elapsed() >= hashSeconds * 1000);
        QVERIFY(timer.elapsed() < (hashSeconds + 10) * 1000);
    }
};

QTEST_GUILESS_MAIN(TestSftpSlowHash)
#include "TestSftpSlowHash.moc"

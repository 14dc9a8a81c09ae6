// Syncs to rclone remotes whose server goes away in the middle of large uploads: left alone, the
// run gives up on every file at once; a stop, the inactivity timeout and a quit end it while the
// remote is gone; each run's result is stored. The peers are Debian's `rclone serve webdav` and
// `rclone serve sftp` on loopback.

#include "TestMain.h"
#include "AppStateFixture.h"

#include "../rclone/RcloneRemotesFixture.h"
#include "../rclone/RcloneSftpServer.h"
#include "../rclone/WebdavServer.h"

#include "app/QuitGuard.h"
#include "model/Texts.h"
#include "rclone/RcloneBridge.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <variant>

using namespace ordel;
using namespace ordel::test;

namespace {

enum class Peer { webdav, sftp };
enum class Ending { none, cancel, timeout, quit };

constexpr int kLargeFiles = 10;
constexpr qint64 kLargeFileSize = 512LL * 1024 * 1024;
/// Far below the minutes the calls took to give up on a vanished server.
constexpr int kPromptly = 30000;

/// A sparse file: large to send, nothing to write here.
void writeLargeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(kLargeFileSize))
        qWarning() << "could not make" << path;
}

/// Whether some upload has started to arrive under its temporary name.
bool uploadArriving(const QString& folder) {
    QDirIterator files(folder, {".ordel-*.tmp"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        if (QFileInfo(files.next()).size() > 0)
            return true;
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Peer)
Q_DECLARE_METATYPE(Ending)

class TestRcloneStops : public QObject {
    Q_OBJECT

    TestHome home_;

    using Server = std::variant<std::unique_ptr<WebdavServer>, std::unique_ptr<RcloneSftpServer>>;

    /// The peer over `folder` and the stored parameters of a remote that reaches it.
    static Server startPeer(Peer peer, const QString& folder, const RcloneRemote& remote) {
        if (peer == Peer::webdav) {
            auto server = std::make_unique<WebdavServer>(folder);
            saveRemoteParameters({{"url", server->url()}, {"vendor", "owncloud"}}, remote);
            return server;
        }
        auto server = std::make_unique<RcloneSftpServer>(folder);
        saveRemoteParameters({{"host", "127.0.0.1"},
                              {"port", QString::number(server->port())},
                              {"user", RcloneSftpServer::user()},
                              {"pass", obscureSecret(RcloneSftpServer::password())},
                              {"shell_type", "none"},
                              {"host_keys", server->hostKey()}},
                             remote);
        return server;
    }

private slots:
    void aVanishedServerStopsTheRunAndItsResultIsStored_data() {
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<Ending>("ending");
        for (const auto& [peerName, peer] : {std::pair{"webdav", Peer::webdav}, std::pair{"sftp", Peer::sftp}}) {
            // rclone's sftp backend dials again for each upload that had no connection yet and
            // retries that, as it retries any refused connection: there only a stop or the
            // inactivity timeout ends the run while the server is gone.
            if (peer == Peer::webdav)
                QTest::addRow("%s, left alone", peerName) << peer << Ending::none;
            QTest::addRow("%s, cancel", peerName) << peer << Ending::cancel;
            QTest::addRow("%s, inactivity timeout", peerName) << peer << Ending::timeout;
            QTest::addRow("%s, quit", peerName) << peer << Ending::quit;
        }
    }

    void aVanishedServerStopsTheRunAndItsResultIsStored() {
        QFETCH(Peer, peer);
        QFETCH(Ending, ending);
        QTemporaryDir served;
        const RcloneRemote remote = rcloneRemote("vanishing", peer == Peer::webdav ? "webdav" : "sftp");
        Server server = startPeer(peer, served.path(), remote);
        QVERIFY(std::visit([](const auto& running) { return running->accepts(); }, server));

        const QString root = home_.file(QStringLiteral("stops/%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        SyncJob job = localJob(root, "Large files");
        for (int i = 0; i < kLargeFiles; ++i)
            writeLargeFile(QStringLiteral("%1/source/large%2.bin").arg(root).arg(i));
        job.pairs[0].target = rcloneEndpoint(remote.name, "backup");
        if (ending == Ending::timeout)
            job.options.operationTimeout = 3;
        AppStateFixture fixture(home_);
        OrdelConfig config;
        config.jobs = {job};
        config.rcloneRemotes = {remote};
        fixture.writeConfig(config);
        QVERIFY(fixture.load());
        AppState& state = *fixture.state;
        state.startCompare(job.id);
        QTRY_COMPARE_WITH_TIMEOUT(state.orchestratorState(job.id).value, OrchestratorState::Case::readyToSync, 20000);
        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
        QVERIFY(state.startSync(job.id));

        // Frozen first, so that no upload can finish before it goes.
        QTRY_VERIFY_WITH_TIMEOUT(uploadArriving(served.path()), 20000);
        std::visit([](const auto& running) { running->pause(); running->kill(); }, server);

        std::unique_ptr<QuitGuard> guard;
        std::unique_ptr<QSignalSpy> ready;
        switch (ending) {
        case Ending::cancel:
            state.cancelSync(job.id);
            break;
        case Ending::none:
        case Ending::timeout:
            break;
        case Ending::quit:
            guard = std::make_unique<QuitGuard>(state, QuitGuard::Questions{[] { return true; }, {}});
            ready = std::make_unique<QSignalSpy>(guard.get(), &QuitGuard::readyToQuit);
            QCOMPARE(guard->requestQuit(), QuitGuard::Reply::later);
            break;
        }
        if (ready) {
            QTRY_COMPARE_WITH_TIMEOUT(ready->count(), 1, kPromptly);
            QVERIFY(!state.hasSyncTask(job.id)); // the run ended by itself, before the quit gave up on it
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!state.hasSyncTask(job.id), kPromptly);
        }

        const SyncJob stored = fixture.stored().jobs.value(0);
        QVERIFY(stored.lastRun && *stored.lastRun >= started);
        QVERIFY(stored.lastResult);
        const SyncResult& result = *stored.lastResult;
        QCOMPARE(result.filesCopied, qint64(0));
        const bool stopped = ending == Ending::cancel || ending == Ending::quit;
        QCOMPARE(result.cancelled.value_or(false), stopped);
        if (!stopped)
            QCOMPARE(result.errors.size(), std::size_t(kLargeFiles));
        for (const SyncError& error : result.errors)
            QVERIFY2(error.message != localized("sync.unfinishedAtQuit"), qPrintable(error.message));
        deleteKeychainItem(remoteKeychainQuery(remote));
    }
};

ORDEL_GUILESS_TEST_MAIN(TestRcloneStops)
#include "TestRcloneStops.moc"

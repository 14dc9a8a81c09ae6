// The rclone backend against `rclone copy` on one WebDAV peer (`rclone serve webdav` on
// loopback, reached as vendor owncloud) in one run:
//   500 files of 9 KB, local to the WebDAV remote   (goal: at most 1x rclone copy's time)
// and the requests the server received per uploaded file, by method, for both.
// Usage: scripts/test-session.sh bench_rclone   (the remote's parameters live in the keychain)
#include "RcloneRemotesFixture.h"
#include "SshServer.h" // freeLoopbackPort

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <cstdio>

using namespace ordel;
using ordel::test::freeLoopbackPort;

namespace {

constexpr int kFolders = 5;
constexpr int kFilesPerFolder = 100;
constexpr int kFiles = kFolders * kFilesPerFolder;
constexpr int kFileSize = 9000;
constexpr int kRounds = 3;

/// `rclone serve webdav` over a folder, logging every request it answers.
class WebdavPeer {
public:
    explicit WebdavPeer(const QString& folder) : port_(freeLoopbackPort()), log_(folder + "/../requests.log") {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start("rclone", {"serve", "webdav", "--config", "/dev/null", "-v", "--log-file", log_, "--addr",
                                  QStringLiteral("127.0.0.1:%1").arg(port_), folder});
        for (int attempt = 0; attempt < 100 && !QFile(log_).exists(); ++attempt)
            QThread::msleep(50);
        QThread::msleep(300);
    }
    ~WebdavPeer() {
        process_.terminate();
        process_.waitForFinished();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

    /// Requests by method logged since the last call.
    QMap<QString, int> takeRequests() {
        QFile file(log_);
        file.open(QIODevice::ReadOnly);
        file.seek(logOffset_);
        const QString text = QString::fromUtf8(file.readAll());
        logOffset_ = file.pos();
        static const QRegularExpression request(QStringLiteral(": ([A-Z]+) from 127\\.0\\.0\\.1:"));
        QMap<QString, int> counts;
        for (auto it = request.globalMatch(text); it.hasNext();)
            counts[it.next().captured(1)] += 1;
        return counts;
    }

private:
    int port_;
    QString log_;
    qint64 logOffset_ = 0;
    QProcess process_;
};

QString perFile(const QMap<QString, int>& counts, int rounds) {
    QStringList parts;
    int total = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        parts << QStringLiteral("%1 %2").arg(it.key()).arg(double(it.value()) / (kFiles * rounds), 0, 'f', 2);
        total += it.value();
    }
    return QStringLiteral("%1 per file (%2)").arg(double(total) / (kFiles * rounds), 0, 'f', 2).arg(parts.join(", "));
}

double seconds(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e9;
}

void createTree(const QString& root) {
    const QByteArray content(kFileSize, 'r');
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString dir = QStringLiteral("%1/folder-%2").arg(root).arg(folder);
        QDir().mkpath(dir);
        for (int file = 0; file < kFilesPerFolder; ++file) {
            QFile out(QStringLiteral("%1/file-%2.dat").arg(dir).arg(file));
            out.open(QIODevice::WriteOnly);
            out.write(content);
        }
    }
}

/// A mirror job from the local folder to a folder of the remote, compared and synced.
void syncJob(const QString& source, const RcloneRemote& remote, const QString& targetPath) {
    const SyncResult result = ordel::test::mirrorToRemote(source, ordel::test::rcloneEndpoint(remote.name, targetPath), {remote});
    if (!result.errors.empty() || result.filesCopied != kFiles)
        std::printf("  copied %lld, errors %zu%s%s\n", qlonglong(result.filesCopied), result.errors.size(),
                    result.errors.empty() ? "" : ", first: ", result.errors.empty() ? "" : qPrintable(result.errors.front().message));
}

void runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        std::printf("  %s exited with %d\n", qPrintable(program), process.exitCode());
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("ORDEL_RCLONE_LIBRARY"))
        qputenv("ORDEL_RCLONE_LIBRARY", ORDEL_RCLONE_LIBRARY_PATH);
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString source = work.filePath("source"), served = work.filePath("served");
    createTree(source);
    QDir().mkpath(served);
    WebdavPeer peer(served);
    const RcloneRemote remote{QUuid::createUuid(), QStringLiteral("benchdav"), QStringLiteral("webdav")};
    saveRemoteParameters({{"url", peer.url()}, {"vendor", "owncloud"}}, remote);

    double ours = 0, rclone = 0;
    QMap<QString, int> ourRequests, rcloneRequests;
    for (int round = 0; round < kRounds; ++round) {
        // A fresh folder each round: the server caches what it listed, so a folder removed
        // behind its back would still be listed.
        const QString round_ = QString::number(round);
        peer.takeRequests();
        ours += seconds([&] { syncJob(source, remote, "ordel-" + round_); });
        for (auto [method, count] : peer.takeRequests().asKeyValueRange())
            ourRequests[method] += count;
        rclone += seconds([&] {
            runTool("rclone", {"copy", "--config", "/dev/null", "-q", source,
                               QStringLiteral(":webdav,url='%1',vendor=owncloud:rclone-%2").arg(peer.url(), round_)});
        });
        for (auto [method, count] : peer.takeRequests().asKeyValueRange())
            rcloneRequests[method] += count;
    }
    deleteKeychainItem(remoteKeychainQuery(remote));
    std::printf("500 files of 9 KB to rclone WebDAV: ordel %.2f s, rclone copy %.2f s, ratio %.2fx (goal <= 1x)\n",
                ours / kRounds, rclone / kRounds, ours / rclone);
    std::printf("  requests: ordel %s\n  requests: rclone copy %s\n", qPrintable(perFile(ourRequests, kRounds)),
                qPrintable(perFile(rcloneRequests, kRounds)));
    return 0;
}

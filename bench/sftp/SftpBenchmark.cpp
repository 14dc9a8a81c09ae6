// The SFTP backend against the usual tools, all on one loopback sshd in one run:
//   listing a 100,000-entry tree          vs  rclone lsjson -R   (goal: at most 0.25x its time)
//   one 1 GiB upload                      vs  scp                (goal: at least 0.8x its throughput)
//   20,000 files of 4 KiB, local to SFTP  vs  rsync -a -e ssh (goal: at most 1x its time)
//                                         and rclone copy --transfers 10 (goal: at most 0.3x)
// Usage: bench_sftp [listing] [upload] [small]   (as root, sshd logs in an unprivileged user)
#include "ModelFixtures.h"
#include "SftpFixture.h"

#include "providers/LocalProvider.h"
#include "sftp/FindCommand.h"
#include "sftp/SFTPProvider.h"
#include "sync/SyncOrchestrator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

namespace {

constexpr int listingFolders = 100;
constexpr int listingFilesPerFolder = 999; // 100 + 100 × 999 = 100,000 entries
constexpr qint64 bigFileSize = qint64(1) << 30;
constexpr int smallFiles = 20000;
constexpr int smallFileSize = 4096;
constexpr int rounds = 3;
/// Threads of the SFTP host in a small-files sync, as a job has by default.
constexpr int syncThreads = 10;

double seconds(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e9;
}

double best(const std::function<void()>& run) {
    double fastest = 1e9;
    for (int i = 0; i < rounds; ++i)
        fastest = std::min(fastest, seconds(run));
    return fastest;
}

void createFile(const QString& path, qint64 size) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QByteArray block(int(std::min<qint64>(size, 1 << 20)), 'x');
    for (qint64 left = size; left > 0; left -= block.size())
        (void)!::write(fd, block.constData(), size_t(std::min<qint64>(left, block.size())));
    ::close(fd);
}

void runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        std::printf("  %s exited with %d\n", qPrintable(program), process.exitCode());
}

class Bench {
public:
    Bench() {
        if (!fixture_.isRunning())
            qFatal("sshd: %s", qPrintable(fixture_.server().errorText()));
    }

    QStringList rcloneRemote() const {
        return {"--sftp-host", "127.0.0.1", "--sftp-port", QString::number(fixture_.server().port()), "--sftp-user",
                fixture_.server().loginUser(), "--sftp-key-file", fixture_.keyPath(), "--config", "/dev/null", "-q"};
    }
    QStringList sshOptions() const {
        return {"-i", fixture_.keyPath(), "-P", QString::number(fixture_.server().port()), "-o", "BatchMode=yes",
                "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-q"};
    }

    /// The ssh command line rsync runs: same server, user and key as ours.
    QString rsyncShell() const {
        return QStringLiteral("ssh -p %1 -i %2 -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -q")
            .arg(fixture_.server().port())
            .arg(fixture_.keyPath());
    }

    void listing() {
        const QString tree = fixture_.path("listing");
        for (int folder = 0; folder < listingFolders; ++folder) {
            const QString dir = QStringLiteral("%1/folder-%2").arg(tree).arg(folder);
            QDir().mkpath(dir);
            for (int file = 0; file < listingFilesPerFolder; ++file)
                createFile(QStringLiteral("%1/file-%2.dat").arg(dir).arg(file), file % 5);
        }
        fixture_.handOver(tree);
        SFTPProvider provider(fixture_.endpoint(tree), SymlinkMode::skip, 10);
        provider.connect({});
        std::size_t count = 0;
        const double ours = best([&] { count = provider.scan(QString(), {}).size(); });
        const double rclone = best([&] { runTool("rclone", QStringList{"lsjson", "-R", ":sftp:" + tree} + rcloneRemote()); });
        std::printf("listing %zu entries: ordel %.3f s, rclone lsjson -R %.3f s, ratio %.2fx (goal <= 0.25x)\n", count, ours,
                    rclone, ours / rclone);
        profileListing(provider, tree);
    }

    /// Where the listing's time goes: the find command run on this machine as the server runs
    /// it, and over the SSH connection with its output dropped unread.
    void profileListing(const SFTPProvider& provider, const QString& tree) {
        const QByteArray command = findCommand(QFile::encodeName(tree), SymlinkMode::skip, {});
        const double local = best([&] { runTool("sh", {"-c", QString::fromUtf8(command) + " > /dev/null"}); });
        const std::shared_ptr<SftpSession> session = provider.openExtraConnection();
        if (!session)
            qFatal("no second connection for the listing's profile");
        const double remote = best([&] { session->streamCommand(command, {[](QByteArrayView) {}, [](QByteArrayView) {}}, {}); });
        std::printf("  find on the server's machine %.3f s; over SSH, output dropped: %.3f s\n", local, remote);
    }

    void bigUpload() {
        const QString local = QDir::homePath() + "/big.bin";
        createFile(local, bigFileSize);
        LocalProvider source(QDir::homePath(), SymlinkMode::skip, 1);
        const auto upload = [&](int transfers) {
            SFTPProvider target(fixture_.endpoint(), SymlinkMode::skip, 1);
            target.connect({});
            target.prepareTransfers(transfers);
            return best([&] {
                auto stream = source.readStream("big.bin");
                target.write("big.bin", *stream, {.expectedSize = bigFileSize}, {}, {});
            });
        };
        // A sync job prepares a transfer pool of 10 sessions per host unless told otherwise.
        const double ours = upload(10);
        const double single = upload(1);
        const QString destination = fixture_.server().loginUser() + "@127.0.0.1:" + fixture_.path("scp.bin");
        const double scp = best([&] { runTool("scp", sshOptions() + QStringList{local, destination}); });
        const double mib = double(bigFileSize) / (1 << 20);
        std::printf("1 GiB upload: ordel %.0f MiB/s (one session: %.0f MiB/s), scp %.0f MiB/s, ratio %.2fx of scp's "
                    "throughput (goal >= 0.8x)\n",
                    mib / ours, mib / single, mib / scp, scp / ours);
        QFile::remove(local);
    }

    void smallFilesUpload() {
        const QString local = QDir::homePath() + "/small";
        for (int i = 0; i < smallFiles; ++i) {
            const QString dir = QStringLiteral("%1/d%2").arg(local).arg(i / 1000);
            if (i % 1000 == 0)
                QDir().mkpath(dir);
            createFile(QStringLiteral("%1/f%2").arg(dir).arg(i), smallFileSize);
        }
        double ours = 0;
        double rsync = 0;
        double rclone = 0;
        const QString rsyncDestination = fixture_.server().loginUser() + "@127.0.0.1:" + fixture_.path("rsync-small");
        for (int round = 0; round < rounds; ++round) {
            for (const char* folder : {"ordel-small", "rsync-small", "rclone-small"})
                QDir(fixture_.path(folder)).removeRecursively();
            ours += seconds([&] { syncJob(local, fixture_.path("ordel-small")); });
            rsync += seconds([&] { runTool("rsync", {"-a", "-e", rsyncShell(), local + "/", rsyncDestination + "/"}); });
            rclone += seconds([&] {
                runTool("rclone", QStringList{"copy", "--transfers", "10", local, ":sftp:" + fixture_.path("rclone-small")} +
                                      rcloneRemote());
            });
        }
        std::printf("20,000 files of 4 KiB: ordel %.2f s, rsync -a -e ssh %.2f s, ratio %.2fx (goal <= 1x); "
                    "rclone copy --transfers 10 %.2f s, ratio %.2fx (goal <= 0.3x)\n",
                    ours / rounds, rsync / rounds, ours / rsync, rclone / rounds, ours / rclone);
        profileSmallFiles(local);
    }

    /// Where one small file's time goes: the SFTP requests a sync sends per file and the round
    /// trips they take (requests sent together count once), both counted at the sessions'
    /// fault-injection points, which drop nothing here; how long the round trips took and what
    /// share of the workers' time went to waiting for them; and the round trip of one request on
    /// an idle session.
    void profileSmallFiles(const QString& local) {
        using Clock = std::chrono::steady_clock;
        QDir(fixture_.path("ordel-small")).removeRecursively();
        std::atomic<qint64> requests{0};
        std::atomic<qint64> roundTrips{0};
        std::atomic<qint64> waitedNs{0};
        SftpSession::setFaultHook([&](std::string_view, bool answered) {
            // A session serves one thread at a time: a request sent after an answer on this
            // thread starts a new round trip, and the first answer after it ends it.
            thread_local bool lastWasAnswer = true;
            thread_local Clock::time_point sentAt;
            if (!answered) {
                ++requests;
                if (lastWasAnswer) {
                    ++roundTrips;
                    sentAt = Clock::now();
                }
            } else if (!lastWasAnswer) {
                waitedNs += (Clock::now() - sentAt).count();
            }
            lastWasAnswer = answered;
            return false;
        });
        const double syncing = syncJob(local, fixture_.path("ordel-small"));
        SftpSession::setFaultHook({});
        SFTPProvider provider(fixture_.endpoint(), SymlinkMode::skip, 1);
        provider.connect({});
        fixture_.write("probe.txt", "x");
        constexpr int probes = 2000;
        const double probing = seconds([&] {
            for (int i = 0; i < probes; ++i)
                provider.stat("probe.txt");
        });
        std::printf("  per small file: %.2f SFTP requests in %.2f round trips; a round trip took %.0f us, waiting for "
                    "them was %.0f%% of the %d workers' sync time; one request on an idle session: %.0f us\n",
                    double(requests) / smallFiles, double(roundTrips) / smallFiles,
                    double(waitedNs) / double(roundTrips) / 1e3, 100 * double(waitedNs) / 1e9 / (syncing * syncThreads),
                    syncThreads, probing / probes * 1e6);
    }

private:
    /// A mirror job from the local folder to the SFTP folder, compared and synced with
    /// `syncThreads` threads; the seconds of the sync.
    double syncJob(const QString& source, const QString& target) {
        SyncJob job = localJob(source, QString(), SyncMode::mirror);
        job.pairs.front().target = fixture_.endpoint(target);
        job.pairs.front().target.id = QUuid::createUuid();
        job.options.hostThreads.insert(job.pairs.front().target.hostLabel(), syncThreads);
        SyncOrchestrator orchestrator(job, {});
        SyncResult result;
        const double comparing = seconds([&] { orchestrator.runComparison({}); });
        const double syncing = seconds([&] { result = orchestrator.runSync(orchestrator.comparisonTrees(), {}); });
        std::printf("  ordel: comparison %.2f s, sync %.2f s\n", comparing, syncing);
        if (!result.errors.empty())
            std::printf("  sync errors: %zu, first: %s\n", result.errors.size(), qPrintable(result.errors.front().message));
        return syncing;
    }

    SftpFixture fixture_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Optional arguments pick parts: listing, upload, small.
    const QStringList parts = argc > 1 ? app.arguments().mid(1) : QStringList{"listing", "upload", "small"};
    Bench bench;
    if (parts.contains("listing"))
        bench.listing();
    if (parts.contains("upload"))
        bench.bigUpload();
    if (parts.contains("small"))
        bench.smallFilesUpload();
    return 0;
}

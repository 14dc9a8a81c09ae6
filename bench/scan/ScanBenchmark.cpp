// Scans a generated tree of 200,000 files in 2,000 folders with the local backend and with
// `find -printf`, warm cache, and prints the times, their ratios and the peak memory. The
// runs take turns, so a change in the machine's load falls on all of them alike.
// Usage: bench_scan [folder]   (the tree is generated once and reused)
#include "providers/LocalProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int topFolders = 40;
constexpr int subfoldersEach = 49;  // 40 + 40 × 49 = 2,000 folders
constexpr int filesPerFolder = 100; // 2,000 × 100 = 200,000 files
constexpr int rounds = 5;

void generateTree(const QString& root) {
    const QString marker = root + "/.generated";
    if (QFile::exists(marker))
        return;
    std::printf("generating %s ...\n", qPrintable(root));
    QDir().mkpath(root);
    const auto fill = [](const QString& folder) {
        QDir().mkpath(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            const QByteArray file = QFile::encodeName(folder + QStringLiteral("/file-%1.dat").arg(i));
            const int fd = open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                const QByteArray content(i % 7 * 100, 'x');
                (void)!write(fd, content.constData(), size_t(content.size()));
                close(fd);
            }
        }
    };
    for (int top = 0; top < topFolders; ++top) {
        const QString topFolder = root + QStringLiteral("/top-%1").arg(top);
        fill(topFolder);
        for (int sub = 0; sub < subfoldersEach; ++sub)
            fill(topFolder + QStringLiteral("/sub-%1").arg(sub));
    }
    QFile(marker).open(QIODevice::WriteOnly);
}

/// The best time of each run over the rounds, the runs taking turns within each round.
std::vector<double> bestSecondsInTurns(const std::vector<std::function<void()>>& runs) {
    std::vector<double> best(runs.size(), 1e9);
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < runs.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            runs[i]();
            best[i] = std::min(best[i], timer.nsecsElapsed() / 1e9);
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/ordel-bench-scan";
    generateTree(root);

    const QByteArray findCommand = "find '" + QFile::encodeName(root) + "' -printf '%s %T@ %p\\n' > /dev/null";
    const auto runFind = [&] {
        if (std::system(findCommand.constData()) != 0)
            std::fprintf(stderr, "find failed\n");
    };
    std::size_t listed = 0;
    const auto scanWith = [&](int concurrency) {
        return [&, concurrency] {
            ordel::LocalProvider provider(root, ordel::SymlinkMode::skip, concurrency);
            listed = provider.scan(QString(), {}).size();
        };
    };
    runFind();  // warm the cache
    scanWith(10)();
    // 10 is the scan concurrency a compare gives a host without its own thread count.
    const std::vector<double> best = bestSecondsInTurns({runFind, scanWith(1), scanWith(10)});
    const double findSeconds = best[0];
    const double serialSeconds = best[1];
    const double scanSeconds = best[2];

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("entries listed:          %zu\n", listed);
    std::printf("find -printf:            %.3f s\n", findSeconds);
    std::printf("LocalProvider scan (1):  %.3f s  (%.2fx the time of find)\n", serialSeconds, serialSeconds / findSeconds);
    std::printf("LocalProvider scan (10): %.3f s  (%.2fx the time of find)\n", scanSeconds, scanSeconds / findSeconds);
    std::printf("find / scan:             %.2fx %s\n", findSeconds / scanSeconds,
                scanSeconds < findSeconds ? "(scan is faster)" : "(find is faster)");
    std::printf("peak memory:             %.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}

// Times whole local jobs through the orchestrator and the engine against rsync and cp on the
// same generated trees, in the same run, and prints each ratio with the peak memory of each
// path. Every path runs in a child process of its own, so each peak is that path's alone.
//
// Usage: bench_sync [--dir PATH] [--files N] [--folders N] [--large-files N] [--large-mib N] [--threads N]
// (--threads sets the job's thread count for "local"; without it the job has the default, 10).

#include "compare/FileEntry.h"
#include "model/SyncJob.h"
#include "sync/SyncOrchestrator.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace ordel;

namespace {

struct Measure {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

/// Runs `work` in a child process and reports its wall time and peak resident memory. Dirty
/// pages of earlier steps are written out first, so no path pays for another's writes.
Measure inChild(const std::function<bool()>& work) {
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Measure measure;
    measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measure.peakKiB = usage.ru_maxrss;
    measure.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measure;
}

Measure program(const QStringList& arguments) {
    return inChild([&] {
        std::vector<QByteArray> storage;
        std::vector<char*> argv;
        for (const QString& argument : arguments)
            storage.push_back(argument.toLocal8Bit());
        for (QByteArray& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        return false;
    });
}

int threadsOption = 0;

SyncJob mirrorJob(const QString& source, const QString& target) {
    SyncJob job;
    if (threadsOption > 0)
        job.options.hostThreads.insert(QStringLiteral("local"), threadsOption);
    job.id = QUuid::createUuid();
    job.name = QStringLiteral("bench");
    job.syncMode = SyncMode::mirror;
    FolderPair pair;
    pair.id = QUuid::createUuid();
    pair.source.type = EndpointType::local;
    pair.source.path = source;
    pair.target.type = EndpointType::local;
    pair.target.path = target;
    job.pairs = {pair};
    return job;
}

/// Compares the pair and, unless `compareOnly`, syncs what the comparison found.
bool runJob(const QString& source, const QString& target, bool compareOnly) {
    SyncOrchestrator orchestrator(mirrorJob(source, target), {});
    const auto start = std::chrono::steady_clock::now();
    orchestrator.runComparison({});
    if (orchestrator.state().value != OrchestratorState::Case::readyToSync)
        return false;
    if (compareOnly)
        return true;
    const auto compared = std::chrono::steady_clock::now();
    const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});
    const auto synced = std::chrono::steady_clock::now();
    std::printf("  (compare %.2f s, sync %.2f s)\n", std::chrono::duration<double>(compared - start).count(),
                std::chrono::duration<double>(synced - compared).count());
    std::fflush(stdout);
    return result.errors.empty();
}

void writeRandomFile(const QString& path, qint64 size) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray chunk(qint64(std::min<qint64>(size, 1 << 20)), Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += chunk.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written));
    }
}

void generateSmallFiles(const QString& root, int files, int folders) {
    for (int folder = 0; folder < folders; ++folder) {
        const QString dir = QStringLiteral("%1/d%2").arg(root).arg(folder, 4, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        for (int i = 0; i < files / folders; ++i)
            writeRandomFile(QStringLiteral("%1/f%2.bin").arg(dir).arg(i), 4096);
    }
}

void report(const char* what, const Measure& ours, const char* tool, const Measure& theirs) {
    std::printf("%-34s ordel %7.2f s  %7ld KiB peak%s | %-22s %7.2f s  %7ld KiB peak | ratio %.2f\n", what,
                ours.seconds, ours.peakKiB, ours.ok ? "" : " (FAILED)", tool, theirs.seconds, theirs.peakKiB,
                ours.seconds / theirs.seconds);
    std::fflush(stdout);
}

int intArgument(const QStringList& arguments, const QString& name, int fallback) {
    const qsizetype index = arguments.indexOf(name);
    return index >= 0 && index + 1 < arguments.size() ? arguments[index + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const int files = intArgument(arguments, QStringLiteral("--files"), 100'000);
    const int folders = intArgument(arguments, QStringLiteral("--folders"), 1'000);
    const int largeFiles = intArgument(arguments, QStringLiteral("--large-files"), 4);
    const int largeMiB = intArgument(arguments, QStringLiteral("--large-mib"), 512);
    threadsOption = intArgument(arguments, QStringLiteral("--threads"), 0);
    const qsizetype dirIndex = arguments.indexOf(QStringLiteral("--dir"));
    QTemporaryDir scratch(dirIndex >= 0 ? arguments[dirIndex + 1] + QStringLiteral("/ordel-bench-XXXXXX")
                                        : QDir::tempPath() + QStringLiteral("/ordel-bench-XXXXXX"));
    const QString base = scratch.path();
    // The orchestrator keeps its memory files under HOME; the benchmark's stay in the scratch folder.
    qputenv("HOME", base.toLocal8Bit());

    std::printf("generating %d files of 4 KiB in %d folders under %s\n", files, folders, qPrintable(base));
    std::fflush(stdout);
    generateSmallFiles(base + QStringLiteral("/small"), files, folders);
    const Measure oursInitial = inChild([&] { return runJob(base + "/small", base + "/small-ordel", false); });
    const Measure rsyncInitial = program({"rsync", "-a", base + "/small/", base + "/small-rsync/"});
    report("initial sync, small files", oursInitial, "rsync -a", rsyncInitial);
    const Measure oursCompare = inChild([&] { return runJob(base + "/small", base + "/small-ordel", true); });
    const Measure rsyncCompare = program({"rsync", "-an", "--delete", base + "/small/", base + "/small-rsync/"});
    report("no-change compare, small files", oursCompare, "rsync -an --delete", rsyncCompare);
    QDir(base + "/small").removeRecursively();
    QDir(base + "/small-ordel").removeRecursively();
    QDir(base + "/small-rsync").removeRecursively();

    std::printf("generating %d files of %d MiB\n", largeFiles, largeMiB);
    std::fflush(stdout);
    QDir().mkpath(base + "/large");
    for (int i = 0; i < largeFiles; ++i)
        writeRandomFile(QStringLiteral("%1/large/big%2.bin").arg(base).arg(i), qint64(largeMiB) << 20);
    const Measure oursLarge = inChild([&] { return runJob(base + "/large", base + "/large-ordel", false); });
    const Measure cpLarge = program({"cp", "-a", base + "/large", base + "/large-cp"});
    report("large files", oursLarge, "cp -a", cpLarge);
    return oursInitial.ok && oursCompare.ok && oursLarge.ok ? 0 : 1;
}

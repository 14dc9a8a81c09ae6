// Builds the comparison of two generated listings of a million entries each and sets its
// time against a plain sort of the same listings; reports the peak memory per compared path
// what the scan filter's tests cost per listed entry, and the time to save and load the
// two-way memory of the tree.
#include "compare/BaselineStore.h"
#include "compare/CompareEngine.h"
#include "compare/FilterEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

using namespace ordel;

namespace {

constexpr int kProjects = 100, kModules = 100, kFiles = 100; // 1,000,000 files per side

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

qint64 peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

/// A tree of projects, modules and files as a scan lists it (folders included), in scan order
/// or shuffled.
/// The target differs: some files changed, some only on one side.
FileListing generatedListing(bool isTarget, std::mt19937* shuffled) {
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    FileListing listing;
    listing.reserve(size_t(kProjects) * kModules * (kFiles + 1) + kProjects);
    for (int p = 0; p < kProjects; ++p) {
        const QString project = QStringLiteral("project-%1").arg(p, 3, 10, QLatin1Char('0'));
        listing.push_back({.relativePath = project, .modificationDate = base, .isDirectory = true});
        for (int m = 0; m < kModules; ++m) {
            const QString module = project + QStringLiteral("/module-%1").arg(m, 3, 10, QLatin1Char('0'));
            listing.push_back({.relativePath = module, .modificationDate = base, .isDirectory = true});
            for (int f = 0; f < kFiles; ++f) {
                const int serial = (p * kModules + m) * kFiles + f;
                // 2 % of the files exist on one side only, under a name of that side.
                const bool oneSided = serial % 50 == 7;
                const QString name = oneSided ? QStringLiteral("%1-only-%2.dat").arg(isTarget ? "target" : "source").arg(serial)
                                              : QStringLiteral("file-%1.dat").arg(serial, 7, 10, QLatin1Char('0'));
                // 5 % changed on the target.
                const bool changed = isTarget && serial % 20 == 3;
                listing.push_back({.relativePath = module + u'/' + name,
                                   .size = 1000 + serial % 997 + (changed ? 1 : 0),
                                   .modificationDate = base.addMSecs(qint64(serial) * 1000 + (changed ? 60'000 : 0)),
                                   .permissions = quint16(0644)});
            }
        }
    }
    if (shuffled)
        std::shuffle(listing.begin(), listing.end(), *shuffled);
    return listing;
}

} // namespace

int main() {
    std::mt19937 random(42);
    const qint64 before = residentBytes();
    const FileListing source = generatedListing(false, &random);
    const FileListing target = generatedListing(true, &random);
    const qint64 listingsBytes = residentBytes() - before;

    FolderPair pair;
    pair.id = QUuid::createUuid();
    QElapsedTimer timer;
    timer.start();
    ComparisonTree tree = CompareEngine::buildComparison(source, target, ComparisonMethod::timeAndSize,
                                                         SyncMode::mirror, pair);
    const qint64 compareMs = timer.elapsed();
    const qint64 peak = peakResidentBytes() - before;
    const size_t paths = tree.entries.size();
    const ComparisonSummary summary = tree.summary();

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    const BaselineRecords records = BaselineStore::makeBaselineRecords({}, tree, {});
    tree = {};
    timer.restart();
    BaselineStore::saveBaseline(records, pair);
    const qint64 saveMs = timer.elapsed();
    timer.restart();
    // A loaded memory is kept for the sync; freeing it is no part of the load.
    const std::optional<BaselineRecords> loadedRecords = BaselineStore::loadBaseline(pair);
    const qint64 loadMs = timer.elapsed();
    const qsizetype loaded = loadedRecords ? loadedRecords->size() : 0;

    FileListing sortedSource = source, sortedTarget = target;
    timer.restart();
    auto byPath = [](const FileEntry& a, const FileEntry& b) { return a.relativePath < b.relativePath; };
    std::sort(sortedSource.begin(), sortedSource.end(), byPath);
    std::sort(sortedTarget.begin(), sortedTarget.end(), byPath);
    const qint64 sortMs = timer.elapsed();

    // A scan meets its entries folder by folder while they are fresh in the cache; the
    // shuffled listing adds a cache miss per entry.
    const FilterEngine::ScanFilter filter({"*.tmp", ".DS_Store", "node_modules/", "/build/", "**/cache/*.bin"}, {});
    auto filterNsPerEntry = [&filter](const FileListing& listing) {
        FilterEngine::DirectoryDecisionCache decisions;
        qsizetype kept = 0;
        QElapsedTimer clock;
        clock.start();
        for (const FileEntry& entry : listing)
            kept += entry.isDirectory ? filter.directoryDecision(entry.relativePath, decisions) != FilterEngine::DirectoryDecision::pruned
                                      : filter.keepsEntry(entry.relativePath, false, decisions);
        return kept == qsizetype(listing.size()) ? double(clock.nsecsElapsed()) / double(listing.size()) : -1.0;
    };
    const double shuffledFilterNs = filterNsPerEntry(source);
    const double scanOrderFilterNs = filterNsPerEntry(generatedListing(false, nullptr));

    std::printf("listings: %zu source, %zu target entries; %zu compared paths "
                "(%lld identical, %lld to copy, %lld to delete)\n",
                source.size(), target.size(), paths, summary.identical, summary.toCopy, summary.toDelete);
    std::printf("comparison: %lld ms; plain sort of both listings: %lld ms; ratio %.2f (goal <= 1.5)\n",
                compareMs, sortMs, sortMs > 0 ? double(compareMs) / double(sortMs) : 0.0);
    std::printf("peak memory: %.0f bytes per compared path, listings and tree (goal < 600); "
                "listings alone %.0f; sizeof FileEntry %zu, ComparisonEntry %zu\n",
                double(peak) / double(paths), double(listingsBytes) / double(paths), sizeof(FileEntry),
                sizeof(ComparisonEntry));
    std::printf("scan filter (5 excludes): %.0f ns per entry in scan order (goal <= 150), %.0f shuffled\n",
                scanOrderFilterNs, shuffledFilterNs);
    std::printf("two-way memory of %lld paths: saved in %lld ms (goal <= 600), loaded in %lld ms (goal <= 1000; "
                "%lld read back)\n",
                qint64(records.size()), saveMs, loadMs, qint64(loaded));
    return 0;
}

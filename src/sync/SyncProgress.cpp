/*
 * Reduces a sync's files, folders and bytes to one weighted amount of work, plans the counts from
 * a comparison tree, and corrects the job's totals once a pair's outcome is known.
 */
#include "sync/SyncProgress.h"

#include "compare/FileEntry.h"

#include <algorithm>

namespace ordel {

namespace {

constexpr double kFileWeight = 1'000'000;
constexpr double kFolderWeight = 500'000;

// The weights per item let empty files and folders count too: three files with 30 bytes in all
// make 3,000,030. A negative byte count adds nothing.
double work(int64_t files, int64_t folders, int64_t bytes) {
    return double(files) * kFileWeight + double(folders) * kFolderWeight + double(std::max<int64_t>(bytes, 0));
}


} // namespace

double SyncProgress::completedWork() const {
    return work(completedFiles, completedFolders, completedBytes);
}

double SyncProgress::totalWork() const {
    return work(totalFiles, totalFolders, totalBytes);
}

double SyncProgress::fraction() const {
    const double total = totalWork();
    // The cap matters when the completed counters run past the totals.
    return total > 0 ? std::min(completedWork() / total, 1.0) : 0.0;
}

SyncProgress SyncProgress::planned(const ComparisonTree& tree) {
    SyncProgress plan;
    for (const ComparisonEntry& entry : tree.entries) {
        if (!entry.isChangeable())
            continue;
        const bool copies = entry.action == FileAction::copyToTarget || entry.action == FileAction::copyToSource;
        // Deleting a folder adds no work; a file counts under every changeable action, and only
        // its deletion leaves the bytes out.
        if (entry.isDirectory()) {
            plan.totalFolders += copies ? 1 : 0;
            continue;
        }
        plan.totalFiles += 1;
        if (entry.action == FileAction::deleteFromTarget || entry.action == FileAction::deleteFromSource)
            continue;
        // The source's size counts whenever the source has the file, also for copies to the source.
        plan.totalBytes += entry.size();
    }
    return plan;
}

void SyncProgress::merge(const SyncProgress& plan, const SyncProgress& engineFinal) {
    // The final value is job-wide, so the counter from before the pair must be subtracted before
    // it is overwritten. With total 10, completed 2, planned 5 and a final 6, 4 were done: the
    // total drops to 9 and completed becomes 6.
    const auto settle = [](int64_t& total, int64_t& completed, int64_t planned, int64_t finalCompleted) {
        const int64_t done = finalCompleted - completed;
        total -= planned - done;
        completed = finalCompleted;
    };
    settle(totalFiles, completedFiles, plan.totalFiles, engineFinal.completedFiles);
    settle(totalFolders, completedFolders, plan.totalFolders, engineFinal.completedFolders);
    settle(totalBytes, completedBytes, plan.totalBytes, engineFinal.completedBytes);
}

} // namespace ordel

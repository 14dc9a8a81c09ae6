// The progress record, its plan and merge, and the remaining-time estimate.

#include "compare/FileEntry.h"
#include "sync/RateEstimator.h"
#include "sync/SyncProgress.h"

#include <QTest>

using namespace ordel;
using namespace std::chrono_literals;

namespace {

// A negative sourceSize leaves out the source side and an absent targetSize the target side. Zero
// is a real size: (-1, 0) gives an entry that exists only in the target, with size 0.
ComparisonEntry entry(FileAction action, bool isDirectory, qint64 sourceSize, std::optional<qint64> targetSize = {}) {
    ComparisonEntry result;
    if (sourceSize >= 0) {
        result.sourceEntry = FileEntry{};
        result.sourceEntry->relativePath = QStringLiteral("p");
        result.sourceEntry->size = sourceSize;
        result.sourceEntry->isDirectory = isDirectory;
    }
    if (targetSize) {
        result.targetEntry = FileEntry{};
        result.targetEntry->relativePath = QStringLiteral("p");
        result.targetEntry->size = *targetSize;
        result.targetEntry->isDirectory = isDirectory;
    }
    // The action is given by the caller, not worked out from the two sides, so a test can pair any
    // action with any sizes.
    result.decide(action);
    return result;
}

} // namespace

class TestSyncProgress : public QObject {
    Q_OBJECT

private slots:
    void fraction_data() {
        QTest::addColumn<qint64>("files");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<double>("expected");
        // Minus one tells the test to leave the record as constructed. With nothing planned the
        // fraction has to be 0, not a division by zero.
        QTest::newRow("zero progress") << qint64(-1) << qint64(0) << 0.0;
        // A file weighs as much as 1,000,000 bytes: 3 files and 500 bytes make 3,000,500 of the
        // planned 4 × 1,000,000 + 1000 = 4,001,000.
        QTest::newRow("3 of 4 files, 500 of 1000 bytes") << qint64(3) << qint64(500) << 3'000'500.0 / 4'001'000.0;
        // 9,000,000 of 4,001,000 would be more than 2, so the result is capped at 1.
        QTest::newRow("more done than planned") << qint64(9) << qint64(0) << 1.0;
        QTest::newRow("negative bytes count as none") << qint64(3) << qint64(-800) << 3'000'000.0 / 4'001'000.0;
    }
    void fraction() {
        QFETCH(qint64, files);
        QFETCH(qint64, bytes);
        QFETCH(double, expected);
        SyncProgress progress;
        if (files >= 0) {
            progress.totalFiles = 4;
            progress.totalBytes = 1000;
            progress.completedFiles = files;
            progress.completedBytes = bytes;
        }
        QCOMPARE(progress.fraction(), expected);
    }

    void plannedCountsWhatASyncDoes() {
        ComparisonTree tree;
        tree.entries = {entry(FileAction::deleteFromTarget, true, -1, 0), entry(FileAction::deleteFromTarget, false, -1, 7),
                        entry(FileAction::copyToTarget, false, 10), entry(FileAction::identical, false, 50, 50),
                        entry(FileAction::copyToSource, false, 30, 90), entry(FileAction::copyToTarget, true, 0)};
        ComparisonEntry excluded = entry(FileAction::copyToTarget, false, 100);
        // The entry still has its copy action and 100 bytes, so this flag alone has to keep it out
        // of the plan.
        excluded.isTemporarilyExcluded = true;
        tree.entries.push_back(excluded);
        const SyncProgress plan = SyncProgress::planned(tree);
        // The three files are the deletion and the two copies. The identical file and the excluded
        // one do not count.
        QCOMPARE(plan.totalFiles, 3);
        // Only one of the two folder entries counts as a planned folder.
        QCOMPARE(plan.totalFolders, 1);
        // 10 + 30 = 40: neither the 7 bytes of the deleted file nor the 90 of the target being
        // replaced are added.
        QCOMPARE(plan.totalBytes, 40); // the source's size also for a copy to the source
    }

    // The job's total of 20 already includes the 10 files of this plan. The engine went from 5 to
    // 13, so it finished 8 of them; the 2 left undone come off the total, giving 20 - 2 = 18.
    void mergeSettlesTheUndonePart() {
        SyncProgress job;
        job.totalFiles = 20;
        job.completedFiles = 5;
        SyncProgress plan;
        plan.totalFiles = 10;
        // The engine's final record continues from the job's counts, so its numbers are running
        // sums and not those of this plan alone.
        SyncProgress engineFinal = job;
        engineFinal.completedFiles = 13;
        engineFinal.completedBytes = 40; // more bytes than planned raise the total
        job.merge(plan, engineFinal);
        QCOMPARE(job.totalFiles, 18);
        QCOMPARE(job.completedFiles, 13);
        // No bytes were planned but 40 were done, so the total rises to 40 and the completed bytes
        // never exceed it.
        QCOMPARE(job.totalBytes, 40);
        QCOMPARE(job.completedBytes, 40);
    }

    void estimateNeedsFiveSecondsOfSamples() {
        RateEstimator rate;
        const auto t0 = SyncClock::now();
        // The first call can only store a starting sample; a rate needs a second one. The
        // arguments are the time, the work done and the total work.
        QVERIFY(!rate.estimateRemaining(t0, 100, 1000));
        QVERIFY(!rate.estimateRemaining(t0 + 4s, 500, 1000));
        // Five seconds after the first sample the work grew from 100 to 600, which is 100 a
        // second. The remaining 1100 - 600 = 500 then take 5 seconds.
        const auto estimate = rate.estimateRemaining(t0 + 5s, 600, 1100);
        QVERIFY(estimate);
        QCOMPARE(*estimate, 5.0); // 100 work units a second, 500 left
    }

    void samplesAtMostOneASecond() {
        RateEstimator rate;
        const auto t0 = SyncClock::now();
        rate.estimateRemaining(t0, 100, 1000);
        // The work has grown, but only half a second has passed since the last sample, so none is
        // added.
        rate.estimateRemaining(t0 + 500ms, 200, 1000);
        QCOMPARE(rate.samples().size(), std::size_t(1));
        // The work is the same 200 as in the call before, yet it counts as growth: it is compared
        // with the last stored sample, which holds 100.
        rate.estimateRemaining(t0 + 2s, 200, 1000);
        QCOMPARE(rate.samples().size(), std::size_t(2));
        rate.estimateRemaining(t0 + 3s, 200, 1000); // no growth: no sample
        QCOMPARE(rate.samples().size(), std::size_t(2));
    }

    void stallLongerThanTheWindowStartsOver() {
        RateEstimator rate;
        const auto t0 = SyncClock::now();
        // Leaves seven samples, from 100 at 0 s to 700 at 6 s, a steady 100 a second.
        for (int second = 0; second <= 6; ++second)
            rate.estimateRemaining(t0 + std::chrono::seconds(second), 100.0 * (second + 1), 10'000);
        // While nothing grows the old rate stays.
        QVERIFY(rate.estimateRemaining(t0 + 30s, 700, 10'000));
        // The call at 30 s brought no growth over 700, so it answered from the old samples and
        // added none.
        QCOMPARE(rate.samples().size(), std::size_t(7));
        // Growth after more than 60 s of stall drops every older sample.
        QVERIFY(!rate.estimateRemaining(t0 + 90s, 800, 10'000));
        QCOMPARE(rate.samples().size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestSyncProgress)
#include "TestSyncProgress.moc"

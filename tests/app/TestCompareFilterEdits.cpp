// Filter edits made from the compare window: added patterns, the filters panel's apply and
// re-filtering the shown trees.
#include "TestMain.h"
#include "TestCompareFixtures.h"

#include "ModelFixtures.h"
#include "app/CompareFilterEdits.h"

#include <QTest>

using namespace ordel;
using namespace ordel::test;

namespace {

// Covers the ways filters change from the compare window: a single pattern added to a pair, a
// working copy written back to a job that may have changed since, and trees flagged again under
// new filters. This helper supplies the jobs, with pairs /s0 to /t0, /s1 to /t1 and so on, none of
// which is given filters of its own. The edit functions hand back a new job or new trees, so the
// tests compare the result with the input they started from.
SyncJob jobWithPairs(int count) {
    SyncJob job;
    job.id = QUuid::createUuid();
    for (int i = 0; i < count; ++i)
        job.pairs << pairOf(localEndpoint(QStringLiteral("/s%1").arg(i)), localEndpoint(QStringLiteral("/t%1").arg(i)));
    return job;
}

} // namespace

class TestCompareFilterEdits : public QObject {
    Q_OBJECT
private slots:
    void addedPattern() {
        const SyncJob job = jobWithPairs(2);
        const QUuid second = job.pairs[1].id;
        // The last argument picks the list: true adds to the excludes, false to the includes. Each
        // call works on the previous result, so the edits add up while job keeps its original
        // state.
        SyncJob updated = *jobAddingPattern(job, second, QStringLiteral("*.tmp"), true);
        updated = *jobAddingPattern(updated, second, QStringLiteral("*.tmp"), true);
        updated = *jobAddingPattern(updated, second, QStringLiteral("/docs/**"), false);
        // Adding a pattern that is already there appends it again; duplicates are not merged.
        QCOMPARE(updated.pairs[1].pairFilters->excludes, (QStringList{"*.tmp", "*.tmp"}));
        QCOMPARE(updated.pairs[1].pairFilters->includes, QStringList{"/docs/**"});
        QVERIFY(!updated.pairs[0].pairFilters);
        // An id that matches no pair gives an empty result instead of an unchanged job.
        QVERIFY(!jobAddingPattern(job, QUuid::createUuid(), QStringLiteral("x"), true));
    }

    void applyWritesOnlyChangedLists() {
        SyncJob stored = jobWithPairs(1);
        const QUuid pair = stored.pairs[0].id;
        // The working copy must be loaded before stored is changed below. That gap is what lets
        // appliedTo tell lists edited in the panel from lists that merely differ from the stored
        // job by now.
        FilterWorkingCopy copy = FilterWorkingCopy::loadedFrom(stored, pair);
        copy.global.excludes = {"*.o"};
        // Saved meanwhile from the editor: the job's includes and the pair's excludes.
        stored.globalFilters.includes = {"src/"};
        stored.pairs[0].pairFilters = FilterSet{{}, {"build/"}, {}};
        // Only the global excludes were edited in the copy, so only they are written. The other
        // lists keep the newer stored values instead of falling back to what was loaded.
        const SyncJob applied = copy.appliedTo(stored);
        QCOMPARE(applied.globalFilters.excludes, QStringList{"*.o"});
        QCOMPARE(applied.globalFilters.includes, QStringList{"src/"});
        QCOMPARE(applied.pairs[0].pairFilters->excludes, QStringList{"build/"});
    }

    // Says when a pair's filter set is dropped altogether. A list holding one empty string is not
    // an empty list, so it keeps the set.
    void clearingPairFilters_data() {
        QTest::addColumn<QStringList>("excludes");
        QTest::addColumn<QStringList>("newestOnly");
        QTest::addColumn<bool>("kept");
        QTest::newRow("all erased") << QStringList{} << QStringList{} << false;
        QTest::newRow("one empty line stays") << QStringList{""} << QStringList{} << true;
        QTest::newRow("newest-only patterns keep the set") << QStringList{} << QStringList{"*.log"} << true;
    }
    void clearingPairFilters() {
        QFETCH(QStringList, excludes);
        QFETCH(QStringList, newestOnly);
        QFETCH(bool, kept);
        SyncJob stored = jobWithPairs(1);
        // The members are includes, excludes and newest-only patterns, in that order. The test
        // clears the first and replaces the second, but leaves the third as loaded, so that one
        // alone can keep the set alive.
        stored.pairs[0].pairFilters = FilterSet{{"a/"}, {"b/"}, newestOnly};
        FilterWorkingCopy copy = FilterWorkingCopy::loadedFrom(stored, stored.pairs[0].id);
        copy.pair.includes.clear();
        copy.pair.excludes = excludes;
        QCOMPARE(copy.appliedTo(stored).pairs[0].pairFilters.has_value(), kept);
    }

    void refiltering() {
        SyncJob job = jobWithPairs(2);
        // The disabled pair gets the same files as the enabled one, which shows that the job's
        // exclude pattern flags nothing in a disabled pair.
        job.pairs[1].enabled = false;
        job.globalFilters.excludes = {"*.bak"};
        ComparisonTrees trees;
        for (const FolderPair& pair : job.pairs)
            trees.insert(pair.id, treeOf(pair.id, {file("a.bak"), file("b.txt")}));
        const ComparisonTrees result = refilteredTrees(trees, job);
        // treeOf sorts by path, so index 0 is a.bak and index 1 is b.txt. Excluded entries stay in
        // the tree and are only flagged.
        QVERIFY(result[job.pairs[0].id].entries[0].isTemporarilyExcluded);
        QVERIFY(!result[job.pairs[0].id].entries[1].isTemporarilyExcluded);
        QVERIFY(!result[job.pairs[1].id].entries[0].isTemporarilyExcluded);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestCompareFilterEdits)
#include "TestCompareFilterEdits.moc"

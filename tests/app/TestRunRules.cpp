// The pure rules around runs: the sync plan, the trees after a sync, when a filter edit needs a
// new comparison, which job edits invalidate a comparison, the run log's cut and the default job.

#include "TestMain.h"
#include "app/AfterSyncTrees.h"
#include "app/DefaultJob.h"
#include "app/FilterChanges.h"
#include "app/RunLog.h"
#include "app/RunSettings.h"
#include "app/SyncPlan.h"
#include "model/Texts.h"

#include "ModelFixtures.h"

#include <QTest>

// Lets a FilterSet travel through QTest columns and QFETCH, which store values as QVariant. The
// macro specialises a template of the global namespace, so it has to stand outside any other.
Q_DECLARE_METATYPE(ordel::FilterSet)

using namespace ordel;
using namespace ordel::test;

namespace {

// The date is fixed, so two items of the same path differ only in what the caller passes or sets
// afterwards.
FileEntry item(const QString& path, qint64 size = 10, bool directory = false) {
    FileEntry entry;
    entry.relativePath = path;
    entry.size = size;
    entry.isDirectory = directory;
    entry.modificationDate = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return entry;
}

// The source side has 10 bytes and the target side 20, so a byte total reveals which side it was
// taken from. A side switched off stays empty, as for a file that exists on one side only.
ComparisonEntry entryOf(const QString& path, FileAction action, bool onSource = true, bool onTarget = true) {
    ComparisonEntry entry;
    if (onSource)
        entry.sourceEntry = item(path);
    if (onTarget)
        entry.targetEntry = item(path, 20);
    entry.decide(action);
    return entry;
}

ComparisonTree treeOf(const QUuid& pairId, std::vector<ComparisonEntry> entries) {
    ComparisonTree tree;
    tree.pairId = pairId;
    tree.entries = ComparisonEntries(std::move(entries));
    return tree;
}

// Starts from the default job and swaps its pair for count local ones, /s0 with /t0, /s1 with /t1
// and so on. A count of 0 gives a job without pairs, which the filter tests need.
SyncJob jobWithPairs(int count) {
    SyncJob job = makeDefaultJob();
    job.pairs.clear();
    for (int i = 0; i < count; ++i)
        job.pairs << pairOf(localEndpoint(QStringLiteral("/s%1").arg(i)), localEndpoint(QStringLiteral("/t%1").arg(i)));
    return job;
}

} // namespace

class TestRunRules : public QObject {
    Q_OBJECT

private slots:
    // A pair gets a row only if it is enabled, has a tree, and the job's mode leaves something to
    // do in that tree; rows keep the order of the job's pairs. Of the five pairs here, 0 and 2
    // qualify.
    void planRowsAndTotals() {
        SyncJob job = jobWithPairs(5);
        job.syncMode = SyncMode::mirror;
        job.pairs[3].enabled = false;
        QHash<QUuid, ComparisonTree> trees;
        // 0: copies and a deletion; 1: only a copy towards the source (skipped in mirror mode);
        // 2: only a deletion; 3: disabled; 4: no tree.
        trees.insert(job.pairs[0].id, treeOf(job.pairs[0].id, {entryOf("a", FileAction::copyToTarget, true, false),
                                                               entryOf("b", FileAction::deleteFromTarget, false, true),
                                                               entryOf("c", FileAction::identical)}));
        trees.insert(job.pairs[1].id, treeOf(job.pairs[1].id, {entryOf("d", FileAction::copyToSource, false, true)}));
        trees.insert(job.pairs[2].id, treeOf(job.pairs[2].id, {entryOf("e", FileAction::deleteFromTarget, false, true)}));
        trees.insert(job.pairs[3].id, treeOf(job.pairs[3].id, {entryOf("f", FileAction::copyToTarget, true, false)}));

        const SyncPlan plan = SyncPlan::make(job, trees);
        QCOMPARE(plan.rows.size(), 2);
        QCOMPARE(plan.rows[0].pair.id, job.pairs[0].id);
        QCOMPARE(plan.rows[1].pair.id, job.pairs[2].id);
        QCOMPARE(plan.totals(), plan.rows[0].summary.adding(plan.rows[1].summary));
        // One deletion comes from pair 0 and one from pair 2.
        QCOMPARE(plan.totals().deleteOnTarget, 2);
        // Only "a" is copied, with the 10 bytes of its source side. Deletions move no data, so the
        // 20-byte targets of "b" and "e" are not counted.
        QCOMPARE(plan.totals().bytesToTransfer, 10);
        QVERIFY(plan.deletesAnything());
        QCOMPARE(trees.value(job.pairs[1].id).entries[0].action, FileAction::copyToSource); // copies were prepared

        // With no name the plan falls back on the text for a new job, and with no trees it has no
        // rows and zero totals. It still gets an id of its own, different from the earlier plan's.
        job.name.clear();
        const SyncPlan empty = SyncPlan::make(job, {});
        QVERIFY(empty.rows.isEmpty());
        QCOMPARE(empty.totals(), ComparisonSummary{});
        QCOMPARE(empty.jobName, localized("job.list.new"));
        QVERIFY(empty.id != plan.id);
    }

    // Each entry stands for one fate after a run: removed, made identical in either direction, or
    // left alone because it is excluded, in conflict or was not applied.
    void treeAfterSync() {
        const QUuid pairId = QUuid::createUuid();
        ComparisonEntry link = entryOf("link", FileAction::copyToTarget, true, true);
        link.sourceEntry->isSymlink = true;
        link.sourceEntry->symlinkTarget = QStringLiteral("elsewhere");
        // The name on disk differs in case from the relative path. Copying over an existing file
        // must keep this name, which is checked further down.
        link.targetEntry->diskPath = QStringLiteral("LINK");
        ComparisonEntry folder = entryOf("dir", FileAction::copyToSource, false, true);
        folder.targetEntry->isDirectory = true;
        folder.targetEntry->isSymlink = true;
        ComparisonEntry excluded = entryOf("excluded", FileAction::copyToTarget);
        excluded.isTemporarilyExcluded = true;
        const ComparisonTree before =
            treeOf(pairId, {entryOf("deleted", FileAction::deleteFromTarget, false, true), link, folder, excluded,
                            entryOf("conflict", FileAction::conflict), entryOf("failed", FileAction::copyToTarget),
                            entryOf("same", FileAction::identical)});
        // "excluded" and "conflict" are listed on purpose: being in the set does not make them
        // identical. "failed" is the one path left out, so its pending copy has to survive.
        const PathSet applied{"deleted", "link", "dir", "excluded", "conflict", "same"};

        const ComparisonTree after = afterSyncTree(before, applied);
        QVERIFY(after.isAfterSync);
        QStringList paths;
        for (const ComparisonEntry& entry : after.entries)
            paths << entry.relativePath();
        // Only the applied deletion drops out; the other six keep their order, and the indexes
        // below rely on that.
        QCOMPARE(paths, (QStringList{"link", "dir", "excluded", "conflict", "failed", "same"}));
        const ComparisonEntry& copiedLink = after.entries[0];
        QCOMPARE(copiedLink.action, FileAction::identical);
        // The original action is reset along with the current one.
        QCOMPARE(copiedLink.originalAction, FileAction::identical);
        // The target side takes over the source's link nature but keeps its own disk path, so the
        // entry is a mix of both sides.
        QVERIFY(copiedLink.targetEntry->isLink());
        QCOMPARE(*copiedLink.targetEntry->diskPath, QString("LINK"));
        const ComparisonEntry& copiedFolder = after.entries[1];
        QVERIFY(copiedFolder.sourceEntry->isDirectory);
        // The folder carries the link flag but no symlinkTarget, and its new source side is a
        // plain directory. The entry "link" has a symlinkTarget and stays a link.
        QVERIFY(!copiedFolder.sourceEntry->isSymlink);
        QVERIFY(!copiedFolder.sourceEntry->diskPath);
        QCOMPARE(after.entries[2].action, FileAction::copyToTarget); // excluded stays
        QCOMPARE(after.entries[3].action, FileAction::conflict);
        QCOMPARE(after.entries[4].action, FileAction::copyToTarget); // not applied

        // With nothing applied the tree is still marked as after a sync, and all seven entries
        // remain, including the one waiting for deletion.
        const ComparisonTree untouched = afterSyncTree(before, {});
        QVERIFY(untouched.isAfterSync);
        QCOMPARE(untouched.entries.size(), before.entries.size());
    }

    // The braces of a FilterSet are includes, excludes and newest-only patterns, in this order.
    // The last column is true when the finished comparison can no longer serve. An added exclude
    // only takes entries away from it, but a removed exclude or a changed include may let in paths
    // that it does not hold.
    void filterEdits_data() {
        QTest::addColumn<FilterSet>("before");
        QTest::addColumn<FilterSet>("after");
        QTest::addColumn<bool>("withPair");
        QTest::addColumn<bool>("changed");
        const FilterSet base{{"*.txt"}, {"*.tmp", "cache/"}, {}};
        QTest::newRow("exclude added") << base << FilterSet{{"*.txt"}, {"*.tmp", "cache/", "*.log"}, {}} << true << false;
        QTest::newRow("excludes reordered") << base << FilterSet{{"*.txt"}, {"cache/", "*.tmp"}, {}} << true << false;
        QTest::newRow("exclude removed") << base << FilterSet{{"*.txt"}, {"*.tmp"}, {}} << true << true;
        QTest::newRow("include added") << base << FilterSet{{"*.txt", "*.md"}, {"*.tmp", "cache/"}, {}} << true << true;
        // The order of includes counts as a change, unlike the order of excludes above.
        QTest::newRow("includes reordered") << FilterSet{{"a", "b"}, {}, {}} << FilterSet{{"b", "a"}, {}, {}} << true << true;
        QTest::newRow("newest-only with a pair") << base << FilterSet{{"*.txt"}, {"*.tmp", "cache/"}, {"*.bak"}} << true << true;
        // The same edit as in the row before, but a job without pairs has nothing that newest-only
        // patterns could affect.
        QTest::newRow("newest-only without pairs") << base << FilterSet{{"*.txt"}, {"*.tmp", "cache/"}, {"*.bak"}} << false << false;
        // An empty pattern, as a cleared text box leaves it, counts as no pattern, whether or not
        // the job has a pair. So {"a", ""} equals {"a"}, and {""} equals an empty list.
        for (const bool withPair : {false, true}) {
            const char* pairs = withPair ? "with a pair" : "without pairs";
            QTest::addRow("cleared exclude box filled, %s", pairs)
                << FilterSet{{}, {""}, {}} << FilterSet{{}, {"*.x"}, {}} << withPair << false;
            QTest::addRow("empty exclude added, %s", pairs)
                << FilterSet{{}, {"a"}, {}} << FilterSet{{}, {"a", ""}, {}} << withPair << false;
            QTest::addRow("empty include added, %s", pairs)
                << FilterSet{{"a"}, {}, {}} << FilterSet{{"a", ""}, {}, {}} << withPair << false;
            QTest::addRow("cleared include box emptied, %s", pairs)
                << FilterSet{{""}, {}, {}} << FilterSet{} << withPair << false;
            // The empty pattern must not hide a real edit: without it the lists are {"a"} and {},
            // so an exclude was removed.
            QTest::addRow("exclude removed beside an empty one, %s", pairs)
                << FilterSet{{}, {"", "a"}, {}} << FilterSet{{}, {""}, {}} << withPair << true;
        }
    }

    void filterEdits() {
        QFETCH(FilterSet, before);
        QFETCH(FilterSet, after);
        QFETCH(bool, withPair);
        QFETCH(bool, changed);
        SyncJob old = jobWithPairs(withPair ? 1 : 0);
        old.globalFilters = before;
        // A copy keeps the pair ids, which are random; a job built anew would have different pairs
        // as well as different filters.
        SyncJob now = old;
        now.globalFilters = after;
        QCOMPARE(jobFiltersChanged(old, now), changed);
    }

    void firstPairIncludeReplacesTheJobs() {
        SyncJob old = jobWithPairs(2);
        old.globalFilters.includes = {"*.txt"};
        SyncJob now = old;
        // An include of the pair's own replaces the job's for that pair: pair 1 goes from *.txt to
        // *.jpg, while pair 0 still uses *.txt. One changed pair is enough for the job to count as
        // changed.
        now.pairs[1].pairFilters = FilterSet{{"*.jpg"}, {}, {}};
        QVERIFY(pairFiltersChanged(now.pairs[1].id, old, now));
        QVERIFY(!pairFiltersChanged(now.pairs[0].id, old, now));
        QVERIFY(jobFiltersChanged(old, now));
        // With the pair's include list empty again, the job's *.txt is back in force. The new
        // exclude only narrows the pair, so no new comparison is needed.
        now.pairs[1].pairFilters = FilterSet{{}, {"*.raw"}, {}}; // an exclude of the pair's own
        QVERIFY(!jobFiltersChanged(old, now));
    }

    // Three grades are told apart: edits that leave the comparison valid, added excludes that
    // merely narrow it, and everything in the list below, which makes it stale.
    void comparisonValidity() {
        SyncJob compared = jobWithPairs(1);
        compared.globalFilters.excludes = {"*.tmp"};
        SyncJob stored = compared;
        stored.name = "Renamed";
        stored.notes = "notes";
        stored.group = "Group";
        stored.lastRun = QDateTime::currentDateTimeUtc();
        // Where a mounted path came from is extra information about an endpoint; the path itself
        // is unchanged, so the comparison holds.
        stored.pairs[0].source.mountOrigin = MountOrigin{"server", "share", "/s0"};
        // The namespace has to be spelled out here, because this slot has the same name and would
        // hide the function.
        QCOMPARE(ordel::comparisonValidity(compared, stored), ComparisonValidity::valid);

        SyncJob narrowed = stored;
        narrowed.globalFilters.excludes << "*.log";
        narrowed.pairs[0].pairFilters = FilterSet{{}, {"cache/"}, {}};
        QCOMPARE(ordel::comparisonValidity(compared, narrowed), ComparisonValidity::narrowedByExcludes);
        // The new patterns are reported per pair, those of the job before the pair's own; *.tmp is
        // missing because the comparison already knew it.
        QCOMPARE(addedExcludes(compared, narrowed).value(narrowed.pairs[0].id), (QStringList{"*.log", "cache/"}));

        // Each edit is applied alone to a fresh copy of stored, so every one of them must be
        // enough to make the comparison stale. The added pair gets a new id, as it would otherwise
        // repeat the id of the pair it was copied from.
        for (const auto& change : std::vector<std::function<void(SyncJob&)>>{
                 [](SyncJob& job) { job.syncMode = SyncMode::twoWay; },
                 [](SyncJob& job) { job.comparison = ComparisonMethod::contentHash; },
                 [](SyncJob& job) { job.globalFilters.excludes.clear(); },
                 [](SyncJob& job) { job.globalFilters.includes << "*.txt"; },
                 [](SyncJob& job) { job.globalFilters.newestOnly << "*.bak"; },
                 [](SyncJob& job) { job.options.deletePolicy = DeletePolicy::permanent; },
                 [](SyncJob& job) { job.pairs[0].target.path = "/elsewhere"; },
                 [](SyncJob& job) { job.pairs[0].enabled = false; },
                 [](SyncJob& job) { job.pairs << job.pairs[0]; job.pairs[1].id = QUuid::createUuid(); },
             }) {
            SyncJob edited = stored;
            change(edited);
            QCOMPARE(ordel::comparisonValidity(compared, edited), ComparisonValidity::stale);
        }
    }

    // The log may grow to 6000 lines and is then cut to the newest 5000. The gap between the two
    // keeps a full log from being cut again at every appended line.
    void runLogCut_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("appended");
        QTest::addColumn<int>("after");
        QTest::newRow("exactly 6000 stays") << 5999 << 1 << 6000;
        QTest::newRow("6001 keeps the newest 5000") << 5999 << 2 << 5000;
        QTest::newRow("one large batch") << 0 << 7000 << 5000;
    }

    void runLogCut() {
        QFETCH(int, before);
        QFETCH(int, appended);
        QFETCH(int, after);
        QList<LogLine> log;
        for (int i = 0; i < before; ++i)
            log.append(LogLine{QString::number(i), LogLine::Kind::info});
        std::vector<LogLine> batch;
        // The numbering continues from the old lines, so the text of the last line shows that the
        // cut took the oldest ones: 5999 + 2 lines must end in "6000".
        for (int i = before; i < before + appended; ++i)
            batch.push_back(LogLine{QString::number(i), LogLine::Kind::copied});
        appendRunLog(log, batch);
        QCOMPARE(log.size(), after);
        QCOMPARE(log.last().text, QString::number(before + appended - 1));
    }

    void defaultJob() {
        const SyncJob first = makeDefaultJob();
        SyncJob second = makeDefaultJob();
        QVERIFY(first.id != second.id);
        QVERIFY(first.pairs[0].id != second.pairs[0].id);
        QVERIFY(first.pairs[0].source.id != first.pairs[0].target.id);
        // The ids are random, so they are made equal first; the comparison of the whole jobs then
        // covers every other field that equality looks at.
        second.id = first.id;
        second.pairs[0].id = first.pairs[0].id;
        second.pairs[0].source.id = first.pairs[0].source.id;
        second.pairs[0].target.id = first.pairs[0].target.id;
        QCOMPARE(second, first); // nothing else differs
        // The order is part of the check, since string lists are compared element by element.
        QCOMPARE(first.globalFilters.excludes,
                 (QStringList{".DS_Store", "._*", ".Trashes/", ".Spotlight-V100/", ".fseventsd/", ".TemporaryItems/", "Thumbs.db"}));
        QCOMPARE(first.options.deletePolicy, DeletePolicy::trash);
        QCOMPARE(first.options.symlinkMode, SymlinkMode::follow);
        QCOMPARE(first.pairs[0].source.type, EndpointType::local);
        QVERIFY(first.pairs[0].source.path.isEmpty());
        QCOMPARE(first.displayName(), localized("job.list.new"));
    }
};

ORDEL_GUILESS_TEST_MAIN(TestRunRules)
#include "TestRunRules.moc"

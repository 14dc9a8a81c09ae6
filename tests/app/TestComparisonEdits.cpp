// Edits of the comparison trees from the compare window, on trees of a real comparison.

#include "TestMain.h"
#include "AppStateFixture.h"
#include "app/CompareFilterEdits.h"
#include "compare/FilterEngine.h"

#include <QDirIterator>
#include <QSignalSpy>

using namespace ordel;
using namespace ordel::test;

class TestComparisonEdits : public QObject {
    Q_OBJECT

    TestHome home_;
    // Declared after home_, so it is destroyed before the home it was built from.
    std::unique_ptr<AppStateFixture> fixture_;
    SyncJob job_;

    AppState& state() { return *fixture_->state; }
    // Looks the tree up anew on each call, so a test sees the state after its latest edit. Both
    // ids must be present, which holds once init() has finished its comparison.
    const ComparisonTree& tree(int pair) {
        return *state().comparisonTrees().constFind(job_.id)->constFind(job_.pairs[pair].id);
    }

    const ComparisonEntry& entry(int pair, const QString& path) {
        for (const ComparisonEntry& entry : tree(pair).entries)
            if (entry.relativePath() == path)
                return entry;
        // qFail() records the failure but doesn't leave the test, so a reference that stays valid
        // must still be returned.
        static const ComparisonEntry none;
        QTest::qFail(qPrintable("no entry " + path), __FILE__, __LINE__);
        return none;
    }

    /// The paths of the entries this run acts on, in path order.
    static QStringList pathsTakingPart(const ComparisonTree& tree) {
        QStringList paths;
        for (const ComparisonEntry& entry : tree.entries)
            if (!entry.isTemporarilyExcluded)
                paths << entry.relativePath();
        return paths;
    }

    /// Everything below a folder, relative to it and sorted.
    static QStringList pathsBelow(const QString& folder) {
        QStringList paths;
        // Hidden entries are included, so a leftover dot file in the target would fail the
        // comparison as well.
        QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext())
            paths << QDir(folder).relativeFilePath(walk.next());
        // QDirIterator promises no order, and the expected lists are sorted.
        paths.sort();
        return paths;
    }

private slots:
    // Each case compares afresh, so edits of one case never leak into the next.
    void init() {
        fixture_ = std::make_unique<AppStateFixture>(home_);
        // A new folder for each case keeps files of an earlier case out of the comparison.
        const QString root = home_.file("edits/" + QUuid::createUuid().toString(QUuid::Id128));
        job_ = localJob(root + "/one");
        // This job only lends its pair: job_ ends up with "one" as pairs[0] and "two" as pairs[1].
        const SyncJob second = localJob(root + "/two");
        job_.pairs << second.pairs[0];
        // Files are written to the source side only, so entries start as copyToTarget. Pair 0 gets
        // six entries, since the folders a, a/x and ab count as well.
        for (const char* path : {"/one/source/a/x/y.log", "/one/source/ab/c.txt", "/one/source/top.log", "/two/source/other.txt"})
            writeFile(root + path, "data");
        QVERIFY(fixture_->load());
        state().addJob(job_);
        state().startCompare(job_.id);
        // The comparison runs asynchronously, and tree() has nothing to look up before it is
        // ready.
        QVERIFY(QTest::qWaitFor([&] { return state().orchestratorState(job_.id).value == OrchestratorState::Case::readyToSync; }, 10000));
    }

    void excludeTemporarilyTakesTheFolderAndWhatIsBelow() {
        QSignalSpy trees(&state(), &AppState::comparisonTreesChanged);
        QVERIFY(state().excludeTemporarily(job_.id, job_.pairs[0].id, "a"));
        // Three entries change, but the edit is announced once.
        QCOMPARE(trees.count(), 1);
        for (const QString path : {"a", "a/x", "a/x/y.log"}) {
            QVERIFY(entry(0, path).isTemporarilyExcluded);
            // Excluding leaves the action as it was; only the flag keeps the entry out of the run.
            QCOMPARE(entry(0, path).action, FileAction::copyToTarget);
        }
        QVERIFY(!entry(0, "ab").isTemporarilyExcluded);
        QVERIFY(!entry(0, "ab/c.txt").isTemporarilyExcluded);
        QCOMPARE(tree(0).summary().toCopy, 3); // ab, ab/c.txt, top.log

        // An unknown job or pair is reported by false.
        QVERIFY(!state().excludeTemporarily(QUuid::createUuid(), job_.pairs[0].id, "a"));
        QVERIFY(!state().excludeTemporarily(job_.id, QUuid::createUuid(), "a"));
    }

    void excludeMatchingLeavesOutWhatThePatternMatches() {
        // y.log is excluded by hand first, so that the pattern below hits an entry that is already
        // out. It must keep its by-hand mark, while top.log, taken by the pattern alone, gets
        // none.
        QVERIFY(state().excludeTemporarily(job_.id, job_.pairs[0].id, "a/x/y.log"));
        QVERIFY(state().excludeMatching(job_.id, job_.pairs[0].id, "*.log"));
        QVERIFY(entry(0, "top.log").isTemporarilyExcluded);
        QCOMPARE(entry(0, "top.log").action, FileAction::copyToTarget); // kept for when the filter goes
        QVERIFY(!entry(0, "top.log").isExcludedByHand);
        QVERIFY(entry(0, "a/x/y.log").isExcludedByHand);
        QVERIFY(state().excludeMatching(job_.id, job_.pairs[0].id, "ab/"));
        QVERIFY(entry(0, "ab").isTemporarilyExcluded); // a folder is tested with its "/"
        QVERIFY(!entry(0, "a").isTemporarilyExcluded);
        QVERIFY(!state().excludeMatching(job_.id, QUuid::createUuid(), "*.log"));
    }

    // The table shows what the window's exclude left in; the sync and a later re-filter by the
    // stored filters must agree with it.
    void anAddedExcludeLeavesOutWhatTheSyncLeaves_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("shown");
        const QStringList everything{"a", "a/b", "a/b/y", "a/x", "c.txt"};
        // Once everything directly inside a is matched, a itself goes too, and a/b/y goes along
        // with a/b.
        QTest::newRow("/a/* takes the folder a") << "/a/*" << QStringList{"c.txt"};
        QTest::newRow("/a/**") << "/a/**" << QStringList{"c.txt"};
        QTest::newRow("a/") << "a/" << QStringList{"c.txt"};
        QTest::newRow("*.txt") << "*.txt" << QStringList{"a", "a/b", "a/b/y", "a/x"};
        // Without a trailing "/" the pattern matches files only, and a/b is a folder, so nothing
        // is left out.
        QTest::newRow("/a/b is a file pattern") << "/a/b" << everything;
    }
    void anAddedExcludeLeavesOutWhatTheSyncLeaves() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, shown);
        const QString root = home_.file("added/" + QUuid::createUuid().toString(QUuid::Id128));
        const SyncJob job = localJob(root);
        for (const char* path : {"/source/a/x", "/source/a/b/y", "/source/c.txt"})
            writeFile(root + path, "data");
        state().addJob(job);
        state().startCompare(job.id);
        QTRY_VERIFY_WITH_TIMEOUT(state().orchestratorState(job.id).value == OrchestratorState::Case::readyToSync, 10000);
        const QUuid pairId = job.pairs[0].id;
        // Taken before the exclusion, as the refilter below must start from the full comparison.
        const ComparisonTree compared = state().comparisonTrees().value(job.id).value(pairId);

        // As the window adds an exclusion: into the stored job, then onto the current tree.
        const std::optional<SyncJob> narrowed = jobAddingPattern(*state().job(job.id), pairId, pattern, true);
        QVERIFY(narrowed);
        state().updateJob(*narrowed);
        QVERIFY(state().excludeMatching(job.id, pairId, pattern));
        const ComparisonTree excluded = state().comparisonTrees().value(job.id).value(pairId);
        QCOMPARE(pathsTakingPart(excluded), shown);
        // The target starts without these files, so each entry still taking part is a copy,
        // folders included; for "*.txt" that makes 4.
        QCOMPARE(excluded.preparedForSync(job.syncMode).summary().toCopy, shown.size());
        // Second route to the same result: the stored filters applied to the untouched comparison
        // must leave the same paths as the edit of the current tree.
        const ComparisonTree refiltered =
            FilterEngine::refilterTree(compared, narrowed->pairs[0].pairFilters, narrowed->globalFilters);
        QCOMPARE(pathsTakingPart(refiltered), shown);

        // Third route: a real sync. Whatever ends up in the target was copied by this run, so its
        // content can be compared directly with the expected paths.
        QVERIFY(state().startSync(job.id));
        QTRY_VERIFY_WITH_TIMEOUT(!state().hasSyncTask(job.id), 10000);
        QVERIFY(state().syncResults().value(job.id).errors.empty());
        QCOMPARE(pathsBelow(root + "/target"), shown);
    }

    void setActionChangesEveryPairWithinTheAllowedActions() {
        // The last two rows match no entry, one by its path and one by its pair, and must be
        // passed over without disturbing the others.
        const CompareRowSet rows{{job_.pairs[0].id, "top.log"}, {job_.pairs[1].id, "other.txt"},
                                 {job_.pairs[0].id, "no/such/path"}, {QUuid::createUuid(), "top.log"}};
        const ComparisonTrees snapshot = *state().comparisonTrees().constFind(job_.id); // as a window keeps it
        QSignalSpy trees(&state(), &AppState::comparisonTreesChanged);
        state().setAction(FileAction::skip, rows, job_.id, job_.syncMode);
        // One signal for each pair that has an edited entry, so two for these four rows.
        QCOMPARE(trees.count(), 2);
        // The edit must not reach a copy of the trees taken earlier, so the snapshot still shows
        // the original actions.
        for (const ComparisonEntry& kept : snapshot.value(job_.pairs[0].id).entries)
            QCOMPARE(kept.action, kept.originalAction);
        QCOMPARE(entry(0, "top.log").action, FileAction::skip);
        QCOMPARE(entry(1, "other.txt").action, FileAction::skip);
        // Only action changes; originalAction still holds what the comparison proposed.
        QCOMPARE(entry(0, "top.log").originalAction, FileAction::copyToTarget);

        // Not allowed in mirror mode: nothing changes.
        state().setAction(FileAction::copyToSource, {{job_.pairs[0].id, "ab/c.txt"}}, job_.id, SyncMode::mirror);
        QCOMPARE(entry(0, "ab/c.txt").action, FileAction::copyToTarget);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestComparisonEdits)
#include "TestComparisonEdits.moc"

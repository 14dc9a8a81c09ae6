// Edits of the comparison trees from the compare window, on trees of a real comparison.

#include "TestMain.h"
#include "AppStateFixture.h"

#include <QSignalSpy>

using namespace ordel;
using namespace ordel::test;

class TestComparisonEdits : public QObject {
    Q_OBJECT

    TestHome home_;
    std::unique_ptr<AppStateFixture> fixture_;
    SyncJob job_;

    AppState& state() { return *fixture_->state; }
    const ComparisonTree& tree(int pair) {
        return *state().comparisonTrees().constFind(job_.id)->constFind(job_.pairs[pair].id);
    }

    const ComparisonEntry& entry(int pair, const QString& path) {
        for (const ComparisonEntry& entry : tree(pair).entries)
            if (entry.relativePath() == path)
                return entry;
        static const ComparisonEntry none;
        QTest::qFail(qPrintable("no entry " + path), __FILE__, __LINE__);
        return none;
    }

private slots:
    // Each case compares afresh, so edits of one case never leak into the next.
    void init() {
        fixture_ = std::make_unique<AppStateFixture>(home_);
        const QString root = home_.file("edits/" + QUuid::createUuid().toString(QUuid::Id128));
        job_ = localJob(root + "/one");
        const SyncJob second = localJob(root + "/two");
        job_.pairs << second.pairs[0];
        for (const char* path : {"/one/source/a/x/y.log", "/one/source/ab/c.txt", "/one/source/top.log", "/two/source/other.txt"})
            writeFile(root + path, "data");
        QVERIFY(fixture_->load());
        state().addJob(job_);
        state().startCompare(job_.id);
        QVERIFY(QTest::qWaitFor([&] { return state().orchestratorState(job_.id).value == OrchestratorState::Case::readyToSync; }, 10000));
    }

    void excludeTemporarilyTakesTheFolderAndWhatIsBelow() {
        QSignalSpy trees(&state(), &AppState::comparisonTreesChanged);
        QVERIFY(state().excludeTemporarily(job_.id, job_.pairs[0].id, "a"));
        QCOMPARE(trees.count(), 1);
        for (const QString path : {"a", "a/x", "a/x/y.log"}) {
            QVERIFY(entry(0, path).isTemporarilyExcluded);
            QCOMPARE(entry(0, path).action, FileAction::copyToTarget);
        }
        QVERIFY(!entry(0, "ab").isTemporarilyExcluded);
        QVERIFY(!entry(0, "ab/c.txt").isTemporarilyExcluded);
        QCOMPARE(tree(0).summary().toCopy, 3); // ab, ab/c.txt, top.log

        QVERIFY(!state().excludeTemporarily(QUuid::createUuid(), job_.pairs[0].id, "a"));
        QVERIFY(!state().excludeTemporarily(job_.id, QUuid::createUuid(), "a"));
    }

    void excludeMatchingLeavesOutWhatThePatternMatches() {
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

    void setActionChangesEveryPairWithinTheAllowedActions() {
        const CompareRowSet rows{{job_.pairs[0].id, "top.log"}, {job_.pairs[1].id, "other.txt"},
                                 {job_.pairs[0].id, "no/such/path"}, {QUuid::createUuid(), "top.log"}};
        const ComparisonTrees snapshot = *state().comparisonTrees().constFind(job_.id); // as a window keeps it
        QSignalSpy trees(&state(), &AppState::comparisonTreesChanged);
        state().setAction(FileAction::skip, rows, job_.id, job_.syncMode);
        QCOMPARE(trees.count(), 2);
        for (const ComparisonEntry& kept : snapshot.value(job_.pairs[0].id).entries)
            QCOMPARE(kept.action, kept.originalAction);
        QCOMPARE(entry(0, "top.log").action, FileAction::skip);
        QCOMPARE(entry(1, "other.txt").action, FileAction::skip);
        QCOMPARE(entry(0, "top.log").originalAction, FileAction::copyToTarget);

        // Not allowed in mirror mode: nothing changes.
        state().setAction(FileAction::copyToSource, {{job_.pairs[0].id, "ab/c.txt"}}, job_.id, SyncMode::mirror);
        QCOMPARE(entry(0, "ab/c.txt").action, FileAction::copyToTarget);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestComparisonEdits)
#include "TestComparisonEdits.moc"

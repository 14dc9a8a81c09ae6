// The orchestrator's state protocol, run-log batching and scan counts.

#include "TestHome.h"

#include "model/LogStream.h"
#include "model/Texts.h"
#include "sync/SyncOrchestrator.h"

#include <QTest>

#include <mutex>
#include <thread>

using namespace ordel;
using namespace std::chrono_literals;
using Case = OrchestratorState::Case;

namespace {

/// Everything the orchestrator hands out, in order.
struct Recorder {
    // Guards the lists below. Every callback appends under this lock, and batchCount() takes it
    // too, because QTRY_COMPARE calls that method repeatedly while batches may still arrive.
    std::mutex mutex;
    QStringList events;
    std::vector<std::vector<LogLine>> batches;
    std::vector<ScanInfo> scans;

    // State changes, log batches and finished comparisons each also leave a short text in events,
    // so a single list shows their order across kinds. Scan reports go to scans alone and never
    // appear in events.
    void attach(SyncOrchestrator& orchestrator) {
        orchestrator.onStateChanged = [this](const OrchestratorState& state) {
            std::lock_guard lock(mutex);
            events << QStringLiteral("state %1").arg(int(state.value));
        };
        orchestrator.onLogEntry = [this](const std::vector<LogLine>& lines) {
            std::lock_guard lock(mutex);
            batches.push_back(lines);
            events << QStringLiteral("lines %1").arg(lines.size());
        };
        orchestrator.onComparisonReady = [this](const ComparisonTrees& trees) {
            std::lock_guard lock(mutex);
            events << QStringLiteral("ready %1").arg(trees.size());
        };
        orchestrator.onScanInfoChanged = [this](const ScanInfo& info) {
            std::lock_guard lock(mutex);
            scans.push_back(info);
        };
    }
    std::size_t batchCount() {
        std::lock_guard lock(mutex);
        return batches.size();
    }
};

// The job has no folder pairs, so a comparison started on it has nothing to scan and the tests
// need no folders on disk.
SyncJob emptyJob() {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = QStringLiteral("job");
    return job;
}

// A timeout of zero makes next() return without waiting, so the loop ends as soon as the stream
// has no entry left. The stream is shared by the whole process, so what is taken here is gone for
// later readers.
std::vector<LogEntry> drainLogStream() {
    std::vector<LogEntry> entries;
    while (std::optional<LogEntry> entry = LogStream::shared().next(std::chrono::milliseconds(0)))
        entries.push_back(*entry);
    return entries;
}

} // namespace

class TestSyncOrchestrator : public QObject {
    Q_OBJECT

private slots:
    void linesWithinABatchDelayArriveTogether() {
        SyncOrchestrator orchestrator(emptyJob(), {});
        Recorder recorder;
        recorder.attach(orchestrator);
        orchestrator.log("one", LogLine::Kind::info);
        orchestrator.log("two", LogLine::Kind::copied);
        orchestrator.queueUILog("three", LogLine::Kind::warning);
        // The first batch must already hold all three lines. Had each line been handed out on its
        // own, batches[0] would hold just "one" and the next comparison would fail. log() and
        // queueUILog() feed the same batch, in call order.
        QTRY_COMPARE(recorder.batchCount(), std::size_t(1));
        QCOMPARE(recorder.batches[0], (std::vector<LogLine>{{"one", LogLine::Kind::info},
                                                            {"two", LogLine::Kind::copied},
                                                            {"three", LogLine::Kind::warning}}));
        // The first batch has left by now, so this line has to start a second one instead of
        // joining the first.
        orchestrator.log("four", LogLine::Kind::info);
        QTRY_COMPARE(recorder.batchCount(), std::size_t(2));
        QCOMPARE(recorder.batches[1].size(), std::size_t(1));
    }

    void stateChangeHandsOutLinesFirst() {
        ordel::test::TestHome home;
        SyncOrchestrator orchestrator(emptyJob(), {});
        Recorder recorder;
        recorder.attach(orchestrator);
        orchestrator.log("before", LogLine::Kind::info);
        std::this_thread::sleep_for(50ms);
        // Going to connecting must first push out the pending line, without waiting for its batch
        // delay.
        orchestrator.runComparison({}); // no active pairs: ready at once
        QCOMPARE(orchestrator.state().value, Case::readyToSync);
        std::this_thread::sleep_for(300ms); // the delayed flush finds nothing
        // The line stands ahead of both states. A delayed flush that handed out the line again, or
        // an empty batch, would add another "lines" entry at the end and break the comparison.
        QCOMPARE(recorder.events, QStringList({"lines 1", QString("state %1").arg(int(Case::connecting)),
                                               QString("state %1").arg(int(Case::readyToSync)), "ready 0"}));
    }

    void flushWithNothingPendingCallsNothing() {
        SyncOrchestrator orchestrator(emptyJob(), {});
        Recorder recorder;
        recorder.attach(orchestrator);
        orchestrator.flushUILogs();
        QVERIFY(recorder.events.isEmpty());
    }

    void pendingLinesLeaveWithTheOrchestrator() {
        // Declared outside the block so that it outlives the orchestrator, whose destruction still
        // calls into it.
        Recorder recorder;
        {
            SyncOrchestrator orchestrator(emptyJob(), {});
            recorder.attach(orchestrator);
            orchestrator.log("last words", LogLine::Kind::info);
        }
        // There is no waiting here: the batch must have been handed out by the time the destructor
        // returns.
        QCOMPARE(recorder.batchCount(), std::size_t(1));
    }

    void runLogMirrorsToTheFileLog() {
        SyncOrchestrator orchestrator(emptyJob(), {});
        // Throws away whatever was logged earlier in the process, which would otherwise upset the
        // count of two below.
        drainLogStream();
        orchestrator.log("careful", LogLine::Kind::warning);
        orchestrator.log("broken", LogLine::Kind::error);
        const std::vector<LogEntry> entries = drainLogStream();
        QCOMPARE(entries.size(), std::size_t(2));
        // A warning of the run log enters the file log at info level, while an error keeps its
        // level.
        QVERIFY(entries[0].level == LogLevel::info);
        QVERIFY(entries[1].level == LogLevel::error);
        QCOMPARE(entries[0].category, QString("Orchestrator"));
        QCOMPARE(entries[1].category, QString("Orchestrator"));
    }

    void staleScanReportsAreIgnored() {
        SyncOrchestrator orchestrator(emptyJob(), {});
        Recorder recorder;
        recorder.attach(orchestrator);
        orchestrator.updateScanCount(SyncOrchestrator::Side::source, {12, 3});
        // Reports are weighed by the sum of their two numbers: 10 + 2 = 12 is below the 12 + 3 =
        // 15 already held, so this one is dropped.
        orchestrator.updateScanCount(SyncOrchestrator::Side::source, {10, 2}); // lower: ignored
        QCOMPARE(orchestrator.scanInfo().source, (ScanCount{12, 3}));
        // 13 + 2 = 15 equals the held sum, and only a smaller sum is stale. The second number may
        // therefore fall from 3 to 2.
        orchestrator.updateScanCount(SyncOrchestrator::Side::source, {13, 2}); // same sum: applied
        QCOMPARE(orchestrator.scanInfo().source, (ScanCount{13, 2}));
        QCOMPARE(orchestrator.scanInfo().totalSource, (ScanCount{13, 2}));
        // The two applied reports each called onScanInfoChanged once; the dropped one did not call
        // it.
        QCOMPARE(recorder.scans.size(), std::size_t(2));
    }

    void stateLabelsAndEquality() {
        QCOMPARE(OrchestratorState::error("boom").label(), localized("status.error %@", {"boom"}));
        QVERIFY(OrchestratorState::error("a") == OrchestratorState::error("a"));
        // Two errors are equal only if their messages are too, so a change of message alone counts
        // as a different state.
        QVERIFY(!(OrchestratorState::error("a") == OrchestratorState::error("b")));
        QCOMPARE(OrchestratorState{Case::syncing}.label(), localized("status.syncing"));
    }
};

QTEST_GUILESS_MAIN(TestSyncOrchestrator)
#include "TestSyncOrchestrator.moc"

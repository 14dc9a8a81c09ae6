// Temporary files left behind by a run that died are cleared by the next sync, on real folders.

#include "ModelFixtures.h"
#include "TestHome.h"

#include "sync/SyncOrchestrator.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace ordel;
using namespace ordel::test;

namespace {

// Taken once when the program starts, in UTC, so every aged file of a run gets the same time.
const QDateTime twoHoursAgo = QDateTime::currentDateTimeUtc().addSecs(-7200);

// The time is set after the content, as writing would renew it. ReadWrite reopens the file without
// truncating it. A failed check leaves only this helper; the calling test goes on.
void writeAged(const QString& path, const QDateTime& modified) {
    writeFile(path, "partial content");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

class TestStaleTemporaries : public QObject {
    Q_OBJECT

private slots:
    void syncRemovesStaleTemporariesOfWrittenSides_data() {
        QTest::addColumn<SyncMode>("mode");
        QTest::addColumn<bool>("sourceCleared");
        QTest::newRow("mirror leaves its source alone") << SyncMode::mirror << false;
        QTest::newRow("two-way clears both sides") << SyncMode::twoWay << true;
    }
    void syncRemovesStaleTemporariesOfWrittenSides() {
        QFETCH(SyncMode, mode);
        QFETCH(bool, sourceCleared);
        TestHome home;
        const QString source = home.file("source"), target = home.file("target");
        writeFile(source + "/a/file.txt", "content");
        // This one lies on the source, which mirror only reads and two-way also writes. It shows
        // that clearing is limited to the sides a mode writes.
        writeAged(source + "/.ordel-0000aaaa.tmp", twoHoursAgo);
        writeAged(target + "/a/.ordel-0123abcd.tmp", twoHoursAgo);
        // Ten minutes old, so it may belong to a run that is still working and has to survive,
        // unlike its two-hour-old neighbour.
        writeAged(target + "/a/.ordel-89abcdef.tmp", QDateTime::currentDateTimeUtc().addSecs(-600));
        // Folder b exists only on the target and holds nothing but leftovers, so clearing must
        // reach folders that the source does not have.
        writeAged(target + "/b/.ordel-aaaaaaaa.tmp", twoHoursAgo);
        writeAged(target + "/b/.ordel-bbbbbbbb.tmp", twoHoursAgo);
        writeAged(target + "/.ordel-cccccccc.tmp", twoHoursAgo);

        SyncOrchestrator orchestrator(localJob(source, target, mode), {});
        QStringList lines;
        orchestrator.onLogEntry = [&lines](const std::vector<LogLine>& batch) {
            for (const LogLine& line : batch)
                lines << line.text;
        };
        orchestrator.runComparison({});
        QCOMPARE(orchestrator.state().value, OrchestratorState::Case::readyToSync);
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});
        // Log lines arrive in batches; the flush comes before the lines are examined so that none
        // is still waiting.
        orchestrator.flushUILogs();

        QVERIFY(result.errors.empty());
        // The names start with a dot, so QDir::Hidden is needed to see them. The copied file.txt
        // and the young temporary file are all that may remain.
        QCOMPARE(QDir(target + "/a").entryList(QDir::Files | QDir::Hidden), (QStringList{".ordel-89abcdef.tmp", "file.txt"}));
        QVERIFY(!QFile::exists(target + "/b/.ordel-aaaaaaaa.tmp"));
        QVERIFY(!QFile::exists(target + "/b/.ordel-bbbbbbbb.tmp"));
        QVERIFY(!QFile::exists(target + "/.ordel-cccccccc.tmp"));
        QCOMPARE(QFile::exists(source + "/.ordel-0000aaaa.tmp"), !sourceCleared);

        const QStringList removals = lines.filter(QStringLiteral("temporary files left by an interrupted run"));
        // One line is logged for each folder cleared, with its count: a has 1, since the young
        // file does not count, and b has 2.
        QStringList expected{QStringLiteral("Removed 1 temporary files left by an interrupted run in /"),
                             QStringLiteral("Removed 1 temporary files left by an interrupted run in a"),
                             QStringLiteral("Removed 2 temporary files left by an interrupted run in b")};
        // The source's leftover is at its top level too, so its line has the same text as the
        // target's "/" line. It comes last, after the target's lines.
        if (sourceCleared)
            expected.append(expected.first());
        QCOMPARE(removals, expected);
    }
};

QTEST_GUILESS_MAIN(TestStaleTemporaries)
#include "TestStaleTemporaries.moc"

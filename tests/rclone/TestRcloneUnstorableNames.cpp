// Names that are not UTF-8 on a local source, synced to an rclone remote that cannot store
// them: only those items are held back, counted and reported; the rest of the folder syncs.

#include "ModelFixtures.h"
#include "RcloneRemotesFixture.h"
#include "TestHome.h"

#include "sync/SyncOrchestrator.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

// A source folder with one badly named file is mirrored into a temporary folder behind an rclone
// remote of type local. The comparison runs first, and its trees are what the sync then works on.
// Log lines are gathered through a callback on the way, so the test can check the counts, the
// files that arrived and the wording of the warnings together.
class TestRcloneUnstorableNames : public QObject {
    Q_OBJECT

private slots:
    void onlyTheUnstorableItemIsSkipped_data() {
        QTest::addColumn<bool>("withSibling");
        QTest::addColumn<QString>("resultLine");
        QTest::newRow("beside a name that syncs") << true << "1 copied, 0 deleted, 1 skipped, 0 errors";
        // With no sibling there is nothing to copy, but the held back file must still count as
        // skipped.
        QTest::newRow("alone: nothing changes, yet the run says so") << false << "0 copied, 0 deleted, 1 skipped, 0 errors";
    }
    void onlyTheUnstorableItemIsSkipped() {
        QFETCH(bool, withSibling);
        QFETCH(QString, resultLine);
        TestHome home;
        QTemporaryDir target;
        const QString source = home.file("source");
        QDir().mkpath(source + "/archive");
        if (withSibling)
            writeFile(source + "/archive/plain.txt", "plain");
        // The byte e9 opens a three-byte sequence in UTF-8, and the dot after it cannot continue
        // one, so the name is invalid. It is joined as raw bytes because a QString would not carry
        // it unchanged.
        const QByteArray latin1 = QFile::encodeName(source) + "/archive/caf\xe9.txt";
        writeRawFile(latin1, "");
        // Unlinks by the same raw bytes. Being declared after `home`, the guard runs before the
        // home folder is cleaned up.
        const auto removeIt = qScopeGuard([&] { unlink(latin1.constData()); });

        SyncJob job;
        job.id = QUuid::createUuid();
        job.syncMode = SyncMode::mirror;
        job.pairs = {pairOf(localEndpoint(source), rcloneEndpoint("disk", target.path()))};
        SyncOrchestrator orchestrator(job, {rcloneRemote("disk", "local")});
        QStringList warnings, lines;
        orchestrator.onLogEntry = [&](const std::vector<LogLine>& batch) {
            for (const LogLine& line : batch) {
                lines << line.text;
                if (line.kind == LogLine::Kind::warning)
                    warnings << line.text;
            }
        };
        orchestrator.runComparison({});
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});
        // Lines reach the callback in batches, so the flush comes before the lists are read.
        orchestrator.flushUILogs();

        QCOMPARE(result.errors.size(), 0u);
        QCOMPARE(result.filesSkipped, 1);
        QCOMPARE(result.filesCopied, withSibling ? 1 : 0);
        QCOMPARE(QDir(target.path() + "/archive").entryList(QDir::Files),
                 withSibling ? QStringList{"plain.txt"} : QStringList());
        // The log shows the bad byte as the four characters \xe9, hence the doubled backslash
        // here.
        QVERIFY2(warnings.contains("Skipped archive/caf\\xe9.txt: the name is not valid UTF-8, which this side cannot store"),
                 qPrintable(warnings.join('\n')));
        // The summary is expected as the last warning. The check above has already ensured that
        // the list is not empty.
        QVERIFY2(warnings.last().endsWith(resultLine), qPrintable(lines.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestRcloneUnstorableNames)
#include "TestRcloneUnstorableNames.moc"

// A file on an rclone remote written since the comparison: its copy is refused as changed, never
// stored under the time the comparison saw.

#include "ModelFixtures.h"
#include "RcloneRemotesFixture.h"
#include "TestHome.h"

#include "model/Texts.h"
#include "sync/SyncOrchestrator.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace ordel;
using namespace ordel::test;

// Runs a mirror job whose source is a local folder reached through an rclone remote, and rewrites
// the source file between the comparison and the sync. The sync is given the trees the comparison
// took before the rewrite, so it has to find out by itself that the file no longer matches them.
// One error and an empty target folder are the expected outcome.
class TestRcloneChangedSource : public QObject {
    Q_OBJECT

private slots:
    void sourceEditedAfterComparisonIsRefused_data() {
        QTest::addColumn<QByteArray>("edited");
        // Both texts are 15 bytes long, so in this row the size gives nothing away and the
        // modification time has to.
        QTest::newRow("same size, later time") << QByteArray("edited version!");
        QTest::newRow("grown") << QByteArray("a much longer edited version");
    }
    void sourceEditedAfterComparisonIsRefused() {
        QFETCH(QByteArray, edited);
        TestHome home;
        QTemporaryDir target;
        const QString source = home.file("source");
        writeAgedFile(source + "/doc.txt", "source version!", 3600);

        SyncJob job;
        job.id = QUuid::createUuid();
        job.syncMode = SyncMode::mirror;
        job.options.retryDelay = 0.05;
        job.pairs = {pairOf(rcloneEndpoint("disk", source), localEndpoint(target.path()))};
        SyncOrchestrator orchestrator(job, {rcloneRemote("disk", "local")});
        orchestrator.runComparison({});
        writeFile(source + "/doc.txt", edited);
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});

        QCOMPARE(result.errors.size(), 1u);
        QCOMPARE(result.errors.front().message, localized("error.changed.sinceCompare"));
        // Hidden files are listed too, so a temporary file left by the refused copy would also
        // fail here.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestRcloneChangedSource)
#include "TestRcloneChangedSource.moc"

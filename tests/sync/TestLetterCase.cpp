// Names that differ only in letter case on folders whose file system keeps them apart.
#include "JobRuns.h"
#include "ModelFixtures.h"
#include "TestHome.h"

#include "platform/VolumeQueries.h"

#include <QTest>

using namespace ordel;
using namespace ordel::test;


class TestLetterCase : public QObject {
    Q_OBJECT

private slots:
    void caseSensitiveFoldersSyncBothNames_data() {
        QTest::addColumn<SyncMode>("mode");
        QTest::newRow("mirror") << SyncMode::mirror;
        QTest::newRow("update") << SyncMode::update;
        QTest::newRow("twoWay") << SyncMode::twoWay;
    }
    void caseSensitiveFoldersSyncBothNames() {
        QFETCH(SyncMode, mode);
        TestHome home;
        const QString source = home.file("source"), target = home.file("target");
        // Where letter case is ignored, the second write would replace the first file's content
        // and leave one name, so the checks below would mean nothing.
        QVERIFY2(!isCaseInsensitiveFileSystem(home.path()), "the test folder must keep letter case apart");
        // Each of the four files has its own content, so a copy that landed under the other
        // spelling shows up when it is read back.
        writeFile(source + "/Readme.txt", "capital");
        writeFile(source + "/readme.txt", "small");
        writeFile(target + "/NOTES", "target capital");
        writeFile(target + "/notes", "target small");

        SyncJob job;
        job.id = QUuid::createUuid();
        job.name = QStringLiteral("letter case");
        job.syncMode = mode;
        job.pairs = {pairOf(localEndpoint(source), localEndpoint(target))};
        // These trees are only looked at. The sync further down is given the job alone, not the
        // trees.
        const ComparisonTrees trees = compareJob(job);
        for (const ComparisonTree& tree : trees)
            for (const ComparisonEntry& entry : tree.entries)
                QVERIFY2(entry.action != FileAction::caseConflict, qPrintable(entry.relativePath()));

        const SyncResult result = compareAndSync(job);
        QVERIFY(result.errors.empty());
        QCOMPARE(ordel::test::readFile(target + "/Readme.txt"), QByteArray("capital"));
        QCOMPARE(ordel::test::readFile(target + "/readme.txt"), QByteArray("small"));
        // NOTES and notes exist only on the target, and only two-way brings such files back to the
        // source, again as two files.
        if (mode == SyncMode::twoWay) {
            QCOMPARE(ordel::test::readFile(source + "/NOTES"), QByteArray("target capital"));
            QCOMPARE(ordel::test::readFile(source + "/notes"), QByteArray("target small"));
        }
    }
};

QTEST_GUILESS_MAIN(TestLetterCase)
#include "TestLetterCase.moc"

// Names that are not UTF-8 between a local folder and the test sshd, both ways: the bytes
// arrive intact and the rest of their folder syncs with them.
#include "SftpFixture.h"

#include "JobRuns.h"
#include "ModelFixtures.h"

#include <QUuid>

#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

namespace {

// Syncs one mirror job between a local folder and the server's folder, once in each direction,
// with file names built as raw bytes because decoding them as UTF-8 text would lose them. The data
// row picks the source side, and both byte paths follow from it, so the same checks serve both
// directions. The job is compared and synced, then compared again to show that no difference is
// left.
bool existsRaw(const QByteArray& path) { return access(path.constData(), F_OK) == 0; }

} // namespace

class TestSftpByteNames : public QObject {
    Q_OBJECT

private slots:
    void nameThatIsNotUtf8SyncsBothWays_data() {
        QTest::addColumn<bool>("toServer");
        QTest::newRow("local to SFTP") << true;
        QTest::newRow("SFTP to local") << false;
    }
    void nameThatIsNotUtf8SyncsBothWays() {
        QFETCH(bool, toServer);
        SftpFixture fixture;
        QVERIFY2(fixture.isRunning(), qPrintable(fixture.server().errorText()));
        const QString local = QDir::homePath() + "/local";
        QDir().mkpath(local + "/archive");
        QDir().mkpath(fixture.path("archive"));
        // These are the byte forms of the two roots, swapped by the row, so that a name such as
        // caf\xe9.txt can be appended without a text conversion.
        const QByteArray from = QFile::encodeName(toServer ? local : fixture.root());
        const QByteArray to = QFile::encodeName(toServer ? fixture.root() : local);
        writeRawFile(from + "/archive/caf\xe9.txt", "latin-1 name");
        writeRawFile(from + "/archive/plain.txt", "plain");
        writeRawFile(from + "/\xff\xfe", "at the top");
        writeRawFile(to + "/archive/gone.txt", "mirror removes it");
        // Comes after the last direct write, so that the files made above already lie under the
        // root that is handed over.
        fixture.handOver(fixture.root());

        SyncJob job;
        job.id = QUuid::createUuid();
        job.name = QStringLiteral("byte names");
        job.syncMode = SyncMode::mirror;
        job.options.retryDelay = 0.05;
        FolderPair pair;
        pair.id = QUuid::createUuid();
        pair.source = toServer ? localEndpoint(local) : fixture.endpoint();
        pair.target = toServer ? fixture.endpoint() : localEndpoint(local);
        pair.source.id = QUuid::createUuid();
        pair.target.id = QUuid::createUuid();
        job.pairs.push_back(pair);

        const SyncResult result = compareAndSync(job);
        // The message repeats the emptiness test because QVERIFY2 may evaluate it even when the
        // check passes, and front() on an empty list is undefined.
        QVERIFY2(result.errors.empty(), qPrintable(result.errors.empty() ? QString() : result.errors.front().message));
        QCOMPARE(readRawFile(to + "/archive/caf\xe9.txt"), QByteArray("latin-1 name"));
        QCOMPARE(readRawFile(to + "/archive/plain.txt"), QByteArray("plain"));
        QCOMPARE(readRawFile(to + "/\xff\xfe"), QByteArray("at the top"));
        QVERIFY(!existsRaw(to + "/archive/gone.txt"));
        // The two files in archive and the one at the top make three; the removal of gone.txt is
        // not counted as a copy.
        QCOMPARE(result.filesCopied, 3);
        // A second comparison reads both sides afresh, so a name altered on the way would show up
        // here as a difference.
        QCOMPARE(nonIdenticalPaths(compareJob(job)), QStringList());
        QVERIFY(temporaryFilesIn(fixture.path("archive")).isEmpty());
        // QDir cannot remove names that are not UTF-8.
        unlink((from + "/archive/caf\xe9.txt").constData());
        unlink((to + "/archive/caf\xe9.txt").constData());
        unlink((from + "/\xff\xfe").constData());
        unlink((to + "/\xff\xfe").constData());
    }
};

QTEST_GUILESS_MAIN(TestSftpByteNames)
#include "TestSftpByteNames.moc"

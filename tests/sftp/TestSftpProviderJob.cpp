// A job from a local folder to a folder on the test sshd: compared, synced, compared again.
#include "SftpFixture.h"

#include "JobRuns.h"
#include "ModelFixtures.h"

#include "model/Texts.h"

#include <QCryptographicHash>
#include <QUuid>

using namespace ordel;
using namespace ordel::test;

// Runs whole jobs between a local folder and the test server: compare, sync, and then either
// compare again or inspect the files. The comparison's trees are held by the orchestrator and
// passed to runSync, which leaves a gap in which a test can change a file on either side and
// expect the sync to refuse it. Each test starts its own server, so nothing carries over on that
// side. The declaration below lets ComparisonMethod be used as a column in the test data.
Q_DECLARE_METATYPE(ordel::ComparisonMethod)

namespace {

/// A mirror job from a local folder to the fixture's folder on the server.
SyncJob localToSftpJob(const SftpFixture& fixture, const QString& source) {
    // The job is built with an empty target, then the whole endpoint is replaced by the server's.
    // The id is set last, because the assignment would overwrite it.
    SyncJob job = localJob(source, QString(), SyncMode::mirror);
    job.pairs.front().target = fixture.endpoint();
    job.pairs.front().target.id = QUuid::createUuid();
    return job;
}

} // namespace

class TestSftpProviderJob : public QObject {
    Q_OBJECT

private slots:
    void localToSftpComesOutIdentical_data() {
        QTest::addColumn<ComparisonMethod>("method");
        QTest::newRow("time and size") << ComparisonMethod::timeAndSize;
        QTest::newRow("content") << ComparisonMethod::contentHash;
    }
    void localToSftpComesOutIdentical() {
        QFETCH(ComparisonMethod, method);
        SftpFixture fixture;
        QVERIFY2(fixture.isRunning(), qPrintable(fixture.server().errorText()));
        const QString source = QDir::homePath() + "/source";
        // One name holds both forms of the same letter: e with a combining accent, and the single
        // precomposed character. Each file contains its own name, so swapped contents would be
        // noticed.
        for (const char* name : {"top.txt", "a/b/deep.bin", "e\xcc\x81t\xc3\xa9/caf\xc3\xa9.txt", "it's here.txt", "sub/.hidden"})
            writeFile(source + u'/' + QString::fromUtf8(name), QByteArray("content of ") + name);
        writeFile(source + "/big.bin", QByteArray(3 * 1048576 + 11, 'b'));
        QDir().mkpath(source + "/empty folder");
        fixture.write("stale.txt", "only on the target: mirror removes it");
        // This text has 16 bytes against 18 in the source's top.txt, so the size alone tells them
        // apart, even if both files carry the same time.
        fixture.write("top.txt", "an older version");

        SyncJob job = localToSftpJob(fixture, source);
        job.comparison = method;
        job.options.retryDelay = 0.05;
        job.options.hostThreads.insert(fixture.endpoint().hostLabel(), 4);
        job.options.preservePermissions = true;

        // Shows that the comparison does find differences at first; otherwise the empty list after
        // the sync would prove nothing.
        QVERIFY(!nonIdenticalPaths(compareJob(job)).isEmpty());
        SyncOrchestrator orchestrator(job, {});
        // Must run before runSync, which works from the trees this comparison leaves in the
        // orchestrator.
        orchestrator.runComparison({});
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});
        QVERIFY2(result.errors.empty(), qPrintable(result.errors.empty() ? QString() : result.errors.front().message));
        QCOMPARE(nonIdenticalPaths(compareJob(job)), QStringList());
        QCOMPARE(readFile(fixture.path("big.bin")), QByteArray(3 * 1048576 + 11, 'b'));
        // A new item keeps the spelling of the side it comes from, byte for byte.
        QCOMPARE(readFile(fixture.path(QString::fromUtf8("e\xcc\x81t\xc3\xa9/caf\xc3\xa9.txt"))),
                 QByteArray("content of e\xcc\x81t\xc3\xa9/caf\xc3\xa9.txt"));
        QVERIFY(!QFileInfo::exists(fixture.path("stale.txt")));
        QVERIFY(QFileInfo(fixture.path("empty folder")).isDir());
        QVERIFY(temporaryFilesIn(fixture.root()).isEmpty());
    }

    void fileThatAppearedSinceTheComparisonIsKept() {
        SftpFixture fixture;
        QVERIFY2(fixture.isRunning(), qPrintable(fixture.server().errorText()));
        const QString source = QDir::homePath() + "/source";
        writeFile(source + "/new.txt", "from the source");
        writeFile(source + "/other.txt", "copied as usual");
        SyncJob job = localToSftpJob(fixture, source);
        job.options.retryCount = 1;
        job.options.retryDelay = 0.05;
        SyncOrchestrator orchestrator(job, {});
        orchestrator.runComparison({});
        // The comparison saw no new.txt on the server, so the planned copy would now overwrite
        // content that nobody has compared.
        fixture.write("new.txt", "written on the server after the comparison");
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});
        // Only the conflicting file fails; other.txt is still copied, so one refusal does not stop
        // the job.
        QCOMPARE(result.errors.size(), std::size_t(1));
        QCOMPARE(result.errors.front().message, localized("error.changed.sinceCompare"));
        QCOMPARE(readFile(fixture.path("new.txt")), QByteArray("written on the server after the comparison"));
        QCOMPARE(readFile(fixture.path("other.txt")), QByteArray("copied as usual"));
        QVERIFY(temporaryFilesIn(fixture.root()).isEmpty());
    }

    // A copy carries the compared time, whichever side reads: a source written since the
    // comparison is refused as changed, never copied under the time it had then.
    void sourceEditedAfterComparisonIsRefused_data() {
        // The source first holds 15 bytes. The first edit is also 15 bytes long, so only its time
        // gives it away; the second has 28 and differs in size too.
        QTest::addColumn<bool>("fromServer");
        QTest::addColumn<QByteArray>("edited");
        for (const bool fromServer : {false, true}) {
            const char* direction = fromServer ? "server to local" : "local to server";
            QTest::addRow("%s, same size, later time", direction) << fromServer << QByteArray("edited version!");
            QTest::addRow("%s, grown", direction) << fromServer << QByteArray("a much longer edited version");
        }
    }
    void sourceEditedAfterComparisonIsRefused() {
        QFETCH(bool, fromServer);
        QFETCH(QByteArray, edited);
        SftpFixture fixture;
        QVERIFY2(fixture.isRunning(), qPrintable(fixture.server().errorText()));
        // Each row gets a local folder of its own, so the doc.txt of an earlier row cannot be
        // taken for this row's source or target.
        const QString local = QDir::homePath() + "/local-" + QUuid::createUuid().toString(QUuid::Id128);
        QDir().mkpath(local);
        SyncJob job = localJob(local, QString(), SyncMode::mirror);
        // A reference into the job, so the assignments below put the server on the side the row
        // asks for and leave the local endpoint on the other.
        Endpoint& serverSide = fromServer ? job.pairs.front().source : job.pairs.front().target;
        serverSide = fixture.endpoint();
        serverSide.id = QUuid::createUuid();
        job.options.retryCount = 1;
        job.options.retryDelay = 0.05;
        const QString source = fromServer ? fixture.path("doc.txt") : local + "/doc.txt";
        const QString target = fromServer ? local + "/doc.txt" : fixture.path("doc.txt");
        writeFile(source, "source version!");
        QFile compared(source);
        // Sets the compared file an hour back, so that the edit gets a clearly later time even
        // where times are kept in whole seconds. ReadWrite keeps the content, which WriteOnly
        // alone would truncate.
        QVERIFY(compared.open(QIODevice::ReadWrite)
                && compared.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
        compared.close();

        SyncOrchestrator orchestrator(job, {});
        orchestrator.runComparison({});
        // Writes the edit after the comparison, so the recorded size and time no longer describe
        // the file.
        writeFile(source, edited);
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});
        QCOMPARE(result.errors.size(), std::size_t(1));
        QCOMPARE(result.errors.front().message, localized("error.changed.sinceCompare"));
        // The target did not exist before, so a refused copy must leave nothing there, neither the
        // old content nor the new.
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(temporaryFilesIn(fixture.root()).isEmpty());
        QVERIFY(temporaryFilesIn(local).isEmpty());
    }

    void syncRemovesStaleTemporariesOnTheServer() {
        SftpFixture fixture;
        QVERIFY2(fixture.isRunning(), qPrintable(fixture.server().errorText()));
        const QString source = QDir::homePath() + "/source";
        writeFile(source + "/a/file.txt", "content");
        const QDateTime twoHoursAgo = QDateTime::currentDateTimeUtc().addSecs(-7200);
        // Creates a file through the fixture and then sets its modification time, since a file
        // just written would count as fresh.
        const auto writeAged = [&](const QString& relative, const QDateTime& modified) {
            fixture.write(relative, "partial content");
            QFile file(fixture.path(relative));
            QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
        };
        // The two files in folder a differ in age, 7200 against 600 seconds, and only the older
        // may go. The third shows that the root itself is cleaned as well.
        writeAged("a/.ordel-0123abcd.tmp", twoHoursAgo);
        writeAged("a/.ordel-89abcdef.tmp", QDateTime::currentDateTimeUtc().addSecs(-600));
        writeAged(".ordel-cccccccc.tmp", twoHoursAgo);

        const SyncResult result = compareAndSync(localToSftpJob(fixture, source));
        QVERIFY(result.errors.empty());
        // A fresh one may belong to a write still running elsewhere: it stays.
        QCOMPARE(temporaryFilesIn(fixture.path("a")), QStringList{".ordel-89abcdef.tmp"});
        QCOMPARE(temporaryFilesIn(fixture.root()), QStringList());
        QCOMPARE(readFile(fixture.path("a/file.txt")), QByteArray("content"));
    }
};

QTEST_GUILESS_MAIN(TestSftpProviderJob)
#include "TestSftpProviderJob.moc"

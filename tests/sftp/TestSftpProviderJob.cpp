// A job from a local folder to a folder on the test sshd: compared, synced, compared again.
#include "SftpFixture.h"

#include "JobRuns.h"

#include "model/Texts.h"

#include <QCryptographicHash>
#include <QUuid>

using namespace ordel;
using namespace ordel::test;

Q_DECLARE_METATYPE(ordel::ComparisonMethod)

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
        for (const char* name : {"top.txt", "a/b/deep.bin", "e\xcc\x81t\xc3\xa9/caf\xc3\xa9.txt", "it's here.txt", "sub/.hidden"})
            writeFile(source + u'/' + QString::fromUtf8(name), QByteArray("content of ") + name);
        writeFile(source + "/big.bin", QByteArray(3 * 1048576 + 11, 'b'));
        QDir().mkpath(source + "/empty folder");
        fixture.write("stale.txt", "only on the target: mirror removes it");
        fixture.write("top.txt", "an older version");

        SyncJob job;
        job.id = QUuid::createUuid();
        job.name = QStringLiteral("local to sftp");
        job.syncMode = SyncMode::mirror;
        job.comparison = method;
        job.options.retryDelay = 0.05;
        job.options.hostThreads.insert(fixture.endpoint().hostLabel(), 4);
        job.options.preservePermissions = true;
        FolderPair pair;
        pair.id = QUuid::createUuid();
        pair.source.id = QUuid::createUuid();
        pair.source.type = EndpointType::local;
        pair.source.path = source;
        pair.target = fixture.endpoint();
        pair.target.id = QUuid::createUuid();
        pair.target.type = EndpointType::sftp;
        job.pairs.push_back(pair);

        QVERIFY(!nonIdenticalPaths(compareJob(job)).isEmpty());
        SyncOrchestrator orchestrator(job, {});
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
        SyncJob job;
        job.id = QUuid::createUuid();
        job.name = QStringLiteral("appeared on the server");
        job.syncMode = SyncMode::mirror;
        job.options.retryCount = 1;
        job.options.retryDelay = 0.05;
        FolderPair pair;
        pair.id = QUuid::createUuid();
        pair.source.id = QUuid::createUuid();
        pair.source.type = EndpointType::local;
        pair.source.path = source;
        pair.target = fixture.endpoint();
        pair.target.id = QUuid::createUuid();
        job.pairs.push_back(pair);
        SyncOrchestrator orchestrator(job, {});
        orchestrator.runComparison({});
        fixture.write("new.txt", "written on the server after the comparison");
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});
        QCOMPARE(result.errors.size(), std::size_t(1));
        QCOMPARE(result.errors.front().message, localized(QStringLiteral("error.changed.sinceCompare")));
        QCOMPARE(readFile(fixture.path("new.txt")), QByteArray("written on the server after the comparison"));
        QCOMPARE(readFile(fixture.path("other.txt")), QByteArray("copied as usual"));
        QVERIFY(temporaryFilesIn(fixture.root()).isEmpty());
    }

    void syncRemovesStaleTemporariesOnTheServer() {
        SftpFixture fixture;
        QVERIFY2(fixture.isRunning(), qPrintable(fixture.server().errorText()));
        const QString source = QDir::homePath() + "/source";
        writeFile(source + "/a/file.txt", "content");
        const QDateTime twoHoursAgo = QDateTime::currentDateTimeUtc().addSecs(-7200);
        const auto writeAged = [&](const QString& relative, const QDateTime& modified) {
            fixture.write(relative, "partial content");
            QFile file(fixture.path(relative));
            QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
        };
        writeAged("a/.ordel-0123abcd.tmp", twoHoursAgo);
        writeAged("a/.ordel-89abcdef.tmp", QDateTime::currentDateTimeUtc().addSecs(-600));
        writeAged(".ordel-cccccccc.tmp", twoHoursAgo);

        SyncJob job;
        job.id = QUuid::createUuid();
        job.name = QStringLiteral("stale temporaries over sftp");
        job.syncMode = SyncMode::mirror;
        FolderPair pair;
        pair.id = QUuid::createUuid();
        pair.source.id = QUuid::createUuid();
        pair.source.type = EndpointType::local;
        pair.source.path = source;
        pair.target = fixture.endpoint();
        pair.target.id = QUuid::createUuid();
        job.pairs.push_back(pair);
        const SyncResult result = compareAndSync(job);
        QVERIFY(result.errors.empty());
        // A fresh one may belong to a write still running elsewhere: it stays.
        QCOMPARE(temporaryFilesIn(fixture.path("a")), QStringList{".ordel-89abcdef.tmp"});
        QCOMPARE(temporaryFilesIn(fixture.root()), QStringList());
        QCOMPARE(readFile(fixture.path("a/file.txt")), QByteArray("content"));
    }
};

QTEST_GUILESS_MAIN(TestSftpProviderJob)
#include "TestSftpProviderJob.moc"

// Uploads keep their modification time on a server that runs a handle's writes on several
// workers beside its other requests (pkg/sftp's plain Server): a time set while a write of the
// file is still pending would be overwritten by that write's "now".
#include "OtherSftpFixture.h"
#include "ProviderContract.h"
#include "SshKeys.h"

#include "sftp/SFTPProvider.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace ordel;
using namespace ordel::test;

class TestSftpUploadTimes : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> home;
    std::unique_ptr<OtherSftpFixture> server;

private slots:
    void initTestCase() {
        home = std::make_unique<TestHome>();
        QVERIFY(generateSshKey(home->file("id_ed25519"), "ed25519"));
        server = std::make_unique<OtherSftpFixture>(OtherSftpFixture::Kind::goSftp, home->file("id_ed25519"));
        QVERIFY2(server->isRunning(), qPrintable(server->server().errorText()));
    }
    void cleanupTestCase() {
        server.reset();
        home.reset();
    }

    void uploadedFilesKeepTheirTimes_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("transferSessions");
        // A chunk of the local reader is 1 MiB; one write request carries about 32 KiB.
        QTest::newRow("one request") << qint64(2) << 30 << 1;
        QTest::newRow("one batch") << qint64(300 * 1024) << 30 << 1;
        QTest::newRow("several batches") << qint64(3 * 1048576 + 7) << 10 << 1;
        QTest::newRow("spread over sessions") << qint64(64 * 1048576 + 7) << 1 << 4;
    }
    void uploadedFilesKeepTheirTimes() {
        QFETCH(qint64, size);
        QFETCH(int, files);
        QFETCH(int, transferSessions);
        const QString folder = QTest::currentDataTag();
        QDir().mkpath(server->path(folder));
        SFTPProvider provider(server->endpoint(folder), SymlinkMode::skip, 1);
        provider.connect({});
        provider.prepareTransfers(transferSessions);
        const QDateTime modified = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
        const QByteArray content(size, 't');
        for (int i = 0; i < files; ++i) {
            QList<QByteArray> chunks;
            for (qint64 at = 0; at < size; at += 1048576)
                chunks << content.mid(at, 1048576);
            ChunkStream stream(chunks);
            provider.write(QString::number(i), stream, {.modificationDate = modified, .permissions = 0640, .expectedSize = size},
                           {}, {});
        }
        for (int i = 0; i < files; ++i) {
            const QFileInfo written(server->path(folder + u'/' + QString::number(i)));
            QCOMPARE(written.size(), size);
            QCOMPARE(written.lastModified().toUTC(), modified);
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(written.filePath()).constData(), &status), 0);
            QCOMPARE(status.st_mode & 07777, 0640u);
        }
    }
};

QTEST_GUILESS_MAIN(TestSftpUploadTimes)
#include "TestSftpUploadTimes.moc"

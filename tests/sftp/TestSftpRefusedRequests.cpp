// A server that refuses one kind of request while a write has others in flight: the write
// fails with that refusal, nothing half-written is left at the path or beside it, and the
// session stays in step for the requests that follow.
#include "SftpFixture.h"

#include "sftp/SFTPProvider.h"
#include "sftp/SshErrors.h"

#include <QFileInfo>

using namespace ordel;
using namespace ordel::test;

class TestSftpRefusedRequests : public QObject {
    Q_OBJECT

private slots:
    void refusedRequestOfAWrite_data() {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("placed");
        // Refused attributes still leave the complete content in place: only the write fails.
        QTest::newRow("attributes, one chunk") << "setstat" << QList<QByteArray>{"new content"} << true << true;
        QTest::newRow("attributes, two chunks") << "setstat" << QList<QByteArray>{"new ", "content"} << true << true;
        QTest::newRow("data, one chunk") << "write" << QList<QByteArray>{"new content"} << true << false;
        QTest::newRow("data, two chunks") << "write" << QList<QByteArray>{"new ", "content"} << true << false;
        QTest::newRow("data, empty file") << "write" << QList<QByteArray>{} << false << true;
    }
    void refusedRequestOfAWrite() {
        QFETCH(QString, refused);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, fails);
        QFETCH(bool, placed);
        SftpFixture fixture({"ForceCommand internal-sftp -P " + refused});
        QVERIFY2(fixture.isRunning(), qPrintable(fixture.server().errorText()));
        fixture.write("kept.txt", "kept");
        SFTPProvider provider(fixture.endpoint(), SymlinkMode::skip, 1);
        provider.connect({});

        ChunkStream stream(chunks);
        const QByteArray content = chunks.join();
        const FileAttributes attributes{.modificationDate = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC),
                                        .permissions = 0640,
                                        .expectedSize = content.size(),
                                        .expectAbsent = true};
        unsigned long status = LIBSSH2_FX_OK;
        try {
            provider.write("f.txt", stream, attributes, {}, {});
        } catch (const SFTPRequestError& error) {
            status = error.status;
        }
        QCOMPARE(status, fails ? LIBSSH2_FX_PERMISSION_DENIED : LIBSSH2_FX_OK);
        QCOMPARE(QFileInfo::exists(fixture.path("f.txt")), placed);
        if (placed)
            QCOMPARE(readFile(fixture.path("f.txt")), content);
        QCOMPARE(temporaryFilesIn(fixture.root()), QStringList());
        // Every answer of the refused write was taken: the next requests get their own.
        QCOMPARE(provider.stat("kept.txt").size, 4);
        QCOMPARE(readAll(*provider.readStream("kept.txt")), QByteArray("kept"));
    }
};

QTEST_GUILESS_MAIN(TestSftpRefusedRequests)
#include "TestSftpRefusedRequests.moc"

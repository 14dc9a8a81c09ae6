// A server that offers SFTP and no shell: hashing streams the file, the scan walks the tree.
#include "LogCapture.h"
#include "SftpFixture.h"

#include "sftp/SFTPProvider.h"

#include <QCryptographicHash>

using namespace ordel;
using namespace ordel::test;

// Covers a provider that can run no command on the server and must do its work through SFTP
// requests. Hashing then has to read the file itself, and a scan first tries find, logs the
// failure and walks the tree over several connections. The tests share one server but use separate
// base folders for their scans, so files left by one do not show up in another's listing.
class TestSftpProviderSftpOnly : public QObject {
    Q_OBJECT

    std::unique_ptr<SftpFixture> fixture;

private slots:
    void initTestCase() {
        // With this sshd option each session gets the SFTP server, whatever command the client
        // asked for.
        fixture = std::make_unique<SftpFixture>(QStringList{"ForceCommand internal-sftp"});
        QVERIFY2(fixture->isRunning(), qPrintable(fixture->server().errorText()));
    }
    void cleanupTestCase() { fixture.reset(); }

    void hashStreamsWhenNoCommandRuns() {
        const QByteArray content(3 * 1048576 + 5, 'h');
        fixture->write("o'clock", content);
        SFTPProvider provider(fixture->endpoint(), SymlinkMode::skip, 1);
        provider.connect({});
        QCOMPARE(provider.contentHash("o'clock", {}).toUtf8(),
                 QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        fixture->write("empty", "");
        // An empty file still has a digest; the result must not be an empty string.
        QCOMPARE(provider.contentHash("empty", {}), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    }

    void scanFallsBackToTheWalk() {
        fixture->write("tree/a/one.txt", "1");
        fixture->write("tree/b/two.txt", "22");
        fixture->write("tree/e\xcc\x81.txt", "3");
        SFTPProvider provider(fixture->endpoint(fixture->path("tree")), SymlinkMode::skip, 3);
        provider.connect({});
        // Drops the lines logged while connecting, so the checks below see only those of the scan.
        drainLog();
        QList<ScanCount> progress;
        provider.setOnScanProgress([&](ScanCount count) { progress << count; });
        const QStringList listed = describe(provider.scan(QString(), {}));
        // The name stored with a combining accent is listed in its precomposed form. Folders show
        // size 0, files their byte count.
        QCOMPARE(listed, (QStringList{"a d 0", "a/one.txt f 1", "b d 0", "b/two.txt f 2", QString::fromUtf8("\xc3\xa9.txt f 1")}));
        const QStringList log = drainLog();
        QVERIFY(std::any_of(log.begin(), log.end(), [](const QString& line) {
            return line.startsWith("SFTPProvider: SSH find scan failed, falling back to SFTP: ");
        }));
        QVERIFY(log.contains("SFTPProvider: SFTP scan pool: 3 connections total"));
        // The last report counts three files and two folders, the same as the listing.
        QCOMPARE(progress.last(), (ScanCount{3, 2}));
        QVERIFY(provider.incompletePaths().isEmpty());
        // The decomposed name is addressed by its stored spelling.
        QCOMPARE(provider.remotePath(QString::fromUtf8("\xc3\xa9.txt")), (fixture->path("tree") + QString::fromUtf8("/e\xcc\x81.txt")).toUtf8());
        QCOMPARE(readAll(*provider.readStream(QString::fromUtf8("\xc3\xa9.txt"))), QByteArray("3"));
    }

    void walkRecordsStaleTemporaries() {
        fixture->write("aged/.ordel-0123abcd.tmp", "left by a run that died");
        fixture->write("aged/sub/.ordel-89abcdef.tmp", "still being written");
        QFile old(fixture->path("aged/.ordel-0123abcd.tmp"));
        QVERIFY(old.open(QIODevice::ReadWrite));
        // Only this file is aged by two hours; the one in sub keeps its fresh time and must not be
        // recorded.
        QVERIFY(old.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-7200), QFileDevice::FileModificationTime));
        SFTPProvider provider(fixture->endpoint(fixture->path("aged")), SymlinkMode::skip, 2);
        provider.connect({});
        provider.scan(QString(), {});
        // The recorded path is relative to the base folder, so aged does not appear in it.
        QCOMPARE(provider.staleTemporaryPaths(), PathSet{".ordel-0123abcd.tmp"});
    }

    void cancelledScanDoesNotFallBack() {
        fixture->write("tree2/x.txt", "x");
        SFTPProvider provider(fixture->endpoint(fixture->path("tree2")), SymlinkMode::skip, 2);
        provider.connect({});
        std::stop_source stop;
        // Stopped before the scan begins, so the find attempt ends by cancellation.
        stop.request_stop();
        drainLog();
        QVERIFY_THROWS_EXCEPTION(CancellationError, provider.scan(QString(), stop.get_token()));
        const QStringList log = drainLog();
        // A cancellation must not be treated as a failed find, or the walk would start after the
        // user had stopped the scan.
        QVERIFY(std::none_of(log.begin(), log.end(), [](const QString& line) { return line.contains("falling back"); }));
    }
};

QTEST_GUILESS_MAIN(TestSftpProviderSftpOnly)
#include "TestSftpProviderSftpOnly.moc"

// Requests sent together, one of which fails on the server. A refusal fails the operation with
// the server's status, leaves the old version and no temporary file, and the session stays in
// step. A channel that closes or loses the framing of its answers fails the operation as lost,
// and its session sends nothing more: nothing is carried out whose answer it could not read.
// A write stopped between its batches is not committed.
#include "SftpFixture.h"

#include "model/Cancellation.h"
#include "sftp/SFTPProvider.h"
#include "sftp/SshErrors.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace ordel;
using namespace ordel::test;

namespace {

const QByteArray oldContent = "the old version";
/// Several requests' worth: a chunk of it goes out as a batch of write or read requests.
const QByteArray bigChunk(100000, 'n');

/// The subsystem of faulty_sftp_server.py, where the login user can run it, failing the
/// `count`-th request of SFTP packet type `type` with `fault`.
class FaultySubsystem {
public:
    FaultySubsystem(const QString& fault, int type, int count) : fault_(fault), type_(type), count_(count) {
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                              QFile::ExeOther;
        QFile::setPermissions(dir_.path(), everyone); // the sessions note their end here
        script_ = installRelayingSubsystem("tests/sftp/fixtures/faulty_sftp_server.py", dir_.path());
    }
    QStringList config() const {
        return {QStringLiteral("ForceCommand /usr/bin/python3 %1 %2 %3 %4 %5")
                    .arg(script_, fault_)
                    .arg(type_)
                    .arg(count_)
                    .arg(dir_.filePath("ended"))};
    }
    /// Sessions whose sftp-server has carried out every request it was given and ended.
    int sessionsEnded() const { return int(readFile(dir_.filePath("ended")).count("ended")); }

private:
    QTemporaryDir dir_;
    QString script_;
    QString fault_;
    int type_;
    int count_;
};

/// The SFTP status of the request failure `run` throws; none when it succeeds.
std::optional<unsigned long> failureStatus(const std::function<void()>& run) {
    try {
        run();
    } catch (const SFTPRequestError& error) {
        return error.status;
    }
    return std::nullopt;
}

qint64 writeChunks(SFTPProvider& provider, const QString& path, const QList<QByteArray>& chunks,
                   const WriteProgressHandler& progress = {}, std::stop_token stop = {}) {
    ChunkStream stream(chunks);
    const FileAttributes attributes{.modificationDate = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC),
                                    .permissions = 0640,
                                    .expectedSize = chunks.join().size()};
    return provider.write(path, stream, attributes, progress, stop);
}

} // namespace

constexpr int setstat = 9;

class TestSftpBatchFaults : public QObject {
    Q_OBJECT

private slots:
    void faultAmidABatch_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("type"); // the SFTP packet type of the failing request
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("chunks"); // of the write; 0: the file is read
        constexpr int close = 4, read = 5, write = 6;
        // A chunk takes four write requests: the sixth is the second of the last chunk.
        QTest::newRow("a write refused amid one chunk's requests") << "refuse" << write << 2 << 1;
        QTest::newRow("a write refused amid the first of two chunks") << "refuse" << write << 2 << 2;
        QTest::newRow("a write refused amid the last of two chunks") << "refuse" << write << 6 << 2;
        QTest::newRow("the close of the written file refused") << "refuse" << close << 1 << 1;
        QTest::newRow("a read refused amid a batch") << "refuse" << read << 2 << 0;
        QTest::newRow("the channel closed amid one chunk's writes") << "close" << write << 2 << 1;
        QTest::newRow("the channel closed amid the first of two chunks") << "close" << write << 2 << 2;
        QTest::newRow("the channel closed at the attributes") << "close" << setstat << 1 << 1;
        QTest::newRow("the channel closed amid a read batch") << "close" << read << 2 << 0;
        QTest::newRow("a garbled answer amid one chunk's writes") << "garble" << write << 2 << 1;
        QTest::newRow("a garbled answer amid the first of two chunks") << "garble" << write << 2 << 2;
        QTest::newRow("a garbled answer to the attributes") << "garble" << setstat << 1 << 1;
        QTest::newRow("a garbled answer amid a read batch") << "garble" << read << 2 << 0;
    }
    void faultAmidABatch() {
        QFETCH(QString, fault);
        QFETCH(int, type);
        QFETCH(int, count);
        QFETCH(int, chunks);
        const FaultySubsystem subsystem(fault, type, count);
        SftpFixture fixture(subsystem.config());
        QVERIFY2(fixture.isRunning(), qPrintable(fixture.server().errorText()));
        const QByteArray original = chunks > 0 ? oldContent : bigChunk + bigChunk;
        fixture.write("f.txt", original);
        fixture.write("kept.txt", "kept");
        SFTPProvider provider(fixture.endpoint(), SymlinkMode::skip, 1);
        provider.connect({});

        const std::optional<unsigned long> status = failureStatus([&] {
            if (chunks > 0)
                writeChunks(provider, "f.txt", QList<QByteArray>(chunks, bigChunk));
            else
                readAll(*provider.readStream("f.txt"));
        });
        QCOMPARE(readFile(fixture.path("f.txt")), original);
        if (fault == "refuse") {
            QCOMPARE(status, std::optional(LIBSSH2_FX_FAILURE));
            QCOMPARE(temporaryFilesIn(fixture.root()), QStringList());
            // Every answer of the failed batch was taken: the next requests get their own.
            QCOMPARE(provider.stat("kept.txt").size, 4);
            QCOMPARE(readAll(*provider.readStream("kept.txt")), QByteArray("kept"));
            return;
        }
        QCOMPARE(status, std::optional(0ul));
        // The session can no longer tell which answer is whose: it sends nothing more, so the
        // server carries out nothing that would be reported as failed.
        QCOMPARE(failureStatus([&] { provider.createDirectory("made"); }), std::optional(0ul));
        provider.disconnect();
        // The attributes go out with the commit, which a fault there leaves unanswered: the
        // write then looks at the outcome on a second session.
        QTRY_COMPARE(subsystem.sessionsEnded(), type == setstat ? 2 : 1);
        QVERIFY(!QFileInfo::exists(fixture.path("made")));
        provider.connect({});
        QCOMPARE(provider.stat("kept.txt").size, 4);
    }

    void writeStoppedBetweenBatches_data() {
        QTest::addColumn<int>("chunks");
        QTest::addColumn<int>("stopAfter"); // chunks sent when the stop comes
        QTest::newRow("one chunk, stopped while it is sent") << 1 << 1;
        QTest::newRow("three chunks, stopped after the first") << 3 << 1;
        QTest::newRow("three chunks, stopped after the second") << 3 << 2;
        QTest::newRow("three chunks, stopped while the last is sent") << 3 << 3;
    }
    void writeStoppedBetweenBatches() {
        QFETCH(int, chunks);
        QFETCH(int, stopAfter);
        SftpFixture fixture;
        fixture.write("f.txt", oldContent);
        fixture.write("kept.txt", "kept");
        SFTPProvider provider(fixture.endpoint(), SymlinkMode::skip, 1);
        provider.connect({});
        std::stop_source stop;
        const auto stopAfterSome = [&](qint64 written) {
            if (written >= stopAfter * bigChunk.size())
                stop.request_stop();
        };
        QVERIFY_THROWS_EXCEPTION(CancellationError, writeChunks(provider, "f.txt", QList<QByteArray>(chunks, bigChunk),
                                                                stopAfterSome, stop.get_token()));
        QCOMPARE(readFile(fixture.path("f.txt")), oldContent);
        QCOMPARE(temporaryFilesIn(fixture.root()), QStringList());
        QCOMPARE(provider.stat("kept.txt").size, 4);
    }
};

QTEST_GUILESS_MAIN(TestSftpBatchFaults)
#include "TestSftpBatchFaults.moc"

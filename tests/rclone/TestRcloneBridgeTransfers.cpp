// Streamed reads and uploads and background listings through the real library on local folders.

#include "ProviderContract.h"
#include "TestHome.h"

#include "model/Cancellation.h"
#include "providers/ProviderErrors.h"
#include "rclone/RcloneError.h"
#include "rclone/RcloneTransfers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace ordel;
using namespace ordel::test;

namespace {

/// Yields one chunk, then requests the stop as the writer asks for the next one.
class StoppingStream : public ByteStream {
public:
    explicit StoppingStream(std::stop_source& stop) : stop_(stop) {}
    std::optional<QByteArray> next(std::stop_token) override {
        if (++pulls > 1)
            stop_.request_stop();
        return QByteArray("partial");
    }

private:
    std::stop_source& stop_;
    int pulls = 0;
};

} // namespace

class TestRcloneBridgeTransfers : public QObject {
    Q_OBJECT

    TestHome home;
    QTemporaryDir folder;
    QString fs() const { return ":local:" + folder.path(); }
    QString at(const QString& relative) const { return folder.filePath(relative); }

    QList<qsizetype> chunkSizes(const QString& remote) {
        QList<qsizetype> sizes;
        auto stream = rcloneReadStream(fs(), remote);
        while (const auto chunk = stream->next({}))
            sizes.append(chunk->size());
        return sizes;
    }

private slots:
    void nanoseconds_data() {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("1.25 s after 1970") << QDateTime::fromMSecsSinceEpoch(1250, Qt::UTC) << qint64(1250000000);
        QTest::newRow("before 1970") << QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC) << qint64(-1500000000);
        QTest::newRow("year 3000 is clamped")
            << QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::UTC) << qint64(9223372036854000000);
    }
    void nanoseconds() {
        QFETCH(QDateTime, date);
        QFETCH(qint64, expected);
        QCOMPARE(rcloneNanoseconds(date), expected);
    }

    void readChunks() {
        writeFile(at("empty"), "");
        writeFile(at("exact"), QByteArray(kRcloneReadChunk, 'e'));
        writeFile(at("more"), QByteArray(kRcloneReadChunk * 2 + 5, 'm'));
        QCOMPARE(chunkSizes("empty"), QList<qsizetype>{});
        QCOMPARE(chunkSizes("exact"), QList<qsizetype>{kRcloneReadChunk});
        QCOMPARE(chunkSizes("more"), (QList<qsizetype>{kRcloneReadChunk, kRcloneReadChunk, 5}));
        QVERIFY_THROWS_EXCEPTION(RcloneError, rcloneReadStream(fs(), "missing")->next({}));
    }

    void droppingOrStoppingAReadEndsIt() {
        writeFile(at("large"), QByteArray(kRcloneReadChunk * 40, 'l'));
        {
            auto stream = rcloneReadStream(fs(), "large");
            QVERIFY(stream->next({}).has_value());
        } // dropped after the first chunk: the producer stops and closes its handle
        auto stream = rcloneReadStream(fs(), "large");
        QVERIFY(stream->next({}).has_value());
        std::stop_source stop;
        stop.request_stop();
        QVERIFY_THROWS_EXCEPTION(CancellationError, stream->next(stop.get_token()));
        // The file is still whole and readable: nothing held it open.
        QCOMPARE(readAll(*rcloneReadStream(fs(), "large")).size(), kRcloneReadChunk * 40);
    }

    void uploads() {
        QList<qint64> reported;
        ChunkStream chunks({"12345", "", "678"});
        FileAttributes attributes;
        attributes.expectedSize = 8;
        attributes.modificationDate = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
        QCOMPARE(rcloneWrite(fs(), "u/v.txt", chunks, attributes, [&](qint64 total) { reported.append(total); }, {}), 8);
        QCOMPARE(reported, (QList<qint64>{5, 5, 8}));
        QCOMPARE(readFile(at("u/v.txt")), QByteArray("12345678"));
        QCOMPARE(QFileInfo(at("u/v.txt")).lastModified().toUTC(), *attributes.modificationDate);

        ChunkStream unannounced({"abc"});
        QCOMPARE(rcloneWrite(fs(), "free.txt", unannounced, {}, {}, {}), 3);
        ChunkStream nothing({});
        FileAttributes zero;
        zero.expectedSize = 0;
        QCOMPARE(rcloneWrite(fs(), "zero.txt", nothing, zero, {}, {}), 0);
        QVERIFY(QFileInfo(at("zero.txt")).isFile());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(qAbs(QFileInfo(at("free.txt")).lastModified().secsTo(now)) < 60);
    }

    void shortUploadsAreNeverCommitted() {
        writeFile(at("short/kept.txt"), "old");
        ChunkStream chunks({QByteArray(90, 'x')});
        FileAttributes attributes;
        attributes.expectedSize = 100;
        try {
            rcloneWrite(fs(), "short/kept.txt", chunks, attributes, {}, {});
            QFAIL("committed");
        } catch (const IncompleteTransferError& error) {
            QCOMPARE(error.written, 90);
            QCOMPARE(error.expected, 100);
        }
        QCOMPARE(readFile(at("short/kept.txt")), QByteArray("old"));
        QCOMPARE(QDir(at("short")).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.txt"});
        std::stop_source stop;
        stop.request_stop();
        ChunkStream cancelled({"y"});
        QVERIFY_THROWS_EXCEPTION(CancellationError, rcloneWrite(fs(), "short/kept.txt", cancelled, {}, {}, stop.get_token()));
        QCOMPARE(readFile(at("short/kept.txt")), QByteArray("old"));

        // Stopped half-way: the upload is dropped, not committed.
        std::stop_source halfway;
        StoppingStream stopping(halfway);
        QVERIFY_THROWS_EXCEPTION(CancellationError, rcloneWrite(fs(), "short/kept.txt", stopping, {}, {}, halfway.get_token()));
        QCOMPARE(readFile(at("short/kept.txt")), QByteArray("old"));
        QCOMPARE(QDir(at("short")).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.txt"});
    }

    void listings() {
        for (int i = 0; i < 30; ++i)
            writeFile(at(QStringLiteral("l/d%1/f%2").arg(i % 3).arg(i)), "x");
        const QByteArray json = rcloneListing(fs(), "l", 4, {}, {});
        const QJsonArray list = QJsonDocument::fromJson(json).object().value("list").toArray();
        QCOMPARE(list.size(), 33);
        std::stop_source stop;
        stop.request_stop();
        QVERIFY_THROWS_EXCEPTION(CancellationError, rcloneListing(fs(), "l", 4, {}, stop.get_token()));
        QVERIFY_THROWS_EXCEPTION(RcloneError, rcloneListing(fs(), "nothing-here", 4, {}, {}));
    }
};

QTEST_GUILESS_MAIN(TestRcloneBridgeTransfers)
#include "TestRcloneBridgeTransfers.moc"

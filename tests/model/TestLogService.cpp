// The file logger on real files under a temporary HOME.
#include "TestHome.h"

#include "model/LogService.h"
#include "model/LogStream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace ordel;
using namespace std::chrono_literals;
using test::readFile;

namespace {

// Long enough that the timed write never comes due in a test run, so text found in the file got
// there through its level, the buffer size or stop().
constexpr auto kNeverByTime = std::chrono::hours(1);

// Lines go through one stream shared by the whole process, so leftovers of one test would land in
// the next test's log. A wait of 0ms makes next() come back empty instead of blocking, which ends
// the loop.
void drainStream() {
    while (LogStream::shared().next(0ms)) {
    }
}

// Creates the parent folder too, because a logger that has not been started has not made it yet.
// The size comes from resize(), without writing that many bytes.
void makeFileOfSize(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.resize(size));
}

// Captures what the process writes to standard error while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture() : file_(::open(path_.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600)) {
        // Keeps the real standard error under a second descriptor before dup2 replaces it, so that
        // the destructor can put it back.
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_, STDERR_FILENO);
    }
    ~StandardErrorCapture() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(file_);
        ::unlink(path_.constData());
    }
    QByteArray text() const { return readFile(QString::fromLocal8Bit(path_)); }

private:
    // Must stay declared ahead of file_: members are initialised in declaration order, and opening
    // file_ uses this path. The process id keeps test programs running at the same time apart.
    QByteArray path_ = QFile::encodeName(QDir::tempPath()) + "/ordel-stderr-" + QByteArray::number(::getpid());
    int file_;
    int saved_ = -1;
};

} // namespace

class TestLogService : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestHome> home_;

    QString logPath() const { return home_->file(".local/state/ordel/Ordel.log"); }

private slots:
    void init() {
        // The new home comes first, so that the paths each test computes lie in its own empty
        // folder.
        home_ = std::make_unique<test::TestHome>();
        drainStream();
    }
    void cleanup() { home_.reset(); }

    void defaultPathFollowsTheStateHome() {
        QCOMPARE(LogService::defaultLogFilePath(), logPath());
        // An absolute XDG_STATE_HOME replaces ~/.local/state; the relative one below is ignored,
        // and the path falls back to the home folder.
        qputenv("XDG_STATE_HOME", home_->file("state").toUtf8());
        QCOMPARE(LogService::defaultLogFilePath(), home_->file("state/ordel/Ordel.log"));
        qputenv("XDG_STATE_HOME", "relative/state");
        QCOMPARE(LogService::defaultLogFilePath(), logPath());
        const LogService logger;
        QCOMPARE(logger.rotatedFilePath(), home_->file(".local/state/ordel/Ordel.old.log"));
    }

    void linesHaveDateLevelCategoryAndMessage() {
        LogService logger(logPath(), kNeverByTime);
        // Constructing a logger leaves the disk alone; even the folder appears only with start().
        QVERIFY(!QFileInfo::exists(QFileInfo(logPath()).absolutePath()));
        logger.start();
        LogService::log("two\nlines", LogLevel::info, "App");
        LogService::log("not in the table", LogLevel::error, "Elsewhere");
        logger.stop();
        // The time is in UTC with milliseconds. A line break inside a message is written as it is,
        // so the first entry covers two lines of the file, and a category the logger does not know
        // is still written under its own name.
        const QRegularExpression expected(
            "^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z\\] \\[INFO\\] \\[App\\] two\nlines\n"
            "\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z\\] \\[ERROR\\] \\[Elsewhere\\] not in the table\n$");
        const QString text = QString::fromUtf8(readFile(logPath()));
        QVERIFY2(expected.match(text).hasMatch(), qPrintable(text));
    }

    void warningsAndErrorsAreWrittenAtOnce() {
        LogService logger(logPath(), kNeverByTime);
        logger.start();
        LogService::log("buffered", LogLevel::info, "App");
        // Without this wait an empty file could just mean that the line had not been taken from
        // the stream yet. After it, the line is known to sit in the logger's buffer.
        logger.waitUntilConsumed();
        QCOMPARE(readFile(logPath()), QByteArray());
        LogService::log("failure", LogLevel::error, "App");
        logger.waitUntilConsumed();
        const QList<QByteArray> lines = readFile(logPath()).split('\n');
        // Two lines plus the empty piece after the last line break. The error takes the buffered
        // info line to disk with it, ahead of itself.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith("[INFO] [App] buffered"));
        QVERIFY(lines[1].endsWith("[ERROR] [App] failure"));

        // The threshold may change while the logger runs, and it applies to lines logged from here
        // on.
        logger.setMinLevel(LogLevel::warning);
        const qint64 before = QFileInfo(logPath()).size();
        LogService::log("dropped", LogLevel::info, "App");
        LogService::log("careful", LogLevel::warning, "App");
        logger.waitUntilConsumed();
        // Looks just at the bytes added since the change; a single line break among them shows
        // that the info line was left out.
        const QByteArray added = readFile(logPath()).mid(before);
        QVERIFY(added.endsWith("[WARNING] [App] careful\n"));
        QCOMPARE(added.count('\n'), 1);
    }

    void infoLinesAreWrittenAboutASecondLater() {
        // No interval is given here, so the logger's default one is under test.
        LogService logger(logPath());
        logger.start();
        QElapsedTimer sinceLogged;
        sinceLogged.start();
        LogService::log("later", LogLevel::info, "App");
        LogService::log("with it", LogLevel::info, "App");
        QTRY_VERIFY_WITH_TIMEOUT(!readFile(logPath()).isEmpty(), 10000);
        // The clock was started before the first line was logged, so a write that came too early
        // would show as less than 1000 ms. Finding both lines shows that they went out in one
        // write.
        QVERIFY(sinceLogged.elapsed() >= 1000);
        QCOMPARE(readFile(logPath()).count('\n'), 2);
    }

    void a64KiBBufferIsWrittenAtOnce() {
        LogService logger(logPath(), kNeverByTime);
        logger.start();
        const QString filler(1000, QLatin1Char('x'));
        qint64 buffered = 0;
        int count = 0;
        // The sample prefix serves only for its length, as the timestamp has a fixed width: 40
        // bytes of prefix, 1000 of filler and 1 line break make 1041.
        const qint64 lineSize = QByteArray("[2026-03-14T09:26:53.589Z] [INFO] [App] ").size() + filler.size() + 1;
        // Stops one line short of the threshold. With a threshold of 65536, 62 lines give 64542
        // bytes, which stay in the buffer, and the 63rd brings it to 65583 and causes the write.
        while (buffered + lineSize < LogService::flushThreshold) {
            LogService::log(filler, LogLevel::info, "App");
            buffered += lineSize;
            ++count;
        }
        logger.waitUntilConsumed();
        QCOMPARE(readFile(logPath()), QByteArray());
        LogService::log(filler, LogLevel::info, "App");
        logger.waitUntilConsumed();
        QCOMPARE(QFileInfo(logPath()).size(), buffered + lineSize);
        QCOMPARE(readFile(logPath()).count('\n'), count + 1);
    }

    // Lines logged while no logger exists wait in the shared stream. The level is checked when the
    // logger takes them out, so a threshold set before start() also drops the early info line.
    void linesLoggedBeforeStartAreWrittenAfterItWithTheThresholdThen() {
        LogService::log("early info", LogLevel::info, "App");
        LogService::log("early warning", LogLevel::warning, "App");
        LogService::log("early error", LogLevel::error, "App");
        LogService logger(logPath(), kNeverByTime);
        logger.setMinLevel(LogLevel::warning);
        logger.start();
        logger.stop();
        const QList<QByteArray> lines = readFile(logPath()).split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith("early warning"));
        QVERIFY(lines[1].endsWith("early error"));
    }

    void producersOnManyThreadsKeepTheirOrder() {
        std::vector<std::thread> producers;
        for (int thread = 0; thread < 4; ++thread)
            producers.emplace_back([thread] {
                for (int line = 0; line < 500; ++line)
                    LogService::log(QStringLiteral("%1 %2").arg(thread).arg(line), LogLevel::info, "Sync");
            });
        // With the threads joined before the logger exists, all 2000 lines are in the stream when
        // start() is called, and stop() has to write them all before it returns.
        for (std::thread& producer : producers)
            producer.join();
        LogService logger(logPath(), kNeverByTime);
        logger.start();
        logger.stop();
        // Holds the number expected next from each thread. Lines of different threads may mix
        // freely, but those of one thread must count from 0 to 499 without a gap.
        std::vector<int> nextLine(4, 0);
        const QList<QByteArray> lines = readFile(logPath()).trimmed().split('\n');
        QCOMPARE(lines.size(), 2000);
        for (const QByteArray& line : lines) {
            const QList<QByteArray> words = line.mid(line.lastIndexOf("] ") + 2).split(' ');
            const int thread = words[0].toInt();
            QCOMPARE(words[1].toInt(), nextLine[thread]++);
        }
    }

    void rotationAtStart_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotated");
        QTest::newRow("exactly the limit stays") << LogService::maxFileSize << false;
        QTest::newRow("one byte more is moved aside") << LogService::maxFileSize + 1 << true;
    }

    void rotationAtStart() {
        QFETCH(qint64, size);
        QFETCH(bool, rotated);
        LogService logger(logPath(), kNeverByTime);
        // Both files must be in place before start(), which is where the size is checked.
        makeFileOfSize(logPath(), size);
        test::writeFile(logger.rotatedFilePath(), "older predecessor");
        logger.start();
        logger.stop();
        QCOMPARE(QFileInfo(logPath()).size(), rotated ? 0 : size);
        // The predecessor text is 17 bytes long. Without rotation it stays untouched; with
        // rotation the moved log takes its place.
        QCOMPARE(QFileInfo(logger.rotatedFilePath()).size(), rotated ? size : qint64(17));
    }

    void secondStartReopensTheFile() {
        LogService logger(logPath(), kNeverByTime);
        logger.start();
        // The logger still holds the removed file open, so text would go to a file without a name
        // unless the second start() opened the path again.
        QVERIFY(QFile::remove(logPath()));
        logger.start();
        LogService::log("after the second start", LogLevel::error, "App");
        logger.waitUntilConsumed();
        QVERIFY(readFile(logPath()).endsWith("after the second start\n"));
        logger.stop();
    }

    void unopenableFileIsReportedOncePerStart() {
        QDir().mkpath(logPath()); // a folder where the file belongs
        LogService logger(logPath(), kNeverByTime);
        QByteArray reported;
        {
            StandardErrorCapture capture;
            logger.start();
            LogService::log("goes nowhere", LogLevel::error, "App");
            logger.waitUntilConsumed();
            logger.start();
            // Read inside the block, because the capture deletes its file when it ends.
            reported = capture.text();
        }
        const QByteArray line = "[Ordel] File logging disabled — cannot open " + QFile::encodeName(logPath())
                                + ": " + std::strerror(EISDIR) + "\n";
        // Two starts give two reports; the error line logged between them adds none.
        QCOMPARE(reported, line + line);
        // Logging and stopping must also work while no file could be opened.
        LogService::log("still logging", LogLevel::error, "App");
        logger.stop();
    }
};

QTEST_GUILESS_MAIN(TestLogService)
#include "TestLogService.moc"

// The texts of the run views: remaining time and the end time against a fixed present, the
// transfer speed, the report's outcome and the errors copied as text.

#include "TestMain.h"
#include "app/RunFormatting.h"

#include <QTest>

using namespace ordel;

namespace {

// Passed to the calls explicitly, so the expected texts do not follow the machine's default
// locale.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// A moment in March 2026 in the system's own time zone, since no time spec is given; the end times
// are shown in local time.
QDateTime localAt(int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

SyncError errorAt(const QString& path, const QString& message) {
    SyncError error;
    error.id = QUuid::createUuid();
    error.path = path;
    error.message = message;
    return error;
}

} // namespace

class TestRunFormatting : public QObject {
    Q_OBJECT
private slots:
    void remaining_data() {
        QTest::addColumn<int>("secondsAway");
        QTest::addColumn<QString>("expected");
        // Minutes are rounded to the nearest: 90 / 60 is 1.5 and becomes 2, while 61 s below is
        // 1.02 and becomes 1. Under a minute the seconds are shown as they are.
        QTest::newRow("90 s rounds to 2 minutes") << 90 << "2 min";
        QTest::newRow("45 s stays") << 45 << "45 s";
        QTest::newRow("past end is zero") << -30 << "0 s";
        QTest::newRow("just over a minute") << 61 << "1 min";
        // 7322 s is 2 h and 122 s; the rest is 2 min 2 s, and the odd seconds are dropped from the
        // text.
        QTest::newRow("long run") << 7322 << "2 h 2 min";
    }
    void remaining() {
        QFETCH(int, secondsAway);
        const QDateTime now = localAt(10, 12, 0);
        QTEST(formatDuration(remainingSeconds(now.addSecs(secondsAway), now)), "expected");
    }

    void endTimes_data() {
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("expected");
        // The present in this test is 23:50 on the 10th, so this end already lies behind it; the
        // calendar date alone picks the form, and the same date gives the bare time.
        QTest::newRow("later today") << localAt(10, 15, 45) << "3:45 PM";
        // Only 20 minutes after 23:50, yet called tomorrow, because the date has changed.
        QTest::newRow("tomorrow") << localAt(11, 0, 10) << "tomorrow 12:10 AM";
        QTest::newRow("two days away") << localAt(12, 9, 5) << "Thu 12 Mar 9:05 AM";
    }
    void endTimes() {
        QFETCH(QDateTime, end);
        const QDateTime now = localAt(10, 23, 50);
        QString text = endTimeText(end, now, english);
        // Newer locale data puts a narrow no-break space before AM/PM.
        text.replace(QChar(0x202F), QLatin1Char(' '));
        QTEST(text, "expected");
    }
    void endTimeIsLocal() {
        const QDateTime now = localAt(10, 8, 0);
        const QDateTime end = localAt(10, 9, 30);
        // UTC arguments must be converted before the day and the hour are taken from them, or the
        // text would shift by the zone's offset.
        QCOMPARE(endTimeText(end.toUTC(), now.toUTC(), english), endTimeText(end, now, english));
    }

    // The bare C locale writes "15:45:00"; the end reads like every other time of the program.
    void endTimeOfTheBareLocaleReadsAsUsEnglish() {
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        const QDateTime now = localAt(10, 8, 0);
        const QString shown = endTimeText(localAt(10, 15, 45), now);
        // Restored before the comparison, since a failing QCOMPARE returns at once and would leave
        // the C locale set for the slots that follow.
        QLocale::setDefault(before);
        QCOMPARE(shown, endTimeText(localAt(10, 15, 45), now, english));
    }

    void byteCounts_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << qint64(0) << "0 bytes";
        QTest::newRow("one") << qint64(1) << "1 byte";
        QTest::newRow("a few") << qint64(2) << "2 bytes";
        QTest::newRow("below a kilobyte") << qint64(999) << "999 bytes";
        // Units are decimal: the step is at 1000 bytes, not 1024, and from there on one decimal is
        // shown.
        QTest::newRow("a kilobyte") << qint64(1000) << "1.0 kB";
        QTest::newRow("megabytes") << qint64(1'500'000) << "1.5 MB";
    }
    void byteCounts() {
        QFETCH(qint64, bytes);
        QTEST(formatByteCount(bytes), "shown");
    }

    void speeds() {
        QCOMPARE(speedText(0, 10), std::nullopt);
        // Half a second is too short a span to give a speed, even with bytes moved; 2 s below
        // gives 5,000,000 / 2 = 2.5 MB/s.
        QCOMPARE(speedText(5'000'000, 0.5), std::nullopt);
        QCOMPARE(speedText(5'000'000, 2), std::optional(QStringLiteral("2.5 MB/s")));
    }

    void outcomes() {
        QCOMPARE(runOutcome(std::nullopt), RunOutcome::none);
        SyncResult result;
        QCOMPARE(runOutcome(result), RunOutcome::done);
        result.errors.push_back(errorAt("a", "m"));
        QCOMPARE(runOutcome(result), RunOutcome::errors);
        result.cancelled = false;
        QCOMPARE(runOutcome(result), RunOutcome::errors);
        // Cancelling outranks errors: the error added above is still in the result.
        result.cancelled = true;
        QCOMPARE(runOutcome(result), RunOutcome::cancelled);
    }

    void errorText() {
        // An error is its path and message on two lines, with a blank line between errors and no
        // line break at the end. Without a path, as in the next check, the message stands alone.
        QCOMPARE(errorListText({errorAt("a/x", "m1"), errorAt("b/y", "m2")}), QStringLiteral("a/x\nm1\n\nb/y\nm2"));
        QCOMPARE(errorListText({errorAt({}, "the target is full")}), QStringLiteral("the target is full"));
        QCOMPARE(errorListText({}), QString());
    }
};

ORDEL_GUILESS_TEST_MAIN(TestRunFormatting)
#include "TestRunFormatting.moc"

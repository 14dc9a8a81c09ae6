// How a log view follows a job's run log: from the line numbers alone it tells an append, a cut
// at the top and a new log apart; the application state numbers the lines so that a replaced
// log never continues the old one.

#include "TestMain.h"
#include "app/LogListUpdate.h"
#include "app/RunLog.h"

#include <QTest>

using namespace ordel;
using Kind = LogListUpdate::Kind;

Q_DECLARE_METATYPE(ordel::LogListUpdate)

class TestLogListUpdate : public QObject {
    Q_OBJECT
private slots:
    // A row gives the first number and the count of the lines shown, then the same for the log. In
    // an expected edit the first number is how many lines to remove at the top and the second how
    // many shown lines stay; the log's lines after those are appended.
    void plans_data() {
        QTest::addColumn<qint64>("shownFirst");
        QTest::addColumn<qsizetype>("shownCount");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<LogListUpdate>("expected");
        QTest::newRow("both empty") << qint64(0) << qsizetype(0) << qint64(0) << qsizetype(0) << LogListUpdate{};
        // Nothing is shown yet, so the log may start at any number, here 7, without forcing a
        // rebuild.
        QTest::newRow("first lines") << qint64(0) << qsizetype(0) << qint64(7) << qsizetype(3) << LogListUpdate{Kind::edit, 0, 0};
        QTest::newRow("emptied") << qint64(0) << qsizetype(4) << qint64(4) << qsizetype(0) << LogListUpdate{Kind::rebuild, 0, 0};
        QTest::newRow("same lines") << qint64(5) << qsizetype(4) << qint64(5) << qsizetype(4) << LogListUpdate{};
        QTest::newRow("appended") << qint64(5) << qsizetype(4) << qint64(5) << qsizetype(6) << LogListUpdate{Kind::edit, 0, 4};
        QTest::newRow("cut and appended") << qint64(0) << qsizetype(4) << qint64(2) << qsizetype(3)
                                          << LogListUpdate{Kind::edit, 2, 2};
        // The log starts right behind the last shown line, 3. That is still an edit, which removes
        // all four lines and keeps none.
        QTest::newRow("new log after the old one") << qint64(0) << qsizetype(4) << qint64(4) << qsizetype(1)
                                                   << LogListUpdate{Kind::edit, 4, 0};
        QTest::newRow("numbers went back") << qint64(10) << qsizetype(4) << qint64(3) << qsizetype(4)
                                           << LogListUpdate{Kind::rebuild, 0, 0};
        QTest::newRow("beyond the shown lines") << qint64(0) << qsizetype(4) << qint64(9) << qsizetype(2)
                                                << LogListUpdate{Kind::rebuild, 0, 0};
        QTest::newRow("fewer lines than kept") << qint64(0) << qsizetype(4) << qint64(1) << qsizetype(2)
                                               << LogListUpdate{Kind::rebuild, 0, 0};
    }
    void plans() {
        QFETCH(qint64, shownFirst);
        QFETCH(qsizetype, shownCount);
        QFETCH(qint64, first);
        QFETCH(qsizetype, count);
        // QTEST fetches the expected column by its name, so it is not fetched above.
        QTEST(planLogListUpdate({shownFirst, shownCount}, first, count), "expected");
    }

    void selections_data() {
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<qsizetype>("removed");
        QTest::addColumn<TextRange>("expected");
        // The selection moves up by the 8 characters removed: 20 - 8 = 12, with its length
        // unchanged.
        QTest::newRow("after the cut moves up") << qsizetype(20) << qsizetype(5) << qsizetype(8) << TextRange{12, 5};
        // The selection covers characters 4 to 13. The cut takes 4 to 7, and the other six now
        // begin at 0.
        QTest::newRow("began in the cut") << qsizetype(4) << qsizetype(10) << qsizetype(8) << TextRange{0, 6};
        // Nothing of the selection survives, so it collapses to an empty one at the start.
        QTest::newRow("inside the cut") << qsizetype(2) << qsizetype(3) << qsizetype(8) << TextRange{0, 0};
        QTest::newRow("nothing cut") << qsizetype(2) << qsizetype(3) << qsizetype(0) << TextRange{2, 3};
    }
    void selections() {
        QFETCH(qsizetype, start);
        QFETCH(qsizetype, length);
        QFETCH(qsizetype, removed);
        QTEST(shiftedSelection({start, length}, removed), "expected");
    }

    void characterCount() {
        const QList<LogLine> lines{{"ab", LogLine::Kind::info}, {"", LogLine::Kind::error}, {"cde", LogLine::Kind::copied}};
        QCOMPARE(leadingCharacters(lines, 0), 0);
        QCOMPARE(leadingCharacters(lines, 2), 4);
        // A number beyond the end counts all three lines: 3 + 1 + 4 = 8.
        QCOMPARE(leadingCharacters(lines, 9), 8);
        // A line counts as it is shown: "\r" takes two characters.
        QCOMPARE(leadingCharacters({{"a\rb", LogLine::Kind::copied}}, 1), 5);
    }

    // The cut of a long log reports what it removed, which numbers the lines on.
    void cutReportsDropped() {
        QList<LogLine> log;
        // Exactly kRunLogLimit lines still fit, so the first append drops nothing.
        std::vector<LogLine> batch(qsizetype(kRunLogLimit), LogLine{"x", LogLine::Kind::copied});
        QCOMPARE(appendRunLog(log, batch), 0);
        // One line over the limit cuts the log down to kRunLogKept, not just back to the limit.
        // The returned number is what was removed.
        QCOMPARE(appendRunLog(log, {LogLine{"y", LogLine::Kind::copied}}), kRunLogLimit + 1 - kRunLogKept);
        QCOMPARE(log.size(), kRunLogKept);
        // The cut is made at the top, so the newest line survives.
        QCOMPARE(log.last().text, QStringLiteral("y"));
    }
};

ORDEL_GUILESS_TEST_MAIN(TestLogListUpdate)
#include "TestLogListUpdate.moc"

/*
 * Pins down two locale-dependent display texts: how far a moment lies from the present, and a
 * count in its compact and full forms. Each table-driven slot reads rows from the function of the
 * same name with _data added, and passes the locale explicitly, so the machine's language cannot
 * change a result. The two slots at the end work on process-wide state instead, the LC_ALL
 * variable and the display clock, and put it back as they go, because later slots run in the same
 * process.
 */
#include "TestMain.h"
#include "app/RelativeText.h"

#include <QTest>

using namespace ordel;

class TestRelativeText : public QObject {
    Q_OBJECT

    const QDateTime now = QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC);

private slots:
    void relativeDates_data() {
        QTest::addColumn<qint64>("offsetSeconds");
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same moment") << qint64(0) << QByteArray("en_US") << "now";
        QTest::newRow("30 s ago") << qint64(-30) << QByteArray("en_US") << "30 seconds ago";
        QTest::newRow("59 s ago stays in seconds") << qint64(-59) << QByteArray("en_US") << "59 seconds ago";
        QTest::newRow("1 min ago") << qint64(-60) << QByteArray("en_US") << "1 minute ago";
        // Units are cut, not rounded: 119 / 60 leaves 1 whole minute, although 2 would be nearer.
        QTest::newRow("119 s ago cuts to 1 min") << qint64(-119) << QByteArray("en_US") << "1 minute ago";
        QTest::newRow("3 h ago") << qint64(-3 * 3600 - 59) << QByteArray("en_US") << "3 hours ago";
        QTest::newRow("23 h ago is still hours") << qint64(-23 * 3600) << QByteArray("en_US") << "23 hours ago";
        QTest::newRow("one day ago is named") << qint64(-86400) << QByteArray("en_US") << "yesterday";
        QTest::newRow("one day ahead is named") << qint64(86400) << QByteArray("en_US") << "tomorrow";
        QTest::newRow("3 days ago") << qint64(-3 * 86400) << QByteArray("en_US") << "3 days ago";
        // Weeks take over from days once 7 have passed: 8 / 7 is 1, which has a name of its own,
        // and the 15 days below give 2, which is written as a number.
        QTest::newRow("8 days ago is last week") << qint64(-8 * 86400) << QByteArray("en_US") << "last week";
        QTest::newRow("2 weeks ago") << qint64(-15 * 86400) << QByteArray("en_US") << "2 weeks ago";
        QTest::newRow("2 months ago") << qint64(-61 * 86400) << QByteArray("en_US") << "2 months ago";
        QTest::newRow("2 years ago") << qint64(-800 * 86400) << QByteArray("en_US") << "2 years ago";
        QTest::newRow("in 2 hours") << qint64(2 * 3600) << QByteArray("en_US") << "in 2 hours";
        QTest::newRow("French, yesterday") << qint64(-86400) << QByteArray("fr_FR") << "hier";
        QTest::newRow("German, 3 hours ago") << qint64(-3 * 3600) << QByteArray("de_DE") << "vor 3 Stunden";
    }
    void relativeDates() {
        QFETCH(qint64, offsetSeconds);
        QFETCH(QByteArray, locale);
        QFETCH(QString, expected);
        QCOMPARE(relativeDateText(now.addSecs(offsetSeconds), now, locale), expected);
    }

    void counts_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("full");
        QTest::newRow("zero") << qint64(0) << QByteArray("en_US") << "0" << "0";
        QTest::newRow("below a thousand") << qint64(999) << QByteArray("en_US") << "999" << "999";
        QTest::newRow("1234") << qint64(1234) << QByteArray("en_US") << "1.2K" << "1,234";
        QTest::newRow("a million and a half") << qint64(1500000) << QByteArray("en_US") << "1.5M" << "1,500,000";
        // German has no short form for thousands in the locale data, so the compact text keeps all
        // digits, ungrouped, while the full text groups them with a point.
        QTest::newRow("German grouping") << qint64(1234) << QByteArray("de_DE") << "1234" << "1.234";
    }
    void counts() {
        QFETCH(qint64, count);
        QFETCH(QByteArray, locale);
        QFETCH(QString, compact);
        QFETCH(QString, full);
        QCOMPARE(compactCountText(count, locale), compact);
        QCOMPARE(countText(count, locale), full);
    }

    void posixLocaleFormatsAsUsEnglish() {
        // The C environment of a service or a CI job still gets grouped numbers and English dates.
        const QByteArray saved = qgetenv("LC_ALL");
        qputenv("LC_ALL", "C");
        const QByteArray locale = formattingLocale();
        // A null array means the variable was unset, which differs from set but empty, so each
        // case is restored as it was. This comes before the checks because QSKIP and QCOMPARE
        // return from the function.
        saved.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", saved);
        // A name such as en_US_POSIX passes this guard and then fails the exact comparison, so
        // only an unrelated locale skips the test.
        if (!locale.startsWith("en_US"))
            QSKIP("ICU read its default locale before the environment changed");
        QCOMPARE(locale, QByteArray("en_US"));
    }

    void injectedClock() {
        setDisplayClock([this] { return now; });
        QCOMPARE(displayNow(), now);
        // An empty function brings the real clock back; the lambda holds this and must not outlive
        // the test object.
        setDisplayClock({});
        QVERIFY(qAbs(displayNow().secsTo(QDateTime::currentDateTimeUtc())) < 5);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestRelativeText)
#include "TestRelativeText.moc"

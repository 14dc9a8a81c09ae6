/*
 * Checks how editor values become text and how typed or preset text becomes settings: durations,
 * dates, SFTP summaries, ports and filter patterns. Most cases are tables: Qt Test runs a _data()
 * function first, then calls the test of the same name for each row, and QFETCH reads the columns
 * by name, so names and types must match in both. The tests share one piece of state, the
 * process's default locale, which the date formatter test changes and then puts back.
 */
#include "TestMain.h"
#include "app/EditorFormatting.h"
#include "app/FilterListEditing.h"

#include <QTest>
#include <QTimeZone>

#include <limits>

using namespace ordel;

class TestEditorText : public QObject {
    Q_OBJECT

private slots:
    void minutesSeconds_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00";
        // Fractions are cut off here, whereas formatDuration() rounds: 59.5 becomes "1 min" there.
        QTest::newRow("truncated") << 59.9 << "0:59";
        QTest::newRow("one minute one") << 61.0 << "1:01";
        // Minutes keep counting past 59, as there is no hours field.
        QTest::newRow("no hours field") << 3600.0 << "60:00";
        QTest::newRow("hundred minutes") << 6000.0 << "100:00";
        // NaN and infinity have no meaningful integer value, so both are shown as zero.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0:00";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0:00";
        // Huge values are capped before the conversion to an integer: 153333333333333333 * 60 + 20
        // = 9.2e18, just below the signed 64-bit limit of about 9.22e18.
        QTest::newRow("beyond 64 bits") << 1e300 << "153333333333333333:20";
    }
    void minutesSeconds() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatMinutesSeconds(seconds), text);
    }

    void durations_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds only") << 59.4 << "59 s";
        QTest::newRow("rounds up to a minute") << 59.5 << "1 min";
        QTest::newRow("minutes only") << 120.0 << "2 min";
        QTest::newRow("minutes and seconds") << 61.0 << "1 min 1 s";
        // Rounding comes before the split into units: 3599.5 becomes 3600, which is one full hour.
        // Splitting first could give "59 min 60 s".
        QTest::newRow("rounds up to an hour") << 3599.5 << "1 h";
        QTest::newRow("second below the smallest unit") << 3601.0 << "1 h";
        // 3725 s is 1 h 2 min 5 s. Once there are hours the seconds are dropped, and a zero minute
        // part is left out, as with 3601.
        QTest::newRow("seconds absorbed") << 3725.0 << "1 h 2 min";
        QTest::newRow("not finite") << std::numeric_limits<double>::quiet_NaN() << "0 s";
    }
    void durations() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatDuration(seconds), text);
    }

    void shortDateTimes_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("text");
        // Given without a zone, so this is local time. The 41 seconds must not appear in the short
        // format.
        const QDateTime lateInYear(QDate(2024, 12, 28), QTime(23, 58, 41));
        const QDateTime morning(QDate(2025, 3, 5), QTime(9, 5));
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("US evening") << us << lateInYear << "12/28/24 11:58 PM";
        QTest::newRow("US morning") << us << morning << "3/5/25 9:05 AM";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << lateInYear << "28.12.24 23:58";
        QTest::newRow("British") << QLocale(QLocale::English, QLocale::UnitedKingdom) << morning << "05/03/2025 09:05";
        // The same instant given in another zone is still shown in local time.
        QTest::newRow("other zone") << us << morning.toTimeZone(QTimeZone(5 * 3600 + 1800)) << "3/5/25 9:05 AM";
    }
    void shortDateTimes() {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, date);
        QFETCH(QString, text);
        // Newer locale data puts a narrow no-break space before AM/PM.
        QCOMPARE(ShortDateTimeFormatter(locale).string(date).replace(QChar(0x202F), u' '), text);
    }

    // The shared formatter keeps the locale it was made with. Both its address and its output are
    // compared, so neither a replacement nor a changed format goes unnoticed.
    void oneDateFormatterForTheProcess() {
        const QDateTime date(QDate(2024, 12, 28), QTime(23, 58));
        const ShortDateTimeFormatter& first = shortDateTimeFormatter();
        const QString before = first.string(date);
        const QLocale previous;
        // Picks a language that differs from the current default, so that the change is real on
        // any machine.
        QLocale::setDefault(QLocale(previous.language() == QLocale::German ? QLocale::French : QLocale::German));
        // A later change of the default locale does not reach the formatter made before it.
        QCOMPARE(&shortDateTimeFormatter(), &first);
        QCOMPARE(shortDateTimeFormatter().string(date), before);
        QLocale::setDefault(previous);
    }

    // The endpoint is given no user name, and the summary shows root.
    void sftpSummaries_data() {
        QTest::addColumn<std::optional<QString>>("host");
        QTest::addColumn<std::optional<qint64>>("port");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("host only") << std::optional<QString>("nas") << std::optional<qint64>() << "" << "root@nas/";
        QTest::newRow("port and path") << std::optional<QString>("nas") << std::optional<qint64>(2222) << "/data"
                                       << "root@nas:2222/data";
        // 22 is the standard SSH port, so it is left out just like a missing port.
        QTest::newRow("port 22 hidden") << std::optional<QString>("nas") << std::optional<qint64>(22) << "/d" << "root@nas/d";
        // The path is appended as it stands, without a separator, so "d" runs into the host name.
        QTest::newRow("relative path follows") << std::optional<QString>("nas") << std::optional<qint64>() << "d" << "root@nasd";
        QTest::newRow("empty host") << std::optional<QString>("") << std::optional<qint64>() << "/d"
                                    << "Set Up SFTP Server…";
    }
    void sftpSummaries() {
        QFETCH(std::optional<QString>, host);
        QFETCH(std::optional<qint64>, port);
        QFETCH(QString, path);
        QFETCH(QString, text);
        Endpoint endpoint;
        endpoint.type = EndpointType::sftp;
        endpoint.sftpHost = host;
        endpoint.sftpPort = port;
        endpoint.path = path;
        QCOMPARE(sftpSummary(endpoint), text);
    }

    void ports_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<std::optional<qint64>>("port");
        // Valid but without a port: isValid and port answer different questions, so a caller has
        // to look at both.
        QTest::newRow("empty: no port") << "" << true << std::optional<qint64>();
        QTest::newRow("2222") << "2222" << true << std::optional<qint64>(2222);
        // An explicit plus sign is accepted; the result is the plain number.
        QTest::newRow("plus sign") << "+22" << true << std::optional<qint64>(22);
        QTest::newRow("upper bound") << "65535" << true << std::optional<qint64>(65535);
        QTest::newRow("zero") << "0" << false << std::optional<qint64>();
        // The accepted range is 1 to 65535, with both bounds included.
        QTest::newRow("above range") << "65536" << false << std::optional<qint64>();
        QTest::newRow("negative") << "-1" << false << std::optional<qint64>();
        QTest::newRow("letters") << "22a" << false << std::optional<qint64>();
        // Blanks are rejected, not trimmed.
        QTest::newRow("trailing blank") << "22 " << false << std::optional<qint64>();
    }
    void ports() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(std::optional<qint64>, port);
        const PortEntry entry = parsePortText(text);
        QCOMPARE(entry.isValid, valid);
        QCOMPARE(entry.port, port);
    }

    void presets() {
        // The sums further down rest on these counts: a pattern added to the macos or dev preset
        // also changes the expected 8 or 24.
        QCOMPARE(presetPatterns(FilterPreset::macos).size(), 7);
        QCOMPARE(presetPatterns(FilterPreset::dev).size(), 23);
        QCOMPARE(presetPatterns(FilterPreset::media).size(), 5);
        const QStringList once = appendMissingPatterns({}, presetPatterns(FilterPreset::macos));
        // Applying a preset a second time adds nothing.
        QCOMPARE(appendMissingPatterns(once, presetPatterns(FilterPreset::macos)), once);
        const QStringList withExisting = appendMissingPatterns({"x", ".DS_Store"}, presetPatterns(FilterPreset::macos));
        // 2 existing + 7 from the preset - 1 already there = 8. The existing entries keep their
        // places at the front.
        QCOMPARE(withExisting.size(), 8);
        QCOMPARE(withExisting.mid(0, 2), (QStringList{"x", ".DS_Store"}));
        // The comparison is case-sensitive, so ".ds_store" doesn't stand in for ".DS_Store".
        QVERIFY(appendMissingPatterns({".ds_store"}, presetPatterns(FilterPreset::macos)).contains(".DS_Store"));
        const QStringList cleared = appendMissingPatterns({""}, presetPatterns(FilterPreset::dev));
        QCOMPARE(cleared.first(), QString());
        // The existing entry is kept as the first one: 1 + 23 = 24.
        QCOMPARE(cleared.size(), 24);
    }

    void notes() {
        const FilterSet none;
        const FilterSet withIncludes{{"a", ""}, {}, {}};
        QCOMPARE(pairIncludesNote(none, withIncludes).key, QString("filters.includes.note"));
        QVERIFY(!pairIncludesNote(none, withIncludes).isWarning);
        const FilterNote replace = pairIncludesNote(withIncludes, withIncludes);
        QCOMPARE(replace.count, std::optional<qint64>(1));
        QVERIFY(replace.isWarning);
        // The two arguments are not interchangeable: includes only in the first set give this key,
        // includes only in the second give the plain note above.
        QCOMPARE(pairIncludesNote(withIncludes, none).key, QString("filters.pair.includes.keep %lld"));
        QVERIFY(!newestOnlyNote(SyncMode::twoWay, {""}).isWarning);
        QVERIFY(newestOnlyNote(SyncMode::twoWay, {"", "*.psd"}).isWarning);
        // The same pattern warns in two-way mode but not in mirror mode.
        QVERIFY(!newestOnlyNote(SyncMode::mirror, {"*.psd"}).isWarning);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestEditorText)
#include "TestEditorText.moc"

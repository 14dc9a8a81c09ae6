/*
 * Fixes the exact JSON bytes in which the records for a pair of endpoints are stored, and what
 * reading accepts. Tests of the written form get their bytes from written(), which writes into a
 * memory buffer, and read them back, so writer and reader are held to each other as well as to
 * literal texts. Dates are milliseconds in the program but seconds with a fraction in the file,
 * which is why number formatting has a test of its own. Reading is tolerant of layout, key order
 * and unknown keys, but returns nothing at all for malformed input.
 */
#include "compare/BaselineFile.h"

#include <QBuffer>
#include <QLocale>
#include <QTest>

#include <cmath>
#include <random>

using namespace ordel;

namespace {

QDateTime at(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC); }

// The quote in the first endpoint makes every written text exercise the escaping of endpoints too.
const QStringList kEndpoints{QStringLiteral("sftp://@:22/s\"x"), QStringLiteral("rclone:///t")};

QByteArray written(const BaselineRecords& records, const QStringList& endpoints = kEndpoints) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BaselineFile::write(buffer, endpoints, records);
    return buffer.data();
}

} // namespace

class TestBaselineFile : public QObject {
    Q_OBJECT

private slots:
    // Files written by earlier versions must read back, and be written again, byte for byte.
    void storedFormat_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<BaselineRecord>("record");
        QTest::addColumn<QByteArray>("bytes");
        // Left open after the brace of "records"; the three braces at the end of each row close
        // the record, the records and the document.
        const QByteArray head = R"({"endpoints":["sftp://@:22/s\"x","rclone:///t"],"records":{)";
        QTest::newRow("fractional seconds")
            << "a/file.txt" << BaselineRecord{12, at(1700000000250), at(1700000001750), false}
            << head + R"("a/file.txt":{"size":12,"sourceDate":1700000000.25,"targetDate":1700000001.75,"isDirectory":false}}})";
        // The shortest form wins, so 1700000000 s becomes 1.7e+09, and reading has to understand
        // exponents.
        QTest::newRow("whole seconds in exponent form")
            << "a" << BaselineRecord{0, at(1700000000000), at(1700000000000), true}
            << head + R"("a":{"size":0,"sourceDate":1.7e+09,"targetDate":1.7e+09,"isDirectory":true}}})";
        QTest::newRow("escapes and UTF-8")
            << QString::fromUtf8("caf\u00e9/\U0001F600 \"q\" \\ \t\x01\x1f\x7f")
            << BaselineRecord{123456789012, at(-123), at(0), false}
            << head + "\"caf\xc3\xa9/\xf0\x9f\x98\x80 \\\"q\\\" \\\\ \\u0009\\u0001\\u001f\x7f\""
                   + R"(:{"size":123456789012,"sourceDate":-0.123,"targetDate":0,"isDirectory":false}}})";
        QTest::newRow("small numbers")
            << "e" << BaselineRecord{5, at(100000000), at(1000), false}
            << head + R"("e":{"size":5,"sourceDate":1e+05,"targetDate":1,"isDirectory":false}}})";
        // 9007199254740993 is 2^53 + 1, which a double would turn into ...992, so sizes must not
        // pass through floating point in either direction.
        QTest::newRow("sizes beyond a double's integers")
            << "f" << BaselineRecord{9007199254740993, at(253402300799999), at(1), false}
            << head + R"("f":{"size":9007199254740993,"sourceDate":253402300799.999,"targetDate":0.001,"isDirectory":false}}})";
    }
    void storedFormat() {
        QFETCH(QString, path);
        QFETCH(BaselineRecord, record);
        QFETCH(QByteArray, bytes);
        BaselineRecords records;
        records.insert(path, record);
        QCOMPARE(written(records), bytes);
        const std::optional<BaselineFile::Contents> read = BaselineFile::read(bytes);
        QVERIFY(read);
        QCOMPARE(read->endpoints, kEndpoints);
        QCOMPARE(read->records, records);
    }

    // A large memory is written in pieces on several threads; the bytes stay those of one pass
    // over the records in the table's order.
    void largeMemoryKeepsTheOnePassBytes() {
        BaselineRecords records;
        for (int i = 0; i < 30000; ++i)
            records.insert(QStringLiteral("folder %1/file %2.txt").arg(i % 97).arg(i),
                           {i, at(1700000000000 + qint64(i) * 1001), at(1600000000000 - i), i % 5 == 0});
        // An empty memory ends in "}}", one brace for the records and one for the document.
        // Without these two bytes it is the common prefix of any memory with the same endpoints.
        const QByteArray head = written({});
        QByteArray expected = head.chopped(2);
        // The expected text is built by walking the same table, because the file follows the
        // table's order rather than a sorted one.
        for (auto it = records.values().begin(); it != records.values().end(); ++it) {
            BaselineRecords one;
            one.insert(it.key(), *it);
            if (it != records.values().begin())
                expected += ',';
            // Writing one record alone and cutting the prefix and the closing "}}" leaves just its
            // name and value.
            expected += written(one).mid(head.size() - 2).chopped(2);
        }
        expected += "}}";
        QCOMPARE(written(records), expected);
        QCOMPARE(BaselineFile::read(expected)->records, records);
    }

    // The number form is the one the memory has always had: Qt's shortest 'g' form.
    void numbersMatchTheEarlierForm() {
        // A fixed seed gives the same values in every run, so a failure can be repeated.
        std::mt19937_64 random(7);
        std::vector<double> values{0.0, -0.0, 1, 10, 1e5, 123456, 1e15, 1e16, 1.5e17, 1e21, 123456789012345678.0,
                                   1e-5, 1e-4, 0.0001234, 0.001, 978307200, -123.456, 1e100, 5e-324,
                                   12345678901234567890.0, 0.5, 1.25e-3};
        for (int i = 0; i < 200000; ++i)
            values.push_back(double(qint64(random() % 8'000'000'000'000ULL) - 1'000'000'000'000LL) / 1000.0);
        // Whole seconds and round numbers of milliseconds, up to where a double grows coarser
        // than a millisecond.
        for (int i = 0; i < 20000; ++i)
            values.push_back(double(qint64(random() % 20'000'000'000ULL) * qint64(std::pow(10, i % 7))) / 1000.0);
        // At 2^43 = 8796093022208 the spacing of doubles goes from about 0.00098 to 0.00195, past
        // a millisecond. The values lie just below, on and just above that point, and on the
        // negative side.
        for (double value : {8796093022207.999, 8796093022208.0, 8796093022208.001, -8796093022207.5, 1e9, 1e-3})
            values.push_back(value);
        for (double value : values)
            QCOMPARE(BaselineFile::shortestNumber(value), QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
    }

    // A name whose bytes are not UTF-8 is held with lone surrogates; the memory keeps them.
    void loneSurrogatesRoundTrip() {
        const QString path = QStringLiteral("caf") + QChar(char16_t(0xDCE9)) + QStringLiteral("/x") + QChar(char16_t(0xD800));
        BaselineRecords records;
        records.insert(path, {1, at(1000), at(2000), false});
        const QByteArray bytes = written(records);
        QVERIFY(bytes.contains(R"("caf\udce9/x\ud800")"));
        QCOMPARE(BaselineFile::read(bytes)->records, records);
    }

    void readsAnyJsonLayout() {
        const QByteArray bytes = " {\n \"records\" : { \"\\u0041\\/b\" : { \"isDirectory\" : true , \"more\" : [1, {\"x\": null}],"
                                 " \"targetDate\" : 2E0, \"sourceDate\" : 1.5 , \"size\" : 3 } } , \"extra\" : \"\\\"\","
                                 " \"endpoints\" : [ \"a\" , \"b\" ] }\r\n";
        const std::optional<BaselineFile::Contents> read = BaselineFile::read(bytes);
        QVERIFY(read);
        QCOMPARE(read->endpoints, (QStringList{"a", "b"}));
        QCOMPARE(read->records.value("A/b"), (BaselineRecord{3, at(1500), at(2000), true}));
    }

    // The rows cover broken JSON as well as valid JSON of the wrong shape, such as a size given as
    // text or missing endpoints.
    void refusesWhatIsNotTheForm_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray record = R"({"size":1,"sourceDate":1,"targetDate":2,"isDirectory":false})";
        QTest::newRow("empty") << QByteArray();
        // The record itself is complete; only the two closing braces after it are missing.
        QTest::newRow("cut short") << QByteArray(R"({"endpoints":["a","b"],"records":{"x":)") + record;
        QTest::newRow("trailing text") << QByteArray(R"({"endpoints":[],"records":{}} x)");
        QTest::newRow("control character in a name") << QByteArray("{\"endpoints\":[],\"records\":{\"a\tb\":") + record + "}}";
        QTest::newRow("bad escape") << QByteArray(R"({"endpoints":["\q"],"records":{}})");
        QTest::newRow("short \\u escape") << QByteArray(R"({"endpoints":["\u12"],"records":{}})");
        QTest::newRow("plus sign") << QByteArray(R"({"endpoints":[],"records":{"x":{"size":+1,"sourceDate":1,"targetDate":2,"isDirectory":false}}})");
        QTest::newRow("size as text") << QByteArray(R"({"endpoints":[],"records":{"x":{"size":"1","sourceDate":1,"targetDate":2,"isDirectory":false}}})");
        QTest::newRow("isDirectory as number") << QByteArray(R"({"endpoints":[],"records":{"x":{"size":1,"sourceDate":1,"targetDate":2,"isDirectory":0}}})");
        QTest::newRow("records as array") << QByteArray(R"({"endpoints":[],"records":[]})");
        QTest::newRow("endpoints missing") << QByteArray(R"({"records":{}})");
        QTest::newRow("missing comma") << QByteArray(R"({"endpoints":[] "records":{}})");
        // The brackets are balanced and stand under an unknown key, which would otherwise be
        // skipped; the depth alone is the reason for refusal.
        QTest::newRow("deep nesting") << QByteArray(R"({"endpoints":[],"records":{},"x":)") + QByteArray(100, '[') + QByteArray(100, ']') + "}";
    }
    void refusesWhatIsNotTheForm() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!BaselineFile::read(bytes));
    }
};

QTEST_GUILESS_MAIN(TestBaselineFile)
#include "TestBaselineFile.moc"

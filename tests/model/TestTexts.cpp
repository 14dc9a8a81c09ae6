/*
 * Checks how localized() and localizedCount() turn a key and its values into the text shown. Qt
 * Test calls the _data function first and then runs the test once for each row, comparing the
 * result with the row's expected string. The count rows rely on the real texts behind their keys,
 * so rewording such a text means changing its row here.
 */
#include "model/Texts.h"

#include <QTest>

using namespace ordel;

class TestTexts : public QObject {
    Q_OBJECT
private slots:
    void fillsValuesInOrder_data();
    void fillsValuesInOrder();
    void countChoosesSingularForOne_data();
    void countChoosesSingularForOne();
};

void TestTexts::fillsValuesInOrder_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing key shows itself") << "no.such.key" << QVariantList{} << "no.such.key";
    // The unknown key itself serves as the template and is filled like a found text.
    QTest::newRow("missing key with values") << "x %@ of %lld" << QVariantList{"a", 3} << "x a of 3";
    QTest::newRow("too few values keep the specifier") << "x %@ %@" << QVariantList{"a"} << "x a %@";
    // Filling must go on behind the inserted value; searching again from the start would give "b
    // %@".
    QTest::newRow("a value holding a specifier is not refilled")
        << "%@ %@" << QVariantList{"%@", "b"} << "%@ b";
}

void TestTexts::fillsValuesInOrder() {
    QFETCH(QString, key);
    QFETCH(QVariantList, values);
    QFETCH(QString, expected);
    QCOMPARE(localized(key, values), expected);
}

void TestTexts::countChoosesSingularForOne_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one pair") << "job.list.pairs.count %lld" << qint64(1) << "1 pair";
    QTest::newRow("no pairs") << "job.list.pairs.count %lld" << qint64(0) << "0 pairs";
    QTest::newRow("two pairs") << "job.list.pairs.count %lld" << qint64(2) << "2 pairs";
    QTest::newRow("one more pair") << "dashboard.more.pairs %lld" << qint64(1) << "and 1 more pair";
    QTest::newRow("one error") << "dashboard.reason.errors %lld" << qint64(1) << "1 error";
    // A count of 1 falls back to the ordinary text when no singular one exists.
    QTest::newRow("no singular twin keeps the key's text")
        << "compare.summary.identical %lld" << qint64(1) << "1 identical";
    QTest::newRow("missing key shows itself") << "no.such.count %lld" << qint64(1) << "no.such.count 1";
}

void TestTexts::countChoosesSingularForOne() {
    QFETCH(QString, key);
    QFETCH(qint64, count);
    QFETCH(QString, expected);
    QCOMPARE(localizedCount(key, count), expected);
}

QTEST_GUILESS_MAIN(TestTexts)
#include "TestTexts.moc"

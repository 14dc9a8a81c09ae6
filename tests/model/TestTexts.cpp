#include "model/Texts.h"

#include <QTest>

using namespace ordel;

class TestTexts : public QObject {
    Q_OBJECT
private slots:
    void fillsValuesInOrder_data();
    void fillsValuesInOrder();
};

void TestTexts::fillsValuesInOrder_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing key shows itself") << "no.such.key" << QVariantList{} << "no.such.key";
    QTest::newRow("missing key with values") << "x %@ of %lld" << QVariantList{"a", 3} << "x a of 3";
    QTest::newRow("too few values keep the specifier") << "x %@ %@" << QVariantList{"a"} << "x a %@";
    QTest::newRow("a value holding a specifier is not refilled")
        << "%@ %@" << QVariantList{"%@", "b"} << "%@ b";
}

void TestTexts::fillsValuesInOrder() {
    QFETCH(QString, key);
    QFETCH(QVariantList, values);
    QFETCH(QString, expected);
    QCOMPARE(localized(key, values), expected);
}

QTEST_GUILESS_MAIN(TestTexts)
#include "TestTexts.moc"

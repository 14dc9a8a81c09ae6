// A name or log line stays one line of the view that shows it, and never reads as another name.

#include "TestMain.h"
#include "app/OneLineText.h"
#include "platform/FileNameCodec.h"

#include <QTest>

using namespace ordel;

// Feeds oneLineText a table of texts and compares each result with the exact text to be shown.
// Line breaks, U+2028, U+2029, the noncharacters U+FDD0 and U+FDD1 and a stray byte come out as
// visible backslash escapes, while tabs and spaces pass unchanged.
class TestOneLineText : public QObject {
    Q_OBJECT
private slots:
    void escapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "copied a.txt" << "copied a.txt";
        QTest::newRow("line feed") << "two\nparts" << "two\\nparts";
        QTest::newRow("carriage return") << "a\rb.txt" << "a\\rb.txt";
        QTest::newRow("CR LF") << "a\r\nb" << "a\\r\\nb";
        QTest::newRow("paragraph separator") << QString("para\u2029graph.txt") << "para\\u2029graph.txt";
        QTest::newRow("line separator") << QString("a\u2028b") << "a\\u2028b";
        QTest::newRow("frame marks") << QString("\uFDD0x\uFDD1") << "\\ufdd0x\\ufdd1";
        // 0xE9 would open a three-byte UTF-8 sequence, and the carriage return cannot continue it,
        // so the byte stands alone and is shown by its value.
        QTest::newRow("byte that is not UTF-8") << decodeFileName("caf\xe9\r") << "caf\\xe9\\r";
        QTest::newRow("tab and spaces stay") << "a\tb c" << "a\tb c";
    }
    void escapes() {
        QFETCH(QString, text);
        QTEST(oneLineText(text), "shown");
    }
};

ORDEL_GUILESS_TEST_MAIN(TestOneLineText)
#include "TestOneLineText.moc"

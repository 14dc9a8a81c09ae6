// Stored names as bytes and as text: every name survives the round trip.

#include "platform/FileNameCodec.h"

#include <QTest>

using namespace ordel;

// A byte that is not part of valid UTF-8 is decoded to a lone low surrogate, 0xDC00 plus the byte,
// so 0xE9 becomes U+DCE9. Encoding turns it back, and escaping shows it as \xe9.
class TestFileNameCodec : public QObject {
    Q_OBJECT

private slots:
    void roundTripsEveryName_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        const QChar e9(0xDCE9), ff(0xDCFF);
        QTest::newRow("ascii") << QByteArray("notes.txt") << "notes.txt" << "notes.txt";
        QTest::newRow("UTF-8, composed") << QByteArray("caf\xc3\xa9") << "caf\u00e9" << "caf\u00e9";
        // Composed and decomposed forms are different names on disk, so neither may be normalised
        // into the other.
        QTest::newRow("UTF-8, decomposed") << QByteArray("cafe\xcc\x81") << "cafe\u0301" << "cafe\u0301";
        // The mark belongs to the name; dropping it would lose three bytes on the way back.
        QTest::newRow("leading byte-order mark") << QByteArray("\xef\xbb\xbfnotes") << QChar(0xFEFF) + QString("notes")
                                                 << QChar(0xFEFF) + QString("notes");
        QTest::newRow("beyond the BMP") << QByteArray("\xf0\x9f\x93\x81") << "\U0001F4C1" << "\U0001F4C1";
        QTest::newRow("Latin-1") << QByteArray("caf\xe9.txt") << QString("caf") + e9 + ".txt" << "caf\\xe9.txt";
        QTest::newRow("cut sequence at the end") << QByteArray("a\xc3") << QString("a") + QChar(0xDCC3) << "a\\xc3";
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString(QChar(0xDCC0)) + QChar(0xDCAF) << "\\xc0\\xaf";
        // These bytes would spell U+DCE9, which already stands for the raw byte 0xE9, so they are
        // kept as three raw bytes.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\xa9")
                                           << QString(QChar(0xDCED)) + QChar(0xDCB3) + QChar(0xDCA9) << "\\xed\\xb3\\xa9";
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                        << QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80)
                                        << "\\xf4\\x90\\x80\\x80";
        QTest::newRow("raw byte beside valid text") << QByteArray("\xff\xc3\xa9") << QString(ff) + "\u00e9" << "\\xff\u00e9";
    }
    void roundTripsEveryName() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(decodeFileName(bytes), text);
        QCOMPARE(encodeFileName(text), bytes);
        QCOMPARE(escapedFileName(text), escaped);
        // Escaping changes a name exactly when it holds raw bytes.
        QCOMPARE(holdsRawBytes(text), escaped != text);
    }

    void aLowSurrogateOfAPairIsNoRawByte() {
        // The pair is U+D83D U+DCC1. Judged without its partner, the second half would be taken
        // for the raw byte 0xC1.
        const QString emoji = QStringLiteral("\U0001F4C1");  // its low surrogate lies in U+DC80..U+DCFF
        QVERIFY(!holdsRawBytes(emoji));
        QCOMPARE(encodeFileName(emoji), QByteArray("\xf0\x9f\x93\x81"));
    }
};

QTEST_GUILESS_MAIN(TestFileNameCodec)
#include "TestFileNameCodec.moc"

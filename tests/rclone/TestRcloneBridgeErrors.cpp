// Library messages as users see them: the redactions, the cut, the name-too-long marker and
// the status rules of failed remote-procedure calls.

#include "model/Texts.h"
#include "rclone/RcloneBridge.h"
#include "rclone/RcloneError.h"

#include <QtTest>

using namespace ordel;

class TestRcloneBridgeErrors : public QObject {
    Q_OBJECT

private slots:
    void sanitize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain text stays") << "directory not found" << "directory not found";
        QTest::newRow("quoted connection string with reason")
            << R"(failed to create ":sftp,host='h',pass='se''cret':dir": connection refused)"
            << "failed to create remote: connection refused";
        QTest::newRow("bare connection string")
            << "open :s3,access_key_id='AK',secret_access_key='SK':bucket/x failed"
            << "open remote";
        QTest::newRow("escaped quotes around a connection string")
            << "list \"\\\":webdav,pass='p':\\\"\": not found" << "list \"remote: not found";
        QTest::newRow("URL parse failure at the start")
            << R"(parse "http://u:p@h/%zz": invalid URL escape "%zz")" << "invalid URL";
        QTest::newRow("URL parse failure after a colon")
            << R"(webdav: parse "http://u:p@h/%zz": invalid escape)" << "webdav: invalid URL";
        QTest::newRow("password in a URL") << "dial http://alice:s3cr3t@example.org/dav failed"
                                          << "dial http://***@example.org/dav failed";
        QTest::newRow("password at the start") << "alice:s3cr3t@example.org refused" << "***@example.org refused";
        QTest::newRow("an e-mail address is no password") << "mail bob@example.org" << "mail bob@example.org";
        QTest::newRow("bearer token request") << "failed to get bearer token using user=a pass=b\nmore"
                                             << "failed to get bearer token";
        QTest::newRow("unparsable line") << "could not parse line: pass = hunter2" << "could not parse line";
        QTest::newRow("echoed config item") << R"(couldn't parse config item "pass" = hunter2 here)"
                                           << R"(couldn't parse config item "pass")";
    }
    void sanitize() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(sanitizeRcloneMessage(text), expected);
    }

    void sanitizeCutsBeforeRedacting() {
        const QString secret = QStringLiteral(" :sftp,pass='x':dir");
        const QString text = QString(16384, u'a') + secret;
        QCOMPARE(sanitizeRcloneMessage(text), QString(16384, u'a'));
        // A pair cut in half leaves a replacement character, not a lone surrogate.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString halved = sanitizeRcloneMessage(QString(16383, u'b') + emoji);
        QCOMPARE(halved.size(), 16384);
        QCOMPARE(halved.back(), QChar(QChar::ReplacementCharacter));
    }

    void nameTooLongMarker_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact marker") << "ordel:nameTooLong" << localized("rclone.nameTooLong");
        QTest::newRow("marker with more text") << "ordel:nameTooLong: x" << "ordel:nameTooLong: x";
    }
    void nameTooLongMarker() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RcloneError(text).message, expected);
        QCOMPARE(RcloneError(text).description(), expected);
    }

    void callErrors_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("message");
        QTest::newRow("error text with 404") << "operations/stat" << 404 << QByteArray(R"({"error":"not found"})")
                                             << "not found";
        QTest::newRow("output that is no JSON") << "operations/list" << 500 << QByteArray("<html>")
                                                << "rclone operations/list: status 500";
        QTest::newRow("error that is a number") << "operations/mkdir" << 400 << QByteArray(R"({"error":7})")
                                                << "rclone operations/mkdir: status 400";
        QTest::newRow("array instead of object") << "core/obscure" << 500 << QByteArray(R"(["error"])")
                                                 << "rclone core/obscure: status 500";
        QTest::newRow("error with a connection string")
            << "operations/fsinfo" << 500 << QByteArray(R"({"error":"bad :sftp,pass='x':y"})") << "bad remote";
        QTest::newRow("name too long") << "operations/mkdir" << 500 << QByteArray(R"({"error":"ordel:nameTooLong"})")
                                       << localized("rclone.nameTooLong");
    }
    void callErrors() {
        QFETCH(QString, method);
        QFETCH(int, status);
        QFETCH(QByteArray, output);
        QFETCH(QString, message);
        const RcloneError error = rcloneCallError(method, {status, output});
        QCOMPARE(error.message, message);
        QCOMPARE(error.status, status);
    }
};

QTEST_GUILESS_MAIN(TestRcloneBridgeErrors)
#include "TestRcloneBridgeErrors.moc"

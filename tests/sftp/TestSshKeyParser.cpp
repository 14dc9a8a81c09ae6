#include "SshKeys.h"
#include "TestHome.h"

#include "sftp/SFTPProviderError.h"
#include "sftp/SSHKeyParser.h"
#include "sftp/SshWire.h"

#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>

using namespace ordel;
using namespace ordel::test;

namespace {

QByteArray ed25519Section(int privateLength, std::uint32_t check2 = 7) {
    return SshWireWriter().uint32(7).uint32(check2).string("ssh-ed25519").string(QByteArray(32, 'p'))
        .string(QByteArray(privateLength, '\x21')).string("comment").bytes();
}

QByteArray ecdsaSection(const char* type, const char* curve, const QByteArray& scalar) {
    return SshWireWriter().uint32(7).uint32(7).string(type).string(curve).string(QByteArray(65, '\x04'))
        .string(scalar).string("comment").bytes();
}

/// An OpenSSH private-key file around the given private section.
QString keyFile(const QByteArray& section, const QByteArray& cipher = "none", int count = 1,
                const QString& lineEnd = "\n") {
    SshWireWriter writer;
    writer.raw(QByteArray("openssh-key-v1\0", 15)).string(cipher).string("none").string("").uint32(std::uint32_t(count));
    for (int i = 0; i < count; ++i)
        writer.string("public key " + QByteArray::number(i));
    writer.string(section);
    const QString base64 = QString::fromLatin1(writer.bytes().toBase64());
    QStringList lines{"-----BEGIN OPENSSH PRIVATE KEY-----"};
    for (qsizetype i = 0; i < base64.size(); i += 70)
        lines << base64.mid(i, 70);
    lines << "-----END OPENSSH PRIVATE KEY-----";
    return lines.join(lineEnd) + lineEnd;
}

/// The key type named by the public-key blob a parsed method offers; empty when nothing parsed.
QString parsedType(const QString& text) {
    const auto method = parseOpenSSHPrivateKey(text, "user");
    return method ? SshWireReader(std::get<SshPublicKeyOffer>(method->offer).publicKeyBlob).readUtf8String().value()
                  : QString();
}

} // namespace

/// Reading OpenSSH private-key files: which ones give a key, and which are refused.
class TestSshKeyParser : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void ed25519UsesTheSeed();
    void crlfFileFromSshKeygen();
    void tildeNamesAHomeFolder();
};

void TestSshKeyParser::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type"); ///< empty: refused
    const auto p256 = [](const QByteArray& scalar) { return keyFile(ecdsaSection("ecdsa-sha2-nistp256", "nistp256", scalar)); };
    const auto p521 = [](const QByteArray& scalar) { return keyFile(ecdsaSection("ecdsa-sha2-nistp521", "nistp521", scalar)); };
    QTest::newRow("ed25519, 64-byte private string") << keyFile(ed25519Section(64)) << "ssh-ed25519";
    QTest::newRow("ed25519, 32 bytes") << keyFile(ed25519Section(32)) << "ssh-ed25519";
    QTest::newRow("ed25519, 31 bytes") << keyFile(ed25519Section(31)) << "";
    QTest::newRow("check values differ") << keyFile(ed25519Section(64, 8)) << "";
    QTest::newRow("encrypted") << keyFile(ed25519Section(64), "aes256-ctr") << "";
    QTest::newRow("two keys") << keyFile(ed25519Section(64), "none", 2) << "";
    QTest::newRow("no keys") << keyFile(ed25519Section(64), "none", 0) << "";
    QTest::newRow("P-256, 32-byte scalar") << p256(QByteArray(32, '\x11')) << "ecdsa-sha2-nistp256";
    QTest::newRow("P-256, leading zero, 33 bytes") << p256('\0' + QByteArray(32, '\x11')) << "ecdsa-sha2-nistp256";
    QTest::newRow("P-256, 31 bytes padded") << p256(QByteArray(31, '\x11')) << "ecdsa-sha2-nistp256";
    QTest::newRow("P-256, 33 bytes without zero") << p256(QByteArray(33, '\x11')) << "";
    QTest::newRow("P-256, zero scalar") << p256(QByteArray(32, '\0')) << "";
    QTest::newRow("P-256, scalar above the order") << p256(QByteArray(32, '\xff')) << "";
    QTest::newRow("P-384") << keyFile(ecdsaSection("ecdsa-sha2-nistp384", "nistp384", QByteArray(48, '\x11'))) << "ecdsa-sha2-nistp384";
    QTest::newRow("P-521, 65 bytes padded") << p521(QByteArray(65, '\x11')) << "ecdsa-sha2-nistp521";
    QTest::newRow("P-521, 67 bytes, first zero") << p521(QByteArray(2, '\0') + QByteArray(65, '\x11')) << "ecdsa-sha2-nistp521";
    QTest::newRow("RSA") << keyFile(SshWireWriter().uint32(7).uint32(7).string("ssh-rsa").string("n").bytes()) << "";
    QTest::newRow("CRLF") << keyFile(ed25519Section(64), "none", 1, "\r\n") << "ssh-ed25519";
    QTest::newRow("PEM armour") << keyFile(ed25519Section(64)).replace("OPENSSH PRIVATE KEY", "RSA PRIVATE KEY") << "";
    QTest::newRow("empty first line") << "\n" + keyFile(ed25519Section(64)) << "";
    QTest::newRow("blank after Base64") << keyFile(ed25519Section(64)).replace("\n-----END", " \n-----END") << "";
    QTest::newRow("empty text") << "" << "";
    QTest::newRow("bad magic") << keyFile(ed25519Section(64)).replace("b3BlbnNzaC1rZXktdjEA", "b3BlbnNzaC1rZXktdjIA") << "";
}

void TestSshKeyParser::parse() {
    QFETCH(QString, text);
    QFETCH(QString, type);
    QCOMPARE(parsedType(text), type);
}

void TestSshKeyParser::ed25519UsesTheSeed() {
    const auto full = parseOpenSSHPrivateKey(keyFile(ed25519Section(64)), "user");
    const auto seedOnly = parseOpenSSHPrivateKey(keyFile(ed25519Section(32)), "user");
    QVERIFY(full && seedOnly);
    const auto& offer = std::get<SshPublicKeyOffer>(full->offer);
    QCOMPARE(offer.publicKeyBlob, std::get<SshPublicKeyOffer>(seedOnly->offer).publicKeyBlob);
    QCOMPARE(offer.sign("data").size(), 64);
    QCOMPARE(full->username, QString("user"));
}

void TestSshKeyParser::crlfFileFromSshKeygen() {
    QTemporaryDir dir;
    QVERIFY(generateSshKey(dir.filePath("key"), "ecdsa"));
    const QString text = QString::fromUtf8(readFile(dir.filePath("key")));
    const auto lf = parseOpenSSHPrivateKey(text, "user");
    const auto crlf = parseOpenSSHPrivateKey(QString(text).replace("\n", "\r\n"), "user");
    QVERIFY(lf && crlf);
    const QByteArray blob = std::get<SshPublicKeyOffer>(lf->offer).publicKeyBlob;
    QCOMPARE(std::get<SshPublicKeyOffer>(crlf->offer).publicKeyBlob, blob);
    // The offered public key is the one ssh-keygen wrote beside the private key.
    QCOMPARE(QString::fromLatin1(blob.toBase64()), publicKeyLine(dir.filePath("key")).section(' ', 1, 1));
}

void TestSshKeyParser::tildeNamesAHomeFolder() {
    TestHome home;
    const passwd* root = ::getpwuid(0);
    QVERIFY(root);
    const QList<QPair<QString, QString>> forms{{"~/no_key", home.file("no_key")},
                                               {"~" + QString::fromLocal8Bit(root->pw_name) + "/no_key",
                                                QString::fromLocal8Bit(root->pw_dir) + "/no_key"}};
    for (const auto& [typed, expanded] : forms) {
        try {
            keyFileAuthMethod(typed, "user");
            QFAIL("a missing key file parsed");
        } catch (const SFTPProviderError& error) {
            QCOMPARE(error.kind, SFTPProviderError::Kind::keyFileNotFound);
            QCOMPARE(error.payload, expanded);
        }
    }
}

QTEST_GUILESS_MAIN(TestSshKeyParser)
#include "TestSshKeyParser.moc"

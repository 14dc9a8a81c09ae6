/*
 * Checks how host keys are looked up in two known_hosts files, the user's and ordel's own, and how
 * new keys are written to the latter. initTestCase generates the keys once, and file texts name
 * them by placeholders such as %EDA% that withKeys fills in. Tests that touch a known_hosts file
 * first create their own TestHome, then write the starting content and compare the answer or the
 * resulting bytes. ssh-keygen serves as the reference for hashed names, fingerprints and the lines
 * that were added.
 */
#include "SshKeys.h"
#include "TestHome.h"

#include "model/Error.h"
#include "sftp/KnownHosts.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace ordel;
using namespace ordel::test;

// Makes the enum known to Qt's metatype system, through which the expected column travels from
// verify_data to verify.
Q_DECLARE_METATYPE(HostKeyVerification::Kind)

class TestKnownHosts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void verify_data();
    void verify();
    void fingerprintEqualsSshKeygen();
    void addedLineIsFoundBySshKeygen();
    void rewriteKeepsLinesAndDropsBlankOnes();
    void replacingRemovesOnlyTheHostsLines();
    void refusesHostNamesWithSyntax_data();
    void refusesHostNamesWithSyntax();
    void keepsAnUnreadableFile();
    void keyTypesOnRecord();

private:
    /// "type base64" of a generated key.
    QString keyText(const QString& name) const { return keys_.value(name); }
    // The dereference relies on initTestCase having parsed every key, so name must be one of EDA,
    // EDB and ECA.
    HostPublicKey key(const QString& name) const { return *HostPublicKey::fromOpenSSHText(keyText(name)); }
    /// The text with %EDA% etc. replaced by the key texts.
    QByteArray withKeys(QString text) const;
    /// A known_hosts file hashed by `ssh-keygen -H`.
    QByteArray hashedBySshKeygen(const QByteArray& plain) const;

    QTemporaryDir keyDir_;
    QMap<QString, QString> keys_;
};

void TestKnownHosts::initTestCase() {
    // Two keys share a type and the third differs, so the tests can tell a changed key (EDB for
    // EDA) from a host known only by another type (ECA for EDA).
    const QList<QPair<QString, QString>> made{{"EDA", "ed25519"}, {"EDB", "ed25519"}, {"ECA", "ecdsa"}};
    for (const auto& [name, type] : made) {
        const QString path = keyDir_.filePath(name);
        QVERIFY(generateSshKey(path, type));
        // A public key line reads "type base64 comment". Fields 0 to 1 leave out the comment,
        // which would otherwise end up in the expected file texts.
        keys_[name] = publicKeyLine(path).section(' ', 0, 1);
        QVERIFY(HostPublicKey::fromOpenSSHText(keys_[name]));
    }
}

QByteArray TestKnownHosts::withKeys(QString text) const {
    for (auto it = keys_.begin(); it != keys_.end(); ++it)
        text.replace("%" + it.key() + "%", it.value());
    return text.toUtf8();
}

QByteArray TestKnownHosts::hashedBySshKeygen(const QByteArray& plain) const {
    const QString path = keyDir_.filePath("to_hash");
    writeFile(path, plain);
    // ssh-keygen -H keeps the unhashed original under the .old name. Calls share one path, so the
    // backup of the previous call is removed first.
    QFile::remove(path + ".old");
    if (!runTool("ssh-keygen", {"-q", "-H", "-f", path}).ok())
        return {};
    return readFile(path);
}

void TestKnownHosts::verify_data() {
    QTest::addColumn<QByteArray>("userFile");
    QTest::addColumn<QByteArray>("ordelFile");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("presented");
    QTest::addColumn<HostKeyVerification::Kind>("expected");
    using K = HostKeyVerification::Kind;
    // A null array, unlike an empty one, makes verify leave the file out altogether.
    const QByteArray none;
    const QByteArray plain = withKeys("example.com %EDA%\n");
    QTest::newRow("plain name, mixed case, port 22") << plain << none << "Example.COM" << 22 << "EDA" << K::trusted;
    QTest::newRow("plain name does not serve 2222") << plain << none << "example.com" << 2222 << "EDA" << K::unknown;
    QTest::newRow("[host]:2222 serves 2222") << withKeys("[example.com]:2222 %EDA%\n") << none << "example.com" << 2222 << "EDA" << K::trusted;
    QTest::newRow("[host]:22 serves 22") << withKeys("[example.com]:22 %EDA%\n") << none << "example.com" << 22 << "EDA" << K::trusted;

    const QByteArray hashed = hashedBySshKeygen(plain);
    // Guards the hashed rows: if ssh-keygen failed or left the name plain, they would not test
    // hashing.
    QVERIFY(hashed.startsWith("|1|"));
    QTest::newRow("hashed bare name, port 22") << hashed << none << "example.com" << 22 << "EDA" << K::trusted;
    // The hash covers the bare name, which stands for port 22, so it must not match a lookup for
    // [example.com]:2222.
    QTest::newRow("hashed bare name, port 2222") << hashed << none << "example.com" << 2222 << "EDA" << K::unknown;
    const QByteArray hashedPort = hashedBySshKeygen(withKeys("[example.com]:2222 %EDA%\n"));
    QTest::newRow("hashed [host]:2222 on 2222") << hashedPort << none << "example.com" << 2222 << "EDA" << K::trusted;
    QTest::newRow("hashed [host]:2222 on 22") << hashedPort << none << "example.com" << 22 << "EDA" << K::unknown;
    // The undecodable first line must be skipped without ending the search. The mismatch comes
    // from the EDB line below it; had reading stopped early, the answer would be unknown.
    QTest::newRow("hashed, salt not Base64") << withKeys("|1|!!!!|AAAA %EDB%\nexample.com %EDB%\n") << none << "example.com" << 22 << "EDA" << K::mismatch;

    const QByteArray negated = withKeys("!bad.example.com,*.example.com %EDA%\n");
    QTest::newRow("wildcard serves the domain") << negated << none << "good.example.com" << 22 << "EDA" << K::trusted;
    // *.example.com alone would match this host, but the negated pattern takes the whole line out
    // of play. The next row shows that the order of the patterns does not matter.
    QTest::newRow("negation wins") << negated << none << "bad.example.com" << 22 << "EDA" << K::unknown;
    QTest::newRow("negation wins standing last") << withKeys("*.example.com,!bad.example.com %EDA%\n") << none << "bad.example.com" << 22 << "EDA" << K::unknown;
    // A character class stands for a single character, so this pattern fits a text like a:2222 but
    // not [a.example.com]:2222.
    QTest::newRow("bracketed wildcard is a character class") << withKeys("[*.example.com]:2222 %EDA%\n") << none << "a.example.com" << 2222 << "EDA" << K::unknown;
    QTest::newRow("question mark wildcard") << withKeys("host?.lan %EDA%\n") << none << "host7.lan" << 22 << "EDA" << K::trusted;

    // The two files are not equal here: a revocation in the user's file outranks trust in ours,
    // while the next row's revocation in our file counts only as a mismatch.
    QTest::newRow("@revoked in the user file beats our trust") << withKeys("@revoked example.com %EDA%\n") << plain << "example.com" << 22 << "EDA" << K::revoked;
    QTest::newRow("@revoked only in our file reads as changed") << none << withKeys("@revoked example.com %EDA%\n") << "example.com" << 22 << "EDA" << K::mismatch;
    QTest::newRow("other markers are ignored") << withKeys("@cert-authority example.com %EDB%\n") << none << "example.com" << 22 << "EDA" << K::unknown;
    // An ECDSA key on record says nothing about the host's Ed25519 key, so the host is unknown
    // rather than changed.
    QTest::newRow("only another key type on record") << withKeys("example.com %ECA%\n") << none << "example.com" << 22 << "EDA" << K::unknown;
    QTest::newRow("another key of the same type") << withKeys("example.com %EDB%\n") << none << "example.com" << 22 << "EDA" << K::mismatch;
    // A match in our file settles the matter even though the user's file alone would give a
    // mismatch.
    QTest::newRow("our accepted key beats an older user key") << withKeys("example.com %EDB%\n") << plain << "example.com" << 22 << "EDA" << K::trusted;
    // Within one file the first line that fits the presented key decides, so the revocation below
    // it is not reached.
    QTest::newRow("trusting line above a revocation") << withKeys("example.com %EDA%\n@revoked example.com %EDA%\n") << none << "example.com" << 22 << "EDA" << K::trusted;
    // Two things at once: the carriage return must not become part of the key, and the mismatching
    // EDB line must not end the search before the matching EDA line.
    QTest::newRow("CRLF line ends") << withKeys("example.com %EDB%\r\n\r\nexample.com %EDA%\r\n") << none << "example.com" << 22 << "EDA" << K::trusted;
    // A comment, a name without a key, a key blob that does not parse and a blank line: none may
    // count as a record, not even as a mismatch.
    QTest::newRow("comments, short and broken lines") << withKeys("# example.com %EDA%\nexample.com\nexample.com ssh-ed25519 AAAA\n  \t\n") << none << "example.com" << 22 << "EDA" << K::unknown;
    // The replacement also turns the space between key type and Base64 into a tab, so both
    // separators are covered.
    QTest::newRow("tabs separate fields") << withKeys("example.com\t%EDA%\n").replace(' ', '\t') << none << "example.com" << 22 << "EDA" << K::trusted;
    QTest::newRow("both files missing") << none << none << "example.com" << 22 << "EDA" << K::unknown;
    QTest::newRow("empty list elements match nothing") << withKeys(",,example.org, %EDA%\n") << none << "example.com" << 22 << "EDA" << K::unknown;
}

void TestKnownHosts::verify() {
    QFETCH(QByteArray, userFile);
    QFETCH(QByteArray, ordelFile);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, presented);
    QFETCH(HostKeyVerification::Kind, expected);
    // A home for each row keeps the files of one row out of the next.
    TestHome home;
    if (!userFile.isNull())
        writeFile(userKnownHostsPath(), userFile);
    if (!ordelFile.isNull())
        writeFile(ordelKnownHostsPath(), ordelFile);
    const HostKeyVerification answer = verifyKnownHost(host, port, key(presented));
    QCOMPARE(answer.kind, expected);
    // A fingerprint comes only with the answers unknown and mismatch; for trusted and revoked it
    // must be empty.
    const bool carriesFingerprint = expected == HostKeyVerification::Kind::unknown || expected == HostKeyVerification::Kind::mismatch;
    QCOMPARE(answer.fingerprint, carriesFingerprint ? hostKeyFingerprint(key(presented)) : QString());
}

void TestKnownHosts::fingerprintEqualsSshKeygen() {
    for (const QString& name : keys_.keys()) {
        const ToolResult listed = runTool("ssh-keygen", {"-l", "-E", "sha256", "-f", keyDir_.filePath(name + ".pub")});
        QVERIFY(listed.ok());
        const QString fingerprint = hostKeyFingerprint(key(name));
        // ssh-keygen -l prints the bit length, the fingerprint and the comment, so the fingerprint
        // is field 1.
        QCOMPARE(fingerprint, QString::fromUtf8(listed.output).section(' ', 1, 1));
        // "SHA256:" has 7 characters. A 32-byte digest makes 44 Base64 characters, the last of
        // them padding, which leaves 43.
        QCOMPARE(fingerprint.size(), 7 + 43);
        QVERIFY(!fingerprint.contains('='));
    }
}

void TestKnownHosts::addedLineIsFoundBySshKeygen() {
    TestHome home;
    addKnownHost("Example.com", 22, key("EDA"), false);
    addKnownHost("example.com", 2222, key("ECA"), false);
    const QString path = ordelKnownHostsPath();
    // The name is written in the case it was given. Port 22 gets the bare name, any other port the
    // bracketed form.
    QCOMPARE(readFile(path), withKeys("Example.com %EDA%\n[example.com]:2222 %ECA%\n"));
    QVERIFY(runTool("ssh-keygen", {"-F", "example.com", "-f", path}).output.contains(keyText("EDA").toUtf8()));
    QVERIFY(runTool("ssh-keygen", {"-F", "[example.com]:2222", "-f", path}).output.contains(keyText("ECA").toUtf8()));
    QCOMPARE(verifyKnownHost("example.com", 2222, key("ECA")), HostKeyVerification::trusted());
    // Mode 0600. Qt reports the current user's rights beside the owner's, hence four flags for two
    // bits.
    QCOMPARE(QFileInfo(path).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    struct stat folder {};
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder), 0);
    QCOMPARE(folder.st_mode & 0777, 0700u);
}

void TestKnownHosts::rewriteKeepsLinesAndDropsBlankOnes() {
    TestHome home;
    // The last line has no line end, so the new entry must not be glued onto it.
    writeFile(ordelKnownHostsPath(), withKeys("\n\nold.example %EDB%\n\n# note\n   \nother.example %ECA%"));
    addKnownHost("example.com", 22, key("EDA"), false);
    // Adding a key that is already on record must not produce a second line.
    addKnownHost("example.com", 22, key("EDA"), false);
    QCOMPARE(readFile(ordelKnownHostsPath()),
             withKeys("old.example %EDB%\n# note\nother.example %ECA%\nexample.com %EDA%\n"));
}

void TestKnownHosts::replacingRemovesOnlyTheHostsLines() {
    TestHome home;
    writeFile(ordelKnownHostsPath(),
              withKeys("example.com %EDB%\nexample.com,alias %ECA%\n@revoked example.com %EDB%\nother.example %EDB%\n"));
    // Replacing drops the host's lines whatever their key type, along with the alias sharing one
    // of them, but keeps the @revoked line and other hosts.
    addKnownHost("example.com", 22, key("EDA"), true);
    QCOMPARE(readFile(ordelKnownHostsPath()),
             withKeys("@revoked example.com %EDB%\nother.example %EDB%\nexample.com %EDA%\n"));
    // Without replacing, the second key is added beside the first, which stays trusted.
    addKnownHost("example.com", 22, key("EDB"), false);
    QCOMPARE(verifyKnownHost("example.com", 22, key("EDA")), HostKeyVerification::trusted());
}

void TestKnownHosts::refusesHostNamesWithSyntax_data() {
    QTest::addColumn<QString>("host");
    // Such names would be read back as something else: a list, a wildcard, a negation, a hash, a
    // comment, a marker or a further line. Row names are percent-encoded because some hosts
    // contain control characters.
    for (const char* host : {"", "bad host", "a,b", "*.example", "host?", "!host", "|1|x", "#host", "@revoked",
                             "[host]:22", "host\nexample.com", "tab\thost", "nul\x01host"})
        QTest::newRow(QByteArray(host).toPercentEncoding().constData()) << QString::fromUtf8(host);
    QTest::newRow("no-break space") << QString::fromUtf8("host\u00a0name");
}

void TestKnownHosts::refusesHostNamesWithSyntax() {
    QFETCH(QString, host);
    TestHome home;
    writeFile(ordelKnownHostsPath(), withKeys("keep.example %EDB%\n"));
    // Replacement is requested on purpose: the name must be refused before any line is removed.
    QVERIFY_THROWS_EXCEPTION(Error, addKnownHost(host, 22, key("EDA"), true));
    QCOMPARE(readFile(ordelKnownHostsPath()), withKeys("keep.example %EDB%\n"));
    // Colons are allowed, as IPv6 addresses need them.
    QVERIFY(isRecordableHostName("fe80::1"));
    QVERIFY(isRecordableHostName("nas.local"));
}

void TestKnownHosts::keepsAnUnreadableFile() {
    TestHome home;
    // Bytes 0xff and 0xfe are not valid UTF-8. Adding a key must fail rather than rewrite the
    // file, since the original bytes have to survive unchanged.
    const QByteArray notUtf8 = withKeys("keep.example %EDB%\n") + "\xff\xfe\n";
    writeFile(ordelKnownHostsPath(), notUtf8);
    QVERIFY_THROWS_EXCEPTION(Error, addKnownHost("example.com", 22, key("EDA"), false));
    QCOMPARE(readFile(ordelKnownHostsPath()), notUtf8);
}

void TestKnownHosts::keyTypesOnRecord() {
    TestHome home;
    writeFile(userKnownHostsPath(), withKeys("example.com %ECA%\n@revoked example.com %EDB%\n"));
    writeFile(ordelKnownHostsPath(), withKeys("example.com %EDA%\nexample.com %ECA%\n"));
    // Types from both files are combined, and ecdsa-sha2-nistp256 is listed once although both
    // files have it.
    QCOMPARE(knownHostKeyTypes("example.com", 22), (QStringList{"ecdsa-sha2-nistp256", "ssh-ed25519"}));
    QCOMPARE(knownHostKeyTypes("example.com", 2222), QStringList());
}

QTEST_GUILESS_MAIN(TestKnownHosts)
#include "TestKnownHosts.moc"

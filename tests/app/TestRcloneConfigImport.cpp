// Reading rclone configuration files for import, with files written by the rclone command at test
// time and read back through the rclone library.

#include "TestMain.h"
#include "TestHome.h"
#include "TestRcloneConfigFiles.h"

#include "app/RcloneConfigImport.h"
#include "model/Texts.h"
#include "rclone/RcloneBridge.h"
#include "rclone/RcloneError.h"

#include <QStandardPaths>
#include <QTest>

using namespace ordel;
using namespace ordel::test;
using RcloneConfigImport::Candidate;
using RcloneConfigImport::Encryption;

namespace {

// Checks how RcloneConfigImport recognises an encrypted configuration, turns sections into
// candidates and finds the remote that another one wraps. Detection runs on handwritten bytes and
// candidate building on a table in memory, while the end-to-end test has the rclone command create
// and encrypt real files, parses them and reveals the obscured values with the same command.
// namesOf reduces candidates to their names in order, so one comparison covers both which were
// found and how they are sorted.
QStringList namesOf(const std::vector<Candidate>& candidates) {
    QStringList names;
    for (const Candidate& candidate : candidates)
        names.append(candidate.name);
    return names;
}

} // namespace

class TestRcloneConfigImport : public QObject {
    Q_OBJECT

    TestHome home_;

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the whole class, including the tests that do not run the
        // command.
        if (QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty())
            QSKIP("the rclone command is not installed");
    }

    void encryptionMarker_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("expected");
        // The enum travels through the table as int, which Qt can store and print without further
        // declarations.
        const int plain = int(Encryption::plain), encrypted = int(Encryption::encrypted),
                  unsupported = int(Encryption::unsupported);
        // The marker counts on the first line that is neither blank nor a comment, here the fifth.
        QTest::newRow("after comments and blanks") << QByteArray("# made by rclone\n; note\n\n  \nRCLONE_ENCRYPT_V0:\nabc\n") << encrypted;
        QTest::newRow("blanks and tab around") << QByteArray(" \tRCLONE_ENCRYPT_V0:\t \nabc") << encrypted;
        QTest::newRow("CRLF line ends") << QByteArray("# x\r\n\r\nRCLONE_ENCRYPT_V0:\r\nabc\r\n") << encrypted;
        QTest::newRow("lower case") << QByteArray("rclone_encrypt_v0:\n") << plain;
        // Text directly after the colon, like another version number, makes the file unsupported
        // rather than plain, so its content is not taken for ordinary sections.
        QTest::newRow("followed by more") << QByteArray("RCLONE_ENCRYPT_V0:x\n") << unsupported;
        QTest::newRow("another version") << QByteArray("RCLONE_ENCRYPT_V1:\nabc\n") << unsupported;
        // Any other content ends the search, so a marker further down has no effect.
        QTest::newRow("section first") << QByteArray("[a]\ntype = s3\nRCLONE_ENCRYPT_V0:\n") << plain;
        QTest::newRow("empty") << QByteArray() << plain;
        QTest::newRow("comments only") << QByteArray("# a\n; b\n") << plain;
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\nRCLONE_ENCRYPT_V0:\n") << plain;
    }
    void encryptionMarker() {
        QFETCH(QByteArray, content);
        QFETCH(int, expected);
        const QString path = home_.file(QStringLiteral("marker.conf"));
        writeFile(path, content);
        QCOMPARE(int(RcloneConfigImport::encryption(path)), expected);
        // A missing file counts as plain at this step; it becomes an error only in
        // parseRcloneConfig, as unreadableFilesAreErrors checks.
        QCOMPARE(RcloneConfigImport::encryption(home_.file(QStringLiteral("missing.conf"))), Encryption::plain);
    }

    void wrappedRemote_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name and path") << "base:photos" << "base";
        // The name ends at the first colon, so a:b:c gives a. With a leading colon or no colon at
        // all there is no name.
        QTest::newRow("several colons") << "a:b:c" << "a";
        QTest::newRow("colon first") << ":s3:bucket" << "";
        QTest::newRow("no colon") << "/Volumes/disk" << "";
    }
    void wrappedRemote() {
        QFETCH(QString, remote);
        QFETCH(QString, expected);
        QCOMPARE(RcloneConfigImport::wrappedRemoteName({{QStringLiteral("remote"), remote}}).value_or(QString()), expected);
        // Only the remote key is consulted: the same text under upstreams gives nothing.
        QVERIFY(!RcloneConfigImport::wrappedRemoteName({{QStringLiteral("upstreams"), remote}}));
    }

    void candidatesSkipUntypedSectionsAndSortByName() {
        const RcloneConfig config{{"b", {{"type", "s3"}}},
                                  {"A10", {{"type", "sftp"}, {"host", "h"}}},
                                  {"a2", {{"type", " "}}},
                                  {"untyped", {{"host", "h"}}},
                                  {"emptyType", {{"type", ""}}}};
        // A section is dropped when its type is missing or empty. The type of a2 is a single
        // blank, which is kept as it stands.
        const auto candidates = RcloneConfigImport::candidatesOf(config);
        // Sorting ignores case and reads digits as a number: a2 precedes A10 because 2 is less
        // than 10, where a comparison by characters would put A10 first.
        QCOMPARE(namesOf(candidates), QStringList({"a2", "A10", "b"}));
        // The type moves to its own field and leaves the parameters, so only host remains here and
        // nothing in the next candidate.
        QCOMPARE(candidates[1].parameters, RcloneParameters({{"host", "h"}}));
        QVERIFY(candidates[2].parameters.isEmpty());
        QCOMPARE(candidates[0].type, QStringLiteral(" "));
    }

    void plainAndEncryptedFilesGiveTheSameCandidates() {
        const QString plain = home_.file(QStringLiteral("plain/rclone.conf"));
        const QString encrypted = home_.file(QStringLiteral("encrypted/rclone.conf"));
        writeFile(plain, "");
        writeFile(encrypted, "");
        createRemotes(plain);
        createRemotes(encrypted);
        // createRemotes gives rclone no password, so it has to run before the file is encrypted.
        encrypt(encrypted, QStringLiteral("s3cret pw"));
        QCOMPARE(RcloneConfigImport::encryption(plain), Encryption::plain);
        QCOMPARE(RcloneConfigImport::encryption(encrypted), Encryption::encrypted);

        const auto candidates = RcloneConfigImport::parseRcloneConfig(plain, {});
        QCOMPARE(namesOf(candidates), QStringList({"A10", "box", "dav", "enc"}));
        const Candidate& dav = candidates[2];
        QCOMPARE(dav.type, QStringLiteral("webdav"));
        QVERIFY(!dav.parameters.contains(QStringLiteral("type")));
        QCOMPARE(dav.parameters.value(QStringLiteral("url")), QStringLiteral("http://127.0.0.1:9/dav"));
        // Values stay as the file has them: the password obscured as rclone wrote it.
        QCOMPARE(runRclone({QStringLiteral("reveal"), QStringLiteral("--"), dav.parameters.value(QStringLiteral("pass"))}), QStringLiteral("secret"));
        QCOMPARE(RcloneConfigImport::wrappedRemoteName(candidates[3].parameters), QStringLiteral("box"));

        // The same remotes (each file's passwords were obscured afresh, so they differ).
        const auto decrypted = RcloneConfigImport::parseRcloneConfig(encrypted, QStringLiteral("s3cret pw"));
        QCOMPARE(namesOf(decrypted), namesOf(candidates));
        // A10 has no obscured value, so the whole candidate can be compared. The password of box
        // differs between the two files and is compared after revealing it.
        QCOMPARE(decrypted[0], candidates[0]);
        QCOMPARE(runRclone({QStringLiteral("reveal"), QStringLiteral("--"), decrypted[1].parameters.value(QStringLiteral("pass"))}),
                 QStringLiteral("pw"));
        // An empty password must fail exactly as a wrong one does, with the same message and
        // status.
        for (const QString& password : {QStringLiteral("wrong"), QString()}) {
            try {
                RcloneConfigImport::parseRcloneConfig(encrypted, password);
                // Without this line, a parse that accepted the password would pass unnoticed.
                QFAIL("a wrong password was accepted");
            } catch (const RcloneError& error) {
                QCOMPARE(error.message, localized("rclone.import.password.wrong"));
                QCOMPARE(error.status, 500);
            }
        }
    }

    void unreadableFilesAreErrors_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << "none.conf" << QByteArray();
        QTest::newRow("unsupported encryption") << "v1.conf" << QByteArray("RCLONE_ENCRYPT_V1:\nAAAA\n");
    }
    void unreadableFilesAreErrors() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        const QString path = home_.file(file);
        // Empty content means that no file is written, which gives the missing row its missing
        // path.
        if (!content.isEmpty())
            writeFile(path, content);
        QVERIFY_THROWS_EXCEPTION(RcloneError, RcloneConfigImport::parseRcloneConfig(path, {}));
    }

    void obscuredSecretsRevealToTheClearText() {
        // Obscuring uses a random start value, so the output cannot be compared with a fixed text
        // and is revealed instead. The double hyphen keeps an obscured text that begins with a
        // hyphen from being read as an option. runRclone removes one line feed only, so the
        // trailing blank of the second text is still compared.
        for (const QString& clear : {QStringLiteral("pässwörd"), QStringLiteral("with ' quote and blanks ")})
            QCOMPARE(runRclone({QStringLiteral("reveal"), QStringLiteral("--"), obscureSecret(clear)}), clear);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestRcloneConfigImport)
#include "TestRcloneConfigImport.moc"

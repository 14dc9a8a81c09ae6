// The remote editor's rules without widgets: validation, field bindings and the parameters a
// save or a test is given, per kind.

#include "TestMain.h"
#include "app/RcloneRemoteForm.h"
#include "model/Texts.h"

#include <QTest>

using namespace ordel;

namespace {

using Table = RcloneParameters;

/// Marks what went through the obscurer, so a table shows which keys were obscured.
QString marked(const QString& clear) {
    // Unlike real obscured text, this result is the same on each call, so expected tables can be
    // constants: pw becomes obscured(pw).
    return QStringLiteral("obscured(%1)").arg(clear);
}

// Each call draws a new random id, so two remotes made with the same name and type still differ in
// it. A test that needs the same remote twice keeps it in a variable.
RcloneRemote remote(const QString& name, const QString& type) {
    return RcloneRemote{QUuid::createUuid(), name, type};
}

// Puts the form in the state of an opened editor: the existing remote and its name are set first,
// then applyLoaded takes the stored parameters, from which it also derives the sftp login choice.
RcloneRemoteForm editing(const RcloneRemote& existing, const Table& stored) {
    RcloneRemoteForm form;
    form.existing = existing;
    form.name = existing.name;
    form.applyLoaded(stored);
    return form;
}

// Plays the part of a save or a test. The first callback supplies the stored parameters of an
// existing remote, an empty table by default, and the second obscures secrets. It captures stored
// by reference, so it is valid only during this call.
Table build(const RcloneRemoteForm& form, const Table& stored = {}) {
    return form.buildParameters([&](const RcloneRemote&) { return stored; }, &marked);
}

} // namespace

// Lets whole parameter tables be columns of the test data. The macro has to stand outside any
// namespace and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(RcloneParameters)

class TestRcloneRemoteForm : public QObject {
    Q_OBJECT

private slots:
    // Each row describes a new remote: values holds the form's fields and typed mainly the secrets
    // entered by hand. An empty expected text means that the form has no complaint.
    void validation_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<RcloneParameters>("values");
        QTest::addColumn<RcloneParameters>("typed");
        QTest::addColumn<QString>("expected");
        const auto sftp = int(RcloneRemoteKind::sftp), crypt = int(RcloneRemoteKind::crypt),
                   s3 = int(RcloneRemoteKind::s3), b2 = int(RcloneRemoteKind::b2), webdav = int(RcloneRemoteKind::webdav);
        const QString needHost = localized("rclone.editor.needField %@", {localized("endpoint.host")});
        QTest::newRow("blank name") << "  " << sftp << Table{{"host", "h"}} << Table{} << localized("rclone.editor.needName");
        QTest::newRow("colon") << "a:b" << sftp << Table{{"host", "h"}} << Table{} << localized("rclone.editor.badName");
        // The name is trimmed before it is checked, so the leading blank does not hide the hyphen.
        QTest::newRow("hyphen") << " -a" << sftp << Table{{"host", "h"}} << Table{} << localized("rclone.editor.badName");
        // Trimming also makes this name collide with the existing nas, while the next row shows
        // that the comparison respects case.
        QTest::newRow("taken") << " nas " << sftp << Table{{"host", "h"}} << Table{} << localized("rclone.editor.nameTaken");
        QTest::newRow("other case is free") << "NAS" << sftp << Table{{"host", "h"}} << Table{} << "";
        QTest::newRow("sftp host") << "x" << sftp << Table{} << Table{{"host", ""}} << needHost;
        QTest::newRow("sftp host typed nowhere else") << "x" << sftp << Table{{"host", "h"}} << Table{} << "";
        // The wrapped remote needs its colon: nas is refused although a password is present, while
        // nas: gets past this check in the rows below.
        QTest::newRow("crypt without colon") << "x" << crypt << Table{{"remote", "nas"}, {"password", "p"}} << Table{}
                                             << localized("rclone.editor.needWrapped");
        // A new remote has no stored password to fall back on, so an empty typed one counts as
        // missing.
        QTest::newRow("crypt password") << "x" << crypt << Table{{"remote", "nas:"}} << Table{{"password", ""}}
                                        << localized("rclone.editor.needField %@", {localized("endpoint.password")});
        QTest::newRow("crypt typed password") << "x" << crypt << Table{{"remote", "nas:"}} << Table{{"password", "p"}} << "";
        QTest::newRow("s3 keys") << "x" << s3 << Table{{"access_key_id", "a"}} << Table{} << localized("rclone.editor.needKeys");
        // The account comes from values and the key from typed, and together they suffice. The s3
        // row above has only one half of its pair and is refused.
        QTest::newRow("b2 keys") << "x" << b2 << Table{{"account", "a"}} << Table{{"key", "k"}} << "";
        QTest::newRow("webdav url") << "x" << webdav << Table{} << Table{}
                                    << localized("rclone.editor.needField %@", {localized("rclone.webdav.url")});
    }
    void validation() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(RcloneParameters, values);
        QFETCH(RcloneParameters, typed);
        QFETCH(QString, expected);
        RcloneRemoteForm form;
        form.name = name;
        form.kind = RcloneRemoteKind(kind);
        form.values = values;
        form.typed = typed;
        // The one existing remote is nas, which the name rows are written against. A valid form
        // returns no message, which value_or turns into the empty expected text.
        QCOMPARE(form.validationMessage({remote("nas", "sftp")}).value_or(QString()), expected);
    }

    void existingRemotes() {
        // An imported type has no form and nothing to check; its parameters go back unchanged.
        const Table drive{{"token", "{\"a\":1}"}, {"pass", "stored"}};
        const RcloneRemoteForm imported = editing(remote("gd", "drive"), drive);
        QVERIFY(!imported.effectiveKind());
        QVERIFY(!imported.validationMessage({}));
        // The pass key is one that an sftp form would obscure. Here it must come back as stored,
        // not obscured a second time.
        QCOMPARE(build(imported, drive), drive);
        // A load error blocks everything.
        RcloneRemoteForm broken = editing(remote("nas", "sftp"), {});
        // With nothing loaded the form already has a complaint about the host, so the next check
        // shows that a load error takes precedence over it.
        QCOMPARE(broken.validationMessage({}).value_or(QString()), needHost());
        broken.loadError = QStringLiteral("keyring locked");
        QCOMPARE(broken.validationMessage({}).value_or(QString()), QStringLiteral("keyring locked"));
    }

    void sftpLoginIsReadFromTheStoredKeys_data() {
        QTest::addColumn<RcloneParameters>("stored");
        QTest::addColumn<int>("expected");
        // The presence of a key decides, not its value: an empty key_file outranks a filled pass,
        // and in the next row an empty pass still means password login.
        QTest::newRow("key file wins") << Table{{"key_file", ""}, {"pass", "p"}} << int(SftpAuthChoice::keyFile);
        QTest::newRow("password") << Table{{"pass", ""}} << int(SftpAuthChoice::password);
        QTest::newRow("neither") << Table{{"host", "h"}} << int(SftpAuthChoice::agent);
    }
    void sftpLoginIsReadFromTheStoredKeys() {
        QFETCH(RcloneParameters, stored);
        QFETCH(int, expected);
        QCOMPARE(int(editing(remote("nas", "sftp"), stored).sftpAuth), expected);
    }

    void buildParameters_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("auth");
        QTest::addColumn<RcloneParameters>("values");
        QTest::addColumn<RcloneParameters>("typed");
        QTest::addColumn<RcloneParameters>("expected");
        // Only the sftp rows vary the login. Rows of other kinds pass password merely to fill the
        // column.
        const int password = int(SftpAuthChoice::password), agent = int(SftpAuthChoice::agent),
                  keyFile = int(SftpAuthChoice::keyFile);
        // Password login drops the key file although it was filled in, and the empty key_file_pass
        // adds nothing, so no entry of another login is left behind.
        QTest::newRow("sftp password obscured")
            << int(RcloneRemoteKind::sftp) << password << Table{{"host", "h"}, {"key_file", "~/k"}}
            << Table{{"pass", "pw"}, {"key_file_pass", ""}} << Table{{"host", "h"}, {"pass", "obscured(pw)"}};
        // Agent login drops both the key file and the typed password and writes key_use_agent
        // instead.
        QTest::newRow("sftp agent") << int(RcloneRemoteKind::sftp) << agent << Table{{"host", "h"}, {"key_file", "~/k"}}
                                    << Table{{"pass", "pw"}}
                                    << Table{{"host", "h"}, {"key_use_agent", "true"}};
        // The reverse of the password row: pass is dropped and the key file's passphrase is
        // obscured, so kp becomes obscured(kp).
        QTest::newRow("sftp key file") << int(RcloneRemoteKind::sftp) << keyFile << Table{{"host", "h"}, {"key_file", "~/k"}}
                                       << Table{{"pass", "pw"}, {"key_file_pass", "kp"}}
                                       << Table{{"host", "h"}, {"key_file", "~/k"}, {"key_file_pass", "obscured(kp)"}};
        QTest::newRow("crypt both obscured")
            << int(RcloneRemoteKind::crypt) << password << Table{{"remote", "nas:backup/mac"}}
            << Table{{"password", "p"}, {"password2", "s"}}
            << Table{{"remote", "nas:backup/mac"}, {"password", "obscured(p)"}, {"password2", "obscured(s)"}};
        // The s3 secret is saved as typed, because rclone reads this key in clear text, unlike its
        // password options. The provider is added although the form did not set one.
        QTest::newRow("s3 provider and clear secret")
            << int(RcloneRemoteKind::s3) << password << Table{{"access_key_id", "a"}} << Table{{"secret_access_key", "k"}}
            << Table{{"access_key_id", "a"}, {"secret_access_key", "k"}, {"provider", "Other"}};
        QTest::newRow("b2 clear key") << int(RcloneRemoteKind::b2) << password << Table{{"account", "a"}}
                                      << Table{{"key", "k"}} << Table{{"account", "a"}, {"key", "k"}};
        QTest::newRow("webdav pass obscured") << int(RcloneRemoteKind::webdav) << password << Table{{"url", "http://u"}}
                                              << Table{{"pass", "p"}} << Table{{"url", "http://u"}, {"pass", "obscured(p)"}};
        // A new remote keeps only its kind's keys: what was typed under another kind stays out.
        QTest::newRow("other kinds' entries dropped")
            << int(RcloneRemoteKind::webdav) << password
            << Table{{"url", "http://u"}, {"host", "h"}, {"host_keys", "ssh-ed25519 AAAA"}}
            << Table{{"password", "crypt secret"}, {"secret_access_key", "k"}}
            << Table{{"url", "http://u"}, {"host_keys", "ssh-ed25519 AAAA"}};
    }
    void buildParameters() {
        QFETCH(int, kind);
        QFETCH(int, auth);
        QFETCH(RcloneParameters, values);
        QFETCH(RcloneParameters, typed);
        QFETCH(RcloneParameters, expected);
        RcloneRemoteForm form;
        // The blanks check that buildRemote trims the name it saves, as the expected name below
        // has none.
        form.name = QStringLiteral(" new ");
        form.kind = RcloneRemoteKind(kind);
        form.sftpAuth = SftpAuthChoice(auth);
        form.values = values;
        form.typed = typed;
        // The whole table is compared, so a key left over from another kind fails the row just as
        // a missing one does.
        QCOMPARE(build(form), expected);
        const RcloneRemote made = form.buildRemote();
        QCOMPARE(made.name, QStringLiteral("new"));
        QCOMPARE(made.type, storedText(RcloneRemoteKind(kind)));
    }

    void storedSecretsAndHostKeys() {
        const Table stored{{"host", "h"}, {"port", "22"}, {"pass", "OBSC"}, {"host_keys", "ssh-ed25519 OLD"}};
        const RcloneRemote nas = remote("nas", "sftp");
        // The steps below share this one form and build on each other, so their order matters.
        RcloneRemoteForm form = editing(nas, stored);
        QVERIFY(form.hasStoredSecret("pass"));
        // An empty entry does not erase a stored secret: the build returns the stored table
        // unchanged, with OBSC neither removed nor obscured again.
        form.setSecret("pass", "");
        QCOMPARE(build(form, stored), stored);
        // Saving without changes must give back the same remote, including its id, rather than a
        // new one.
        QCOMPARE(form.buildRemote(), nas);
        // Another host without a test: keys of the old server are dropped.
        form.setValue("host", "other");
        QVERIFY(!build(form, stored).contains("host_keys"));
        // Clearing the port removes it, which also counts as another server.
        form.setValue("host", "h");
        form.setValue("port", "");
        QVERIFY(!form.values.contains("port"));
        QVERIFY(!build(form, stored).contains("host_keys"));
        // Keys a test pinned are saved instead.
        form.pinnedHostKeys = QStringLiteral("ssh-ed25519 NEW");
        // The port is still cleared at this point, so the pinned keys win over the rule that just
        // dropped the old ones.
        QCOMPARE(build(form, stored).value("host_keys"), QStringLiteral("ssh-ed25519 NEW"));
        // A typed password replaces the stored one.
        form.setSecret("pass", "fresh");
        // Only newly typed text goes through the obscurer: fresh is wrapped, while OBSC was passed
        // on as it was.
        QCOMPARE(build(form, stored).value("pass"), QStringLiteral("obscured(fresh)"));
    }

    void cryptBindings() {
        RcloneRemoteForm form;
        form.kind = RcloneRemoteKind::crypt;
        // A path has no place without a remote name in front of it, so the setter does nothing
        // while remote is unset.
        form.setCryptPath("ignored");
        QVERIFY(!form.values.contains("remote"));
        // Written straight into the table, because setCryptRemoteName would add the colon. Without
        // one, the text yields neither a name nor a path.
        form.values.insert("remote", "nas");
        QCOMPARE(form.cryptRemoteName(), QString());
        QCOMPARE(form.cryptPath(), QString());
        // Choosing a name replaces the malformed text and adds the colon, and the path is then
        // placed behind it: nas, box:, box:backup/mac.
        form.setCryptRemoteName("box");
        QCOMPARE(form.values.value("remote"), QStringLiteral("box:"));
        form.setCryptPath("backup/mac");
        QCOMPARE(form.values.value("remote"), QStringLiteral("box:backup/mac"));
        QCOMPARE(form.cryptPath(), QStringLiteral("backup/mac"));
        // Clearing the name removes the whole entry, path included, so that no path without a
        // remote is left to be saved.
        form.setCryptRemoteName("");
        QVERIFY(!form.values.contains("remote"));

        form.name = QStringLiteral("vault");
        const std::vector remotes{remote("zeta", "s3"), remote("vault", "crypt"), remote("Alpha", "sftp"),
                                  remote("beta", "b2")};
        // The name this form carries, vault, is not offered as a remote to wrap. The others come
        // back sorted, although they were given as zeta, Alpha, beta.
        QCOMPARE(form.wrappableRemoteNames(remotes), QStringList({"Alpha", "beta", "zeta"}));
    }

private:
    // A function rather than a constant, so the text is looked up when a test runs and not while
    // static objects are being set up.
    static QString needHost() { return localized("rclone.editor.needField %@", {localized("endpoint.host")}); }
};

ORDEL_GUILESS_TEST_MAIN(TestRcloneRemoteForm)
#include "TestRcloneRemoteForm.moc"

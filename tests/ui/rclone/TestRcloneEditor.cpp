// The remote editor over stored remotes: what it cannot show stays stored, imported types are
// written back unchanged, and a failed keychain read blocks Save and Test; the sftp login method
// changed with the keyboard keeps what was typed.

#include "TestMain.h"
#include "RcloneUiFixture.h"

#include "model/Texts.h"
#include "platform/Keychain.h"
#include "ui/rclone/RcloneRemoteEditor.h"
#include "kit/testing/ActionTesting.h"

#include <QComboBox>
#include <QPointer>

using namespace ordel;
using namespace ordel::test;

namespace {

// Waits for the stored parameters to be read, whether or not that succeeds. A timeout gives a
// warning and still returns the editor, because QVERIFY cannot be used in a function that returns
// a value; the caller's own checks then fail.
RcloneRemoteEditor* loadedEditor(QWidget* host, AppState& state, const RcloneRemote& remote) {
    auto* editor = new RcloneRemoteEditor(host, state, remote);
    editor->present();
    if (!QTest::qWaitFor([editor] { return !editor->isBusy(); }, 5000))
        qWarning() << "the editor did not load";
    return editor;
}

// Clicks Save and reports whether the editor went away. False means either that the button could
// not be clicked, with the reason logged, or that the editor was still visible after five seconds.
bool saved(RcloneRemoteEditor* editor) {
    if (const QString why = clickThroughWindow(editor->actionButton()); !why.isEmpty()) {
        qWarning() << "cannot save:" << why;
        return false;
    }
    // A saved editor closes, and may be gone by the next look.
    const QPointer<RcloneRemoteEditor> open(editor);
    // The QPointer turns null when the editor is destroyed, so the check counts deletion as
    // closed. A plain pointer would dangle here.
    return QTest::qWaitFor([open] { return !open || !open->isVisible(); }, 5000);
}

} // namespace

// Opens the editor over remotes whose parameters it can show in part, not at all or not even read,
// and checks what is stored after Save. The first two tests compare the complete parameter map
// before and after, so a lost, added or rewritten entry fails them. The login method test starts
// from a new remote and checks that the picker, the form and the text fields stay in step.
class TestRcloneEditor : public QObject {
    Q_OBJECT

    TestHome home_;

private slots:
    void cryptKeepsAWrappedRemoteThatIsNotConfigured() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        addRemote(*fixture.state, "Zeta", "sftp", {{"host", "h"}});
        addRemote(*fixture.state, "alpha", "sftp", {{"host", "h"}});
        // The value splits at the colon: "gone" is the wrapped remote and "backup/mac" the path
        // inside it. No remote named "gone" is added, so the picker has to offer a name it finds
        // just in this parameter.
        const RcloneParameters stored{{"remote", "gone:backup/mac"}, {"password", "OBSC"}};
        const RcloneRemote vault = addRemote(*fixture.state, "vault", "crypt", stored);
        QWidget host;
        RcloneRemoteEditor* editor = loadedEditor(&host, *fixture.state, vault);
        auto* picker = editor->findChild<QComboBox*>("rclone.crypt.remote");
        QStringList items;
        // Entry 0 is skipped and the names start at 1. The list compared below also shows that
        // "vault" is not offered as a remote to wrap itself.
        for (int i = 1; i < picker->count(); ++i)
            items.append(picker->itemText(i));
        QCOMPARE(items, QStringList({"Zeta", "alpha", "gone"}));
        QCOMPARE(picker->currentText(), QStringLiteral("gone"));
        QCOMPARE(editor->findChild<QLineEdit*>("rclone.crypt.path")->text(), QStringLiteral("backup/mac"));
        // The stored password is not filled into the field; the placeholder says that one exists.
        // Saving with the field left empty must keep "OBSC".
        QCOMPARE(editor->findChild<QLineEdit*>("rclone.secret.password")->placeholderText(),
                 localized("rclone.secret.unchanged"));
        QVERIFY(saved(editor));
        QCOMPARE(storedParameters(vault), stored);
    }

    void importedTypesAreWrittenBackUnchanged() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        // The token is itself JSON with quotes, so it also shows that nested quoting survives
        // being stored and written back.
        const RcloneParameters stored{{"token", "{\"access\":\"x\"}"}, {"scope", "drive"}};
        const RcloneRemote drive = addRemote(*fixture.state, "gd", "drive", stored);
        QWidget host;
        RcloneRemoteEditor* editor = loadedEditor(&host, *fixture.state, drive);
        // For this type the editor has no text field at all, not even one for the name.
        QVERIFY(!editor->findChild<QLineEdit*>());
        // The library holds no such backend: the test says so in plain words.
        ORDEL_CLICK(editor->testRow()->button());
        QTRY_VERIFY(!editor->testRow()->isTesting());
        QCOMPARE(editor->testRow()->shownText(), localized("rclone.type.unsupported %@", {"drive"}));
        QVERIFY(saved(editor));
        QCOMPARE(storedParameters(drive), stored);
    }

    // The picker starts on password. Down moves one entry on, to the key file, and End jumps to
    // the last entry, the agent, so the rows cover both a single step and a jump.
    void loginMethodChangedWithKeysKeepsTheEntries_data() {
        QTest::addColumn<bool>("inOpenList");
        QTest::addColumn<int>("key");
        QTest::addColumn<SftpAuthChoice>("chosen");
        QTest::newRow("Down, Return in the open list") << true << int(Qt::Key_Down) << SftpAuthChoice::keyFile;
        QTest::newRow("End, Return in the open list") << true << int(Qt::Key_End) << SftpAuthChoice::agent;
        QTest::newRow("Down on the closed picker") << false << int(Qt::Key_Down) << SftpAuthChoice::keyFile;
        QTest::newRow("End on the closed picker") << false << int(Qt::Key_End) << SftpAuthChoice::agent;
    }
    void loginMethodChangedWithKeysKeepsTheEntries() {
        QFETCH(bool, inOpenList);
        QFETCH(int, key);
        QFETCH(SftpAuthChoice, chosen);
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        QWidget host;
        auto* editor = new RcloneRemoteEditor(&host, *fixture.state, std::nullopt);
        editor->present();
        typeInto(editor, "rclone.editor.name", "box");
        typeInto(editor, "rclone.field.host", "h.example");
        typeInto(editor, "rclone.field.user", "u1");
        typeInto(editor, "rclone.secret.pass", "pw");
        // A QPointer, because a change of login method swaps the fields around the picker. The
        // check after the key presses shows that the picker itself was not destroyed while it was
        // handling them.
        const QPointer<QComboBox> method = editor->findChild<QComboBox*>("rclone.editor.auth");
        if (inOpenList) {
            // openComboPopup returns the reason for a failure, so an empty string means that the
            // list is open.
            QCOMPARE(openComboPopup(method), QString());
            // While the list is open its view takes the keys. Down or End moves the highlight, and
            // Return makes the choice.
            QTest::keyClick(method->view(), Qt::Key(key));
            QTest::keyClick(method->view(), Qt::Key_Return);
        } else {
            // On a closed picker the key changes the current entry directly, with no Return to
            // confirm it.
            method->setFocus();
            QTest::keyClick(method, Qt::Key(key));
        }
        QVERIFY(method);
        // Form and picker are compared separately, as one could follow the key press without the
        // other.
        QCOMPARE(editor->form().sftpAuth, chosen);
        QCOMPARE(method->currentData().toInt(), int(chosen));
        QCOMPARE(editor->findChild<QLineEdit*>("rclone.field.host")->text(), QStringLiteral("h.example"));
        QCOMPARE(editor->findChild<QLineEdit*>("rclone.field.user")->text(), QStringLiteral("u1"));
        QVERIFY(!editor->findChild<QLineEdit*>("rclone.secret.pass"));
        // Back to the password: the one typed before is still there.
        ORDEL_CHOOSE(method, method->findData(int(SftpAuthChoice::password)));
        // The password field was gone in between, so this text must have been kept elsewhere and
        // put into the field when it came back.
        QCOMPARE(editor->findChild<QLineEdit*>("rclone.secret.pass")->text(), QStringLiteral("pw"));
        QCOMPARE(editor->form().value("host"), QStringLiteral("h.example"));
    }

    void unreadableParametersBlockSaveAndTest() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const RcloneRemote nas = addRemote(*fixture.state, "nas", "sftp", {{"host", "h"}});
        // Overwrites the item that addRemote stored, with bytes that are not JSON. This has to
        // happen before the editor opens, as the editor reads the item while loading.
        saveKeychainItem(remoteKeychainQuery(nas), QByteArrayLiteral("not json"));
        QWidget host;
        RcloneRemoteEditor* editor = loadedEditor(&host, *fixture.state, nas);
        // The form never received the stored values, so a Save now would replace them with what
        // little the form holds.
        QVERIFY(!editor->actionButton()->isEnabled());
        QVERIFY(!editor->testRow()->button()->isEnabled());
        QCOMPARE(editor->testRow()->shownText(), localized("rclone.remote.undecodable %@", {"nas"}));
    }
};

ORDEL_TEST_MAIN(TestRcloneEditor)
#include "TestRcloneEditor.moc"

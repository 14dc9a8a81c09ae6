// The remote editor over stored remotes: what it cannot show stays stored, imported types are
// written back unchanged, and a failed keychain read blocks Save and Test.

#include "TestMain.h"
#include "RcloneUiFixture.h"

#include "model/Texts.h"
#include "platform/Keychain.h"
#include "ui/rclone/RcloneRemoteEditor.h"

#include <QComboBox>
#include <QPointer>

using namespace ordel;
using namespace ordel::test;

namespace {

RcloneRemoteEditor* loadedEditor(QWidget* host, AppState& state, const RcloneRemote& remote) {
    auto* editor = new RcloneRemoteEditor(host, state, remote);
    editor->present();
    if (!QTest::qWaitFor([editor] { return !editor->isBusy(); }, 5000))
        qWarning() << "the editor did not load";
    return editor;
}

bool saved(RcloneRemoteEditor* editor) {
    QTest::mouseClick(editor->actionButton(), Qt::LeftButton);
    // A saved editor closes, and may be gone by the next look.
    const QPointer<RcloneRemoteEditor> open(editor);
    return QTest::qWaitFor([open] { return !open || !open->isVisible(); }, 5000);
}

} // namespace

class TestRcloneEditor : public QObject {
    Q_OBJECT

    TestHome home_;

private slots:
    void cryptKeepsAWrappedRemoteThatIsNotConfigured() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        addRemote(*fixture.state, "Zeta", "sftp", {{"host", "h"}});
        addRemote(*fixture.state, "alpha", "sftp", {{"host", "h"}});
        const RcloneParameters stored{{"remote", "gone:backup/mac"}, {"password", "OBSC"}};
        const RcloneRemote vault = addRemote(*fixture.state, "vault", "crypt", stored);
        QWidget host;
        RcloneRemoteEditor* editor = loadedEditor(&host, *fixture.state, vault);
        auto* picker = editor->findChild<QComboBox*>("rclone.crypt.remote");
        QStringList items;
        for (int i = 1; i < picker->count(); ++i)
            items.append(picker->itemText(i));
        QCOMPARE(items, QStringList({"Zeta", "alpha", "gone"}));
        QCOMPARE(picker->currentText(), QStringLiteral("gone"));
        QCOMPARE(editor->findChild<QLineEdit*>("rclone.crypt.path")->text(), QStringLiteral("backup/mac"));
        QCOMPARE(editor->findChild<QLineEdit*>("rclone.secret.password")->placeholderText(),
                 localized("rclone.secret.unchanged"));
        QVERIFY(saved(editor));
        QCOMPARE(storedParameters(vault), stored);
    }

    void importedTypesAreWrittenBackUnchanged() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const RcloneParameters stored{{"token", "{\"access\":\"x\"}"}, {"scope", "drive"}};
        const RcloneRemote drive = addRemote(*fixture.state, "gd", "drive", stored);
        QWidget host;
        RcloneRemoteEditor* editor = loadedEditor(&host, *fixture.state, drive);
        QVERIFY(!editor->findChild<QLineEdit*>());
        QVERIFY(editor->testButton()->isEnabled());
        QVERIFY(saved(editor));
        QCOMPARE(storedParameters(drive), stored);
    }

    void unreadableParametersBlockSaveAndTest() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const RcloneRemote nas = addRemote(*fixture.state, "nas", "sftp", {{"host", "h"}});
        saveKeychainItem(remoteKeychainQuery(nas), QByteArrayLiteral("not json"));
        QWidget host;
        RcloneRemoteEditor* editor = loadedEditor(&host, *fixture.state, nas);
        QVERIFY(!editor->actionButton()->isEnabled());
        QVERIFY(!editor->testButton()->isEnabled());
        QCOMPARE(editor->statusText(), localized("rclone.remote.undecodable %@", {"nas"}));
    }
};

ORDEL_TEST_MAIN(TestRcloneEditor)
#include "TestRcloneEditor.moc"

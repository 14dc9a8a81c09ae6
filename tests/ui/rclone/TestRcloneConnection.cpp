// Connection tests of the remote editor against a real sshd on loopback (host keys pinned on
// first use through the host-key question, re-pinned after the server's key changed, a refusal
// kept) and of the endpoint sheet against a WebDAV server run by rclone, which a job then compares.

#include "TestMain.h"
#include "../../rclone/WebdavServer.h"
#include "../../sftp/ScriptedHostKeyPrompter.h"
#include "RcloneUiFixture.h"

#include "app/RcloneConfigImport.h"
#include "kit/BusySpinner.h"
#include "model/Texts.h"
#include "rclone/RcloneHostKeys.h"
#include "sftp/HostKeyTrust.h"
#include "ui/rclone/RcloneEndpointSheet.h"
#include "ui/rclone/RcloneRemoteEditor.h"
#include "kit/testing/ActionTesting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

namespace {

// Keeps the first two space-separated fields, so "ssh-ed25519 AAAA root@box" becomes "ssh-ed25519
// AAAA". Without this a trailing comment in the server's public key line would make the comparison
// with a pinned key fail.
QString keyText(const QString& line) {
    return line.section(u' ', 0, 1);
}

// Ed25519 comes first and ECDSA second. The tests compare this list with
// RcloneHostKeys::pinnedKeys element by element, so a changed order here fails them even when the
// keys themselves match.
QStringList serverKeys(const SshServer& server) {
    return {keyText(server.hostPublicKey("ssh-ed25519")), keyText(server.hostPublicKey("ecdsa-sha2-nistp256"))};
}

// The prompter goes into the shared HostKeyTrust, so it has to be set before a connection test
// starts. The returned pointer lets the caller look at the recorded prompts afterwards.
std::shared_ptr<ScriptedHostKeyPrompter> answering(bool accept) {
    auto prompter = std::make_shared<ScriptedHostKeyPrompter>(accept);
    HostKeyTrust::shared().setPrompter(prompter);
    return prompter;
}

/// A new sftp remote typed into a fresh editor.
RcloneRemoteEditor* typedSftpEditor(QWidget* host, AppState& state, const SshServer& server, const QString& name) {
    // No stored remote is passed, so the editor starts empty. It is created as a child of the host
    // widget, which deletes it at the end of the test at the latest.
    auto* editor = new RcloneRemoteEditor(host, state, std::nullopt);
    editor->present();
    typeInto(editor, "rclone.editor.name", name);
    typeInto(editor, "rclone.field.host", server.host());
    typeInto(editor, "rclone.field.port", QString::number(server.port()));
    typeInto(editor, "rclone.field.user", server.loginUser());
    typeInto(editor, "rclone.secret.pass", server.loginPassword());
    (void)waitUntilClickable(editor->testRow()->button()); // a click reports it if it never is
    return editor;
}

// Returns one string for each way this can end: why the click failed, a marker after 30 seconds
// without a result, or the status shown. A caller comparing it with the expected text therefore
// sees the real cause in the failure message.
QString testedStatus(RcloneRemoteEditor* editor) {
    if (const QString why = clickThroughWindow(editor->testRow()->button()); !why.isEmpty())
        return why;
    if (!QTest::qWaitFor([editor] { return !editor->testRow()->isTesting(); }, 30000))
        return QStringLiteral("<still testing>");
    return editor->testRow()->shownText();
}

} // namespace

// Password logins need the fixture's login user, made when the tests run as root.
#define REQUIRE_LOGIN_USER()                                                                         \
    if (geteuid() != 0)                                                                              \
    QSKIP("password logins need the login user made when running as root")

// Runs the connection test of the remote editor and of the endpoint sheet against servers started
// inside each test. The sftp tests install a scripted answer to the host-key question, type or
// load a remote, click Test and then look at the keys held in the editor's form. Those keys live
// in the form until Save writes them to the stored parameters. The last test takes a WebDAV remote
// from a configuration file through the sheet and on into a compare job.
class TestRcloneConnection : public QObject {
    Q_OBJECT

    TestHome home_;

private slots:
    void editorPinsOnFirstUseAndSavesTheKeys() {
        // QSKIP returns from the function it stands in, so the check belongs in the test method
        // itself, ahead of starting a server, and cannot move into a helper.
        REQUIRE_LOGIN_USER();
        SshServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        QWidget host;
        const auto prompter = answering(true);
        RcloneRemoteEditor* editor = typedSftpEditor(&host, *fixture.state, server, "box");
        QCOMPARE(testedStatus(editor), localized("sftp.test.success"));
        // Shows that the key was accepted through the question. Without this check a connection
        // that never asked would pass as well.
        QVERIFY(!prompter->prompts().isEmpty());
        // A form without pins yields an empty string here, so a missing pin ends in a comparison
        // failure rather than in reading an empty optional.
        QCOMPARE(RcloneHostKeys::pinnedKeys(editor->form().pinnedHostKeys.value_or(QString())), serverKeys(server));
        // Nothing is stored before Save; Save stores the pinned keys.
        QVERIFY(fixture.state->config().rcloneRemotes.empty());
        ORDEL_CLICK(editor->actionButton());
        // Saving finishes some time after the click. The next line dereferences the result of
        // remoteNamed, so the remote has to be in the configuration first.
        QVERIFY(QTest::qWaitFor([&] { return remoteNamed(*fixture.state, "box").has_value(); }, 10000));
        const RcloneParameters stored = storedParameters(*remoteNamed(*fixture.state, "box"));
        QCOMPARE(RcloneHostKeys::pinnedKeys(stored.value("host_keys")), serverKeys(server));
        // A password login must not leave an agent setting behind in the stored parameters.
        QVERIFY(!stored.contains("key_use_agent"));
    }

    void editingTheHostDropsTheTestsKeys() {
        REQUIRE_LOGIN_USER();
        SshServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        QWidget host;
        answering(true);
        RcloneRemoteEditor* editor = typedSftpEditor(&host, *fixture.state, server, "box");
        QCOMPARE(testedStatus(editor), localized("sftp.test.success"));
        QVERIFY(editor->form().pinnedHostKeys);
        // Pinned keys belong to the host they were read from. Replacing the host text, even by
        // another name for the same machine, must clear both the pins and the shown result.
        typeInto(editor, "rclone.field.host", "localhost");
        QVERIFY(!editor->form().pinnedHostKeys);
        QCOMPARE(editor->testRow()->shownText(), QString());

        // Keys a test pins while the entries change under it are not kept either.
        SshServer other;
        QVERIFY2(other.isRunning(), qPrintable(other.errorText()));
        // The 800 ms delay keeps the connection test running long enough for the user name to be
        // changed below. With an immediate answer the test could end before the typing, and the
        // case would not be covered.
        HostKeyTrust::shared().setPrompter(std::make_shared<ScriptedHostKeyPrompter>(true, std::chrono::milliseconds(800)));
        RcloneRemoteEditor* changing = typedSftpEditor(&host, *fixture.state, other, "box2");
        ORDEL_CLICK(changing->testRow()->button());
        // Confirms that the test is still under way, so the edit that follows really lands in the
        // middle of it.
        QVERIFY(changing->testRow()->isTesting());
        QVERIFY(changing->findChild<BusyLabel*>()->isVisibleTo(changing));
        typeInto(changing, "rclone.field.user", "someone-else");
        QVERIFY(QTest::qWaitFor([changing] { return !changing->testRow()->isTesting(); }, 30000));
        // The prompter accepts the key, but the entries are no longer those the test started with,
        // so its pins must not reach the form.
        QVERIFY(!changing->form().pinnedHostKeys);
    }

    void refusedKeyFailsTheTestAndPinsNothing() {
        REQUIRE_LOGIN_USER();
        SshServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        QWidget host;
        answering(false);
        RcloneRemoteEditor* editor = typedSftpEditor(&host, *fixture.state, server, "box");
        const QString status = testedStatus(editor);
        // Compares the first three words of the message, which spares this test from knowing what
        // is filled in for the placeholder.
        QVERIFY2(status.startsWith(localized("hostkey.error.rejected %@", {QString()}).section(u' ', 0, 2)), qPrintable(status));
        // A refused host key must be told apart from a wrong password: the user would otherwise
        // look for the mistake in the login.
        QVERIFY(status != localized("sftp.test.auth"));
        QVERIFY(!editor->form().pinnedHostKeys);
    }

    void changedServerKeyIsPinnedAgain() {
        REQUIRE_LOGIN_USER();
        SshServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        // A second running server supplies real, well-formed keys that do not belong to the first
        // one.
        SshServer other;
        QVERIFY2(other.isRunning(), qPrintable(other.errorText()));
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        answering(true);
        // Keys of another server pinned as if the server's key had changed since.
        const RcloneRemote box = addRemote(*fixture.state, "box", "sftp",
                                           {{"host", server.host()}, {"port", QString::number(server.port())},
                                            {"user", server.loginUser()}, {"pass", obscureForTest(server.loginPassword())},
                                            {"host_keys", serverKeys(other).join(",")}});
        QWidget host;
        auto* editor = new RcloneRemoteEditor(&host, *fixture.state, box);
        editor->present();
        // The editor reads the stored parameters after it is presented and is busy until then.
        // Testing earlier would not use the stored host, login and pinned keys.
        QVERIFY(QTest::qWaitFor([editor] { return !editor->isBusy(); }, 5000));
        QCOMPARE(testedStatus(editor), localized("sftp.test.success"));
        // The new keys must replace the old ones. If the other server's keys were kept beside
        // them, the lists would differ in length.
        QCOMPARE(RcloneHostKeys::pinnedKeys(editor->form().pinnedHostKeys.value_or(QString())), serverKeys(server));
    }

    // Follows one remote from import to use. The served tree has "data" but no "data/missing", so
    // the same remote gives a missing-folder result for one path and success for the other.
    void endpointSheetPicksARemoteAndTestsItsFolder() {
        QTemporaryDir served;
        QDir(served.path()).mkpath("data/photos");
        writeFile(served.filePath("data/photos/a.txt"), "a");
        WebdavServer webdav(served.path());
        QVERIFY(webdav.accepts());
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        // The remote comes from an imported rclone configuration file.
        const QString file = home_.file("dav.conf");
        writeFile(file, QStringLiteral("[dav]\ntype = webdav\nurl = %1\nvendor = owncloud\n").arg(webdav.url()).toUtf8());
        for (const auto& candidate : RcloneConfigImport::parseRcloneConfig(file, {}))
            addRemote(*fixture.state, candidate.name, candidate.type, candidate.parameters);
        // A second remote makes the picker's order visible: the placeholder is entry 0, "archive"
        // entry 1 and "dav" entry 2, which gives the count of 3 checked below.
        addRemote(*fixture.state, "archive", "b2", {{"account", "a"}, {"key", "k"}});

        Endpoint endpoint;
        endpoint.type = EndpointType::rclone;
        // Holds the endpoint last passed to the sheet's callback and stays empty until the first
        // change.
        std::optional<Endpoint> written;
        QWidget host;
        auto* sheet = new RcloneEndpointSheet(&host, *fixture.state, endpoint,
                                              [&written](const Endpoint& changed) { written = changed; }, {});
        sheet->present();
        QComboBox* picker = sheet->remotePicker();
        QCOMPARE(picker->count(), 3);
        QCOMPARE(picker->itemText(1), QStringLiteral("archive"));
        // With no remote chosen there is nothing to connect to, so Test stays disabled.
        QVERIFY(!sheet->testRow()->button()->isEnabled());
        ORDEL_CHOOSE(picker, 2);
        // value() throws if the callback never ran, which would end the test here. The later
        // accesses through the arrow rely on this first change having arrived.
        QCOMPARE(written.value().rcloneRemote, std::optional<QString>("dav"));
        typeInto(sheet, "rclone.endpoint.path", "data/missing");
        QCOMPARE(written->path, QStringLiteral("data/missing"));
        ORDEL_CLICK(sheet->testRow()->button());
        QVERIFY(sheet->findChild<BusyLabel*>()->isVisibleTo(sheet));
        QVERIFY(QTest::qWaitFor([sheet] { return !sheet->testRow()->isTesting(); }, 20000));
        // The server was reached but the folder is not there, and that has an outcome of its own,
        // distinct from a failed connection.
        QCOMPARE(sheet->testRow()->outcome(), std::optional(ConnectionTestOutcome::folderMissing()));
        // Typing removes the result at once; a test whose path changed meanwhile shows nothing.
        typeInto(sheet, "rclone.endpoint.path", "data");
        QVERIFY(!sheet->testRow()->outcome());
        ORDEL_CLICK(sheet->testRow()->button());
        QVERIFY(QTest::qWaitFor([sheet] { return !sheet->testRow()->isTesting(); }, 20000));
        QCOMPARE(sheet->testRow()->outcome(), std::optional(ConnectionTestOutcome::success()));
        // The placeholder removes the remote.
        ORDEL_CHOOSE(picker, 0);
        // Choosing the placeholder must reach the callback as an endpoint with no remote, not
        // merely clear the picker.
        QVERIFY(!written->rcloneRemote);
        QVERIFY(!sheet->testRow()->button()->isEnabled());

        // A job on the imported remote compares against the server.
        SyncJob job = localJob(home_.file("job"));
        // Replaces the source side of the local job. The remote is referred to by name, so "dav"
        // has to match the section name in the configuration file above.
        job.pairs[0].source.type = EndpointType::rclone;
        job.pairs[0].source.rcloneRemote = QStringLiteral("dav");
        job.pairs[0].source.path = QStringLiteral("data");
        fixture.state->addJob(job);
        fixture.state->startCompare(job.id);
        // Waits for either final state. If error were left out, a failed compare would use up the
        // full 30 seconds and its message would never be compared.
        QVERIFY(QTest::qWaitFor([&] {
            const auto state = fixture.state->orchestratorStates().value(job.id);
            return state.value == OrchestratorState::Case::readyToSync || state.value == OrchestratorState::Case::error;
        }, 30000));
        // The message is compared before the state, so a failed compare reports its text instead
        // of two differing numbers.
        QCOMPARE(fixture.state->orchestratorStates().value(job.id).message, QString());
        QCOMPARE(int(fixture.state->orchestratorStates().value(job.id).value), int(OrchestratorState::Case::readyToSync));
    }

private:
    // The stored "pass" parameter holds rclone's obscured form, not the clear text, so a remote
    // added directly has to be given that form. It comes from the rclone program itself, which
    // must be on the path.
    static QString obscureForTest(const QString& clear) {
        QProcess process;
        process.start("rclone", {"obscure", clear});
        // Blocks until the program ends, as its output is incomplete before that. If it cannot be
        // started, the result is empty.
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a source file
// rather than in a header.
ORDEL_TEST_MAIN(TestRcloneConnection)
#include "TestRcloneConnection.moc"

// The SFTP sheet against a real sshd on loopback and the real Secret Service.
#include "TestMain.h"
#include "../../app/AppStateFixture.h"
#include "../../sftp/ScriptedHostKeyPrompter.h"

#include "app/AppState.h"
#include "app/JobEditState.h"
#include "kit/BusySpinner.h"
#include "kit/ConnectionTestResult.h"
#include "kit/ElidedLabel.h"
#include "kit/NumberStepperField.h"
#include "kit/SymbolIcons.h"
#include "model/ConfigService.h"
#include "ui/editor/GeneralTab.h"
#include "ui/editor/JobDetailView.h"
#include "model/Texts.h"
#include "platform/Keychain.h"
#include "sftp/HostKeyTrust.h"
#include "sftp/KeychainPassword.h"
#include "ui/editor/EndpointField.h"
#include "ui/editor/SftpConfigSheet.h"
#include "kit/testing/ActionTesting.h"
#include "kit/testing/PointerInput.h"

#include "SshKeys.h"
#include "SshServer.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

// Drives the SFTP sheet, the thread settings of the General tab and the endpoint field with keys
// and clicks, then reads back the endpoint, the labels and the keyring. One server, key, target
// folder and host widget are made once and shared by the slots, which Qt Test runs in the order
// they are declared. The first slot needs the server's host key unknown and records it at its end,
// so the later logins to that server raise no question. Tests that must catch a connection probe
// midway get a second server from stallingProbe().
class TestSftpSheet : public QObject {
    Q_OBJECT

    TestHome home_;
    std::unique_ptr<AppStateFixture> fixture;
    std::unique_ptr<SshServer> server;
    std::unique_ptr<QWidget> host;
    QString keyPath;
    QString folder;

    /// A sheet over an empty SFTP side, filled in as a user types it.
    SftpConfigSheet* typedSheet(const QString& path) {
        Endpoint endpoint;
        endpoint.id = QUuid::createUuid();
        endpoint.type = EndpointType::sftp;
        auto* sheet = new SftpConfigSheet(host.get(), *fixture->state, endpoint);
        sheet->present();
        QTest::keyClicks(sheet->hostField(), server->host());
        QTest::keyClicks(sheet->portField(), QString::number(server->port()));
        QTest::keyClicks(sheet->userField(), server->loginUser());
        QTest::keyClicks(sheet->pathField(), path);
        return sheet;
    }

    /// A state over a configuration folder of its own, without sounds.
    static AppState::Services probeServices() {
        AppState::Services services;
        services.configService = std::make_shared<ConfigService>(QDir::homePath() + "/probe-config");
        services.playSound = [](SoundEvent) {};
        return services;
    }

    /// A job of one pair whose target is on `sshServer`, logging in with the test's key.
    SyncJob jobWithTargetOn(const SshServer& sshServer) const {
        SyncJob job;
        job.id = QUuid::createUuid();
        FolderPair pair;
        pair.id = QUuid::createUuid();
        pair.source.id = QUuid::createUuid();
        pair.target.id = QUuid::createUuid();
        pair.target.type = EndpointType::sftp;
        pair.target.sftpHost = sshServer.host();
        pair.target.sftpPort = sshServer.port();
        pair.target.sftpUsername = sshServer.loginUser();
        pair.target.sftpAuthMethod = SFTPAuth::keyFile(keyPath);
        pair.target.path = folder;
        job.pairs = {pair};
        return job;
    }

    /// A server whose SFTP sessions stall once logged in, its host key trusted, and the editor of
    /// a job on it, shown on the General tab in a window of its own.
    struct StallingProbe {
        // The editor works on the state, so it must go first: the destructor's body runs before
        // the members are destroyed. A test that has already deleted the editor leaves the
        // QPointer null, and deleting null does nothing.
        ~StallingProbe() { delete editor; }
        // Declared ahead of the server because the server is built from its config().
        StallingSftp stalling{2};
        SshServer server{stalling.config()};
        AppState state{probeServices()};
        SyncJob job;
        QPointer<JobDetailView> editor;
    };
    // Returns null when the server did not start, which the callers check before they touch the
    // editor.
    std::unique_ptr<StallingProbe> stallingProbe(QSize size = {}) {
        auto probe = std::make_unique<StallingProbe>();
        if (!probe->server.isRunning())
            return nullptr;
        probe->server.setAuthorizedKeys({publicKeyLine(keyPath)});
        // The prompter is handed to the shared trust object and outlives this probe; it answers
        // the question about the new server's host key with yes.
        HostKeyTrust::shared().setPrompter(std::make_shared<ScriptedHostKeyPrompter>(true));
        probe->job = jobWithTargetOn(probe->server);
        probe->editor = new JobDetailView(probe->state, probe->job);
        // A default QSize is invalid and gives 800 by 600; a caller's {760, 900} is used as it
        // stands.
        probe->editor->resize(size.isValid() ? size : QSize(800, 600));
        probe->editor->show();
        probe->editor->selectTab(JobDetailView::Tab::general);
        return probe;
    }

    void chooseKeyFile(SftpConfigSheet* sheet, const QString& key) {
        // Index 1 of the picker is the password in the keyring, index 2 the key file.
        ORDEL_CHOOSE(sheet->methodPicker(), 2);
        QTest::keyClicks(sheet->keyFileField(), key);
    }

    // Clicks Test and follows the row from running to finished. The running state is checked
    // straight after the click, with no wait, so the sheet has to enter it within the click
    // itself; the outcome may take up to 15 seconds. A failed check returns from this helper only,
    // while the test is still marked as failed.
    void testShows(SftpConfigSheet* sheet, const QString& expected) {
        QVERIFY(sheet->testRow()->button()->isEnabled());
        ORDEL_CLICK(sheet->testRow()->button());
        QVERIFY(sheet->testRow()->isTesting());
        QVERIFY(sheet->testRow()->progress()->isVisibleTo(sheet));
        QCOMPARE(sheet->testRow()->progress()->label()->text(), localized("status.connecting"));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->testRow()->isTesting(), 15000);
        QVERIFY(!sheet->testRow()->progress()->isVisibleTo(sheet));
        QVERIFY(sheet->testRow()->result()->isVisibleTo(sheet));
        QCOMPARE(sheet->testRow()->result()->label()->text(), expected);
    }

private slots:
    void initTestCase() {
        installIconTheme();
        server = std::make_unique<SshServer>();
        // A failure in initTestCase() makes Qt Test skip the test slots, so none runs without a
        // server.
        QVERIFY2(server->isRunning(), qPrintable(server->errorText()));
        keyPath = QDir::homePath() + "/id_ed25519";
        QVERIFY(generateSshKey(keyPath, "ed25519"));
        server->setAuthorizedKeys({publicKeyLine(keyPath)});
        folder = server->loginHome() + "/data";
        QDir().mkpath(folder);
        // When run as root, the new folder belongs to root, while the login user may be another.
        // The trailing colon has chown set that user's login group too.
        if (::geteuid() == 0)
            runTool("chown", {"-R", server->loginUser() + u':', folder});
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        host->show();
        fixture = std::make_unique<AppStateFixture>(home_);
        QVERIFY(fixture->load());
    }
    void cleanupTestCase() {
        HostKeyTrust::shared().setPrompter(nullptr);
        // The host goes before the fixture: sheets that are its children work on the fixture's
        // state.
        host.reset();
        server.reset();
        fixture.reset();
    }

    // First, while the server's key is on no record: the question goes to the host-key prompt.
    void unknownHostKeyIsAsked() {
        auto prompter = std::make_shared<ScriptedHostKeyPrompter>(true);
        HostKeyTrust::shared().setPrompter(prompter);
        SftpConfigSheet* sheet = typedSheet(folder);
        chooseKeyFile(sheet, keyPath);
        testShows(sheet, localized("sftp.test.success"));
        QCOMPARE(prompter->prompts().size(), 1);
        QCOMPARE(prompter->prompts().first().port, server->port());
        sheet->dismiss();
        HostKeyTrust::shared().setPrompter(nullptr);
        // With the prompter gone, the key is put on record so that the tests below connect without
        // a question.
        trustServerHostKey(*server);
    }

    void outcomes() {
        SftpConfigSheet* sheet = typedSheet(folder);
        chooseKeyFile(sheet, keyPath);
        testShows(sheet, localized("sftp.test.success"));
        // Typed at the end of the text already there, so the path becomes the folder's with
        // /absent after it.
        QTest::keyClicks(sheet->pathField(), "/absent");
        QVERIFY(!sheet->testRow()->result()->isVisibleTo(sheet)); // a changed form clears the outcome
        testShows(sheet, localized("sftp.test.folderMissing"));

        const QString otherKey = QDir::homePath() + "/other_key";
        QVERIFY(generateSshKey(otherKey, "ed25519"));
        sheet->keyFileField()->clear();
        QTest::keyClicks(sheet->keyFileField(), otherKey);
        // The key is a valid one but not among those the server accepts. The path still ends in
        // /absent, yet the outcome is the refused login, which comes before any look at the
        // folder.
        testShows(sheet, localized("sftp.test.auth"));
        QCOMPARE(sheet->endpoint().sftpAuthMethod, std::optional<SFTPAuth>(SFTPAuth::keyFile(otherKey)));
        sheet->dismiss();
    }

    void outcomeForAChangedFormIsDropped() {
        SftpConfigSheet* sheet = typedSheet(folder);
        chooseKeyFile(sheet, keyPath);
        ORDEL_CLICK(sheet->testRow()->button());
        // The edit falls while the test is running. Testing must still come to an end, but its
        // outcome belongs to the old path and may not appear beside the new one.
        QTest::keyClicks(sheet->pathField(), "/x");
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->testRow()->isTesting(), 15000);
        QVERIFY(!sheet->testRow()->result()->isVisibleTo(sheet));
        sheet->dismiss();
    }

    void portOutOfRangeIsNeverStored() {
        SftpConfigSheet* sheet = typedSheet(folder);
        QCOMPARE(sheet->endpoint().sftpPort, std::optional<qint64>(server->port()));
        sheet->portField()->clear();
        // The keys arrive one at a time: 7, 70, 700 and 7000 are valid and stored in turn, then
        // 70000 exceeds 65535, the highest port, and leaves 7000 in the endpoint.
        QTest::keyClicks(sheet->portField(), "70000");
        QVERIFY(sheet->portError()->isVisibleTo(sheet));
        QVERIFY(!sheet->testRow()->button()->isEnabled());
        QCOMPARE(sheet->endpoint().sftpPort, std::optional<qint64>(7000)); // the last valid text
        sheet->portField()->clear();
        QTest::keyClicks(sheet->portField(), "2222");
        QVERIFY(!sheet->portError()->isVisibleTo(sheet));
        QCOMPARE(sheet->endpoint().sftpPort, std::optional<qint64>(2222));
        sheet->portField()->selectAll();
        // An emptied field stores no port rather than keeping 2222.
        QTest::keyClick(sheet->portField(), Qt::Key_Backspace);
        QCOMPARE(sheet->endpoint().sftpPort, std::optional<qint64>());
        sheet->dismiss();
    }

    // The authentication fields start where the server's do, whichever method is shown.
    void authenticationFieldsLineUpWithTheServer() {
        SftpConfigSheet* sheet = typedSheet(folder);
        // Left edges are mapped to the sheet, since positions inside different parents cannot be
        // compared.
        auto x = [sheet](const char* name) { return sheet->findChild<QWidget*>(name)->mapTo(sheet, QPoint()).x(); };
        auto* method = sheet->findChild<QComboBox*>("sftp.method");
        for (int index : {1, 2}) {
            ORDEL_CHOOSE(method, index);
            QTRY_COMPARE(x(index == 1 ? "sftp.password" : "sftp.keyFile"), x("sftp.host"));
        }
        QCOMPARE(x("sftp.method"), x("sftp.host"));
        sheet->dismiss();
    }

    void passwordGoesToTheKeyringForItsHostPortAndUser() {
        SftpConfigSheet* sheet = typedSheet(folder);
        ORDEL_CHOOSE(sheet->methodPicker(), 1);
        QCOMPARE(sheet->endpoint().sftpAuthMethod, std::optional<SFTPAuth>(SFTPAuth::keychain()));
        // The optional separates "not yet known" from a known "no", so the test waits for false.
        QTRY_COMPARE(sheet->hasStoredPassword(), std::optional<bool>(false));
        QVERIFY(!sheet->savePasswordButton()->isEnabled());

        // Where the server has no login password any text will do for the keyring, and the
        // connection test further down is left out.
        const QString password = server->loginPassword().isEmpty() ? QStringLiteral("s3cret") : server->loginPassword();
        QTest::keyClicks(sheet->passwordField(), password);
        QVERIFY(sheet->needsPasswordSave());
        // The connection test reads the password from the keyring, not from the field, so it stays
        // off until the typed one is saved.
        QVERIFY(!sheet->testRow()->button()->isEnabled());
        QCOMPARE(sheet->testRow()->button()->toolTip(), localized("sftp.test.savePassword"));
        ORDEL_CLICK(sheet->savePasswordButton());
        QTRY_VERIFY(sheet->isPasswordSaved());
        QCOMPARE(sheet->savePasswordButton()->text(), localized("endpoint.password.saved"));
        QVERIFY(sheet->storedBadge()->isVisibleTo(sheet));
        QVERIFY(!sheet->storedBadge()->findChild<QLabel*>("sftp.passwordStored.symbol")->pixmap().isNull());
        const std::optional<QByteArray> stored =
            readKeychainItem(sftpPasswordKeychainQuery(server->host(), server->port(), server->loginUser()));
        QCOMPARE(stored, std::optional<QByteArray>(password.toUtf8()));
        QVERIFY(sheet->testRow()->button()->isEnabled());
        // The configuration never holds the password.
        QVERIFY(!QString::fromUtf8(QJsonDocument(sheet->endpoint().toJson()).toJson()).contains(password));
        if (!server->loginPassword().isEmpty())
            testShows(sheet, localized("sftp.test.success")); // the connection reads it back

        // Another user is another item: the password counts as unsaved again.
        QTest::keyClicks(sheet->userField(), "x");
        QVERIFY(!sheet->isPasswordSaved());
        QCOMPARE(sheet->savePasswordButton()->text(), localized("action.save"));
        QTRY_COMPARE(sheet->hasStoredPassword(), std::optional<bool>(false));
        // Taking the x away restores the old user, and the item saved for it is found again.
        QTest::keyClick(sheet->userField(), Qt::Key_Backspace);
        QTRY_COMPARE(sheet->hasStoredPassword(), std::optional<bool>(true));
        sheet->dismiss();

        // Opened again, the field is empty and the stored password is announced.
        Endpoint endpoint;
        endpoint.type = EndpointType::sftp;
        endpoint.sftpHost = server->host();
        endpoint.sftpPort = server->port();
        endpoint.sftpUsername = server->loginUser();
        endpoint.sftpAuthMethod = SFTPAuth::keychain();
        // No password is handed over: the endpoint holds only the method, and the sheet finds out
        // from the keyring that one is stored.
        auto* again = new SftpConfigSheet(host.get(), *fixture->state, endpoint);
        again->present();
        QVERIFY(again->passwordField()->text().isEmpty());
        QTRY_COMPARE(again->hasStoredPassword(), std::optional<bool>(true));
        again->dismiss();
    }

    // While the configuration could not be read nothing may change: the password is refused
    // with the reason, as a remote would be, and the keyring gets no item.
    void passwordSaveIsRefusedWhileTheConfigurationIsUnreadable() {
        AppStateFixture unreadable(home_);
        writeFile(unreadable.configFile(), "not json");
        // load() is true here although the file cannot be parsed: it tells that loading came to an
        // end, and the failure is in configLoadError().
        QVERIFY(unreadable.load());
        QVERIFY(unreadable.state->configLoadError());
        Endpoint endpoint;
        endpoint.type = EndpointType::sftp;
        endpoint.sftpHost = QStringLiteral("refused.example");
        endpoint.sftpUsername = QStringLiteral("ada");
        endpoint.sftpAuthMethod = SFTPAuth::keychain();
        auto* sheet = new SftpConfigSheet(host.get(), *unreadable.state, endpoint);
        sheet->present();
        QTRY_COMPARE(sheet->hasStoredPassword(), std::optional<bool>(false));
        QTest::keyClicks(sheet->passwordField(), "pw");
        ORDEL_CLICK(sheet->savePasswordButton());
        QTRY_COMPARE(sheet->passwordStatus()->text(), localized("config.protected"));
        QVERIFY(!sheet->isPasswordSaved());
        // The endpoint has no port, so the item would be filed under 22, the standard SSH port.
        QVERIFY(!readKeychainItem(sftpPasswordKeychainQuery("refused.example", 22, "ada")));
        sheet->dismiss();
    }

    void saveNeedsHostAndUser() {
        Endpoint endpoint;
        endpoint.type = EndpointType::sftp;
        endpoint.sftpAuthMethod = SFTPAuth::keychain();
        auto* sheet = new SftpConfigSheet(host.get(), *fixture->state, endpoint);
        sheet->present();
        QTest::keyClicks(sheet->passwordField(), "pw");
        // The keyring item is named by host, port and user. Both host and user are missing here,
        // so a typed password alone has nowhere to go.
        QVERIFY(!sheet->savePasswordButton()->isEnabled());
        QCOMPARE(sheet->passwordStatus()->text(), localized("endpoint.password.needsHost"));
        sheet->dismiss();
    }

    // A button switched off while its work runs keeps the focus: the keys that follow the one
    // that pressed it reach no other control.
    void pressedButtonKeepsTheFocus_data() {
        QTest::addColumn<bool>("detect"); // else the password's Save
        QTest::newRow("Detect of a host") << true;
        QTest::newRow("Save of the password") << false;
    }
    void pressedButtonKeepsTheFocus() {
        QFETCH(bool, detect);
        std::unique_ptr<StallingProbe> probe;
        SftpConfigSheet* sheet = nullptr;
        QWidget* window = nullptr;
        QPushButton* button = nullptr;
        std::function<QString()> state; // what the keys must leave alone
        if (detect) {
            // The stalled sessions keep the probe running, so the button is still off when the
            // later keys arrive.
            probe = stallingProbe();
            QVERIFY(probe);
            GeneralTab* tab = probe->editor->generalTab();
            const QString server = probe->job.pairs[0].target.hostLabel();
            NumberStepperField* threads = tab->threadStepper(server);
            button = tab->detectButton(server);
            QVERIFY(threads && button && tab->threadStepper("local"));
            window = probe->editor;
            ORDEL_WHEEL_INTO_VIEW(button);
            // Focus starts in a field ahead of the button, so that Tab can reach it.
            ORDEL_CLICK(threads->field());
            state = [&probe] {
                const SyncJob& job = probe->editor->editState().job();
                return QString::fromUtf8(QJsonDocument(job.options.toJson()).toJson());
            };
        } else {
            sheet = typedSheet(folder);
            ORDEL_CHOOSE(sheet->methodPicker(), 1);
            QTest::keyClicks(sheet->passwordField(), "s3cret");
            button = sheet->savePasswordButton();
            window = sheet;
            ORDEL_CLICK(sheet->passwordField());
            // The password text is added because the endpoint does not contain it, and a stray 7
            // could land there.
            state = [sheet] {
                return QString::fromUtf8(QJsonDocument(sheet->endpoint().toJson()).toJson())
                       + sheet->passwordField()->text();
            };
        }
        // Eight Tabs at most: if the button cannot be reached, the comparison below fails instead
        // of the loop running on.
        for (int tabs = 0; QApplication::focusWidget() != button && tabs < 8; ++tabs)
            ORDEL_TYPE_INTO(window, Qt::Key_Tab, Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget(), button);
        const QString before = state();
        // Space presses the focused button. If the focus then moved on, the 7 could be typed into
        // a field and the second Space could press another control; a changed state or a closed
        // window would show it.
        ORDEL_TYPE_INTO(window, Qt::Key_Space, Qt::NoModifier);
        QVERIFY(!button->isEnabled());
        // Turns null if the keys lead to the window being deleted, so isVisible() is not called on
        // a dead widget.
        const QPointer<QWidget> open(window);
        ORDEL_TYPE_INTO(window, Qt::Key_7, Qt::NoModifier);
        ORDEL_TYPE_INTO(window, Qt::Key_Space, Qt::NoModifier);
        QVERIFY(open && window->isVisible());
        QCOMPARE(state(), before);
        if (sheet) {
            QTRY_VERIFY(sheet->isPasswordSaved());
            sheet->dismiss();
        }
    }

    void connectionLimitProbeStoresItsCount() {
        AppState state(probeServices());
        const SyncJob job = jobWithTargetOn(*server);
        JobEditState edit(job);
        GeneralTab tab(state, edit);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        const QString label = job.pairs[0].target.hostLabel();
        QPushButton* detect = tab.detectButton(label);
        QVERIFY(detect);
        QVERIFY(!tab.detectButton("local"));
        ORDEL_WHEEL_INTO_VIEW(detect);
        ORDEL_CLICK(detect);
        QCOMPARE(tab.detectingHost(), std::optional<QString>(label));
        // The tab is asked for its button again at each check, so the checks do not depend on it
        // keeping the same object.
        QVERIFY(!tab.detectButton(label)->isEnabled());
        QCOMPARE(tab.detectButton(label)->text(), localized("options.concurrency.detecting"));
        QVERIFY(!tab.detectButton(label)->icon().isNull()); // the spinner
        QTRY_VERIFY_WITH_TIMEOUT(!tab.detectingHost(), 20000);
        QVERIFY(tab.detectButton(label)->icon().isNull());
        // An absent host gives 0, which the lower bound rejects, so a probe that stored nothing
        // fails here.
        const qint64 count = edit.job().options.hostThreads.value(label);
        QVERIFY2(count >= 2 && count <= 20, qPrintable(QString::number(count)));
        QVERIFY(tab.detectButton(label)->isEnabled());
    }

    // Closing the editor stops a running probe: it opens nothing more and closes what it held.
    void closingTheEditorStopsTheProbe() {
        const auto probe = stallingProbe();
        QVERIFY(probe);
        QPushButton* detect = probe->editor->generalTab()->detectButton(probe->job.pairs[0].target.hostLabel());
        QVERIFY(detect && detect->isVisible());
        ORDEL_WHEEL_INTO_VIEW(detect);
        ORDEL_CLICK(detect);
        // Waiting for the third session makes sure the probe is under way when the editor goes.
        QTRY_COMPARE(probe->stalling.started(), 3);
        // Deletes through the QPointer, which turns null, so the probe's destructor does not
        // delete the editor again.
        delete probe->editor;
        QTRY_COMPARE(probe->stalling.running(), 0);
        // Compared after the running ones have ended: a session opened after the editor went would
        // have raised the count above 3.
        QCOMPARE(probe->stalling.started(), 3);
        HostKeyTrust::shared().setPrompter(nullptr);
    }

    // The thread steppers stand in one column beside the detect button's room, and stay where
    // they are while a probe gives the button its busy face.
    void threadSteppersStayInOneColumnWhileAProbeRuns() {
        const auto probe = stallingProbe({760, 900});
        QVERIFY(probe);
        GeneralTab* tab = probe->editor->generalTab();
        const QString server = probe->job.pairs[0].target.hostLabel();
        auto leftOf = [tab](const QString& host) { return tab->threadStepper(host)->mapTo(tab, QPoint()).x(); };
        QTRY_VERIFY(tab->threadStepper(server)->isVisible());
        // Taken before the click, so the later checks compare with the idle layout, not merely the
        // two steppers with each other.
        const int column = leftOf(QStringLiteral("local"));
        QCOMPARE(leftOf(server), column);
        ORDEL_WHEEL_INTO_VIEW(tab->detectButton(server));
        ORDEL_CLICK(tab->detectButton(server));
        QTRY_COMPARE(probe->stalling.started(), 3);
        QCOMPARE(tab->detectButton(server)->text(), localized("options.concurrency.detecting"));
        QCOMPARE(leftOf(server), column);
        QCOMPARE(leftOf(QStringLiteral("local")), column);
        // The probe is stopped first; only when its sessions are gone is the shared prompter taken
        // away.
        delete probe->editor;
        QTRY_COMPARE(probe->stalling.running(), 0);
        HostKeyTrust::shared().setPrompter(nullptr);
    }

    void fieldSummaryFollowsTheSheet() {
        Endpoint endpoint;
        endpoint.id = QUuid::createUuid();
        endpoint.type = EndpointType::sftp;
        EndpointField field(*fixture->state, endpoint, host.get());
        field.openSftpSheet();
        SftpConfigSheet* sheet = field.sftpSheet();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->hostField(), "nas");
        QTest::keyClicks(sheet->portField(), "2222");
        QTest::keyClicks(sheet->pathField(), "/data");
        // No user was typed, so root stands in for it. The path follows the port directly: nas,
        // 2222 and /data give root@nas:2222/data.
        QCOMPARE(field.summary()->fullText(), QString("root@nas:2222/data"));
        QCOMPARE(field.endpoint().sftpHost, std::optional<QString>("nas"));
        sheet->dismiss();
    }
};

ORDEL_TEST_MAIN(TestSftpSheet)
#include "TestSftpSheet.moc"

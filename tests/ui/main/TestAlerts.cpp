// The main window's alerts: the unsaved edit parked behind a selection, and the unreadable
// configuration with its banner.

#include "TestMain.h"
#include "MainWindowFixture.h"
#include "QueuedEvents.h"

#include "kit/MessageBox.h"
#include "kit/testing/ActionTesting.h"
#include "model/Texts.h"
#include "ui/main/JobListModel.h"
#include "ui/main/JobSidebar.h"
#include "ui/main/MainAlerts.h"

#include <QDBusConnection>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTreeView>
#include <QUrl>

using namespace ordel;
using namespace ordel::test;

// Drives a real main window and checks which alerts open, how often, and what each answer does to
// the selection, the edit and the stored jobs. Where a test wants an alert answered, it queues the
// answer with MessageBox::answerNext before the step that opens the alert. Alert counts are
// compared with a count taken beforehand, because the counter keeps running from one alert to the
// next. Alerts open from the event loop, so a check that nothing more was asked comes only after
// queuedEventsHandled. FileManagerService takes the desktop file manager's place on the session
// bus and records the URIs it is told to show.
class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Empty until the first ShowItems call, which lets the test poll it to see the call arrive.
    QStringList shown;

public slots:
    // Qt finds the slot for a D-Bus call by its name and argument types, so the unused second
    // string has to stay in the signature. Each call replaces the list, so only the latest request
    // is kept.
    void ShowItems(const QStringList& uris, const QString&) { shown = uris; }
};

class TestAlerts : public QObject {
    Q_OBJECT

    /// Photos selected with an unsaved edit renaming it.
    static void editPhotos(MainWindowFixture& fixture) {
        // A copy: renaming it changes the edit alone, and the configuration still says "Photos".
        // That difference is how the tests tell a saved edit from a discarded one.
        SyncJob photos = fixture.state->config().jobs[0];
        fixture.state->selectJob(photos.id);
        photos.name = QStringLiteral("Photos edited");
        fixture.state->setUnsavedEdit(photos);
    }

private slots:
    // Only saving changes the stored name, and only cancelling keeps the selection, so the three
    // rows tell all the answers apart.
    void unsavedEditAnswers_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<bool>("switched");
        QTest::newRow("cancel keeps the job and its edit") << int(unsavedCancel) << "Photos" << false;
        QTest::newRow("discard switches without saving") << int(unsavedDiscard) << "Photos" << true;
        QTest::newRow("save stores the edit, then switches") << int(unsavedSave) << "Photos edited" << true;
    }
    void unsavedEditAnswers() {
        QFETCH(int, answer);
        QFETCH(QString, storedName);
        QFETCH(bool, switched);
        MainWindowFixture fixture({jobNamed("Photos"), jobNamed("Music")});
        editPhotos(fixture);
        const QUuid photos = fixture.state->config().jobs[0].id;
        const QUuid music = fixture.state->config().jobs[1].id;
        const int before = MessageBox::alertCount();
        // Queued before the click, since the alert takes its answer as it opens from the event
        // loop.
        MessageBox::answerNext(answer);
        QCOMPARE(fixture.clickJob(fixture.state->config().jobs[1].id), QString());
        QTRY_COMPARE(MessageBox::alertCount(), before + 1);
        QCOMPARE(MessageBox::lastAlert()->message, localized("edit.unsaved.message %@", {"Photos edited"}));
        // Waiting for the parked selection to clear shows that the answer was handled. After a
        // cancel the selected job is Photos both before and after, so the next check alone would
        // pass too early.
        QTRY_VERIFY(!fixture.state->pendingSelection());
        QTRY_COMPARE(fixture.state->selectedJobId(), switched ? music : photos);
        QCOMPARE(fixture.state->unsavedEdit().has_value(), !switched);
        // Only a save has something to wait for. In the other rows the stored name is already
        // "Photos", and a wrong write is caught by the second look below.
        if (answer == unsavedSave)
            QTRY_COMPARE(fixture.storedNames().value(0), storedName);
        // A second question would open from the event loop; a late save would be queued by now.
        QVERIFY(queuedEventsHandled());
        QVERIFY(fixture.saved());
        QCOMPARE(fixture.storedNames().value(0), storedName);
        QCOMPARE(MessageBox::alertCount(), before + 1); // asked once
        // The highlight shows the real selection again.
        QCOMPARE(fixture.window->sidebar()->list()->currentIndex().data(JobListModel::JobIdRole).toUuid(),
                 *fixture.state->selectedJobId());
    }

    void alertsNameAJobWithoutAName() {
        MainWindowFixture fixture({jobNamed(""), jobNamed("Music")});
        // The edit touches the notes and leaves the name empty, so the alert has no name to quote
        // and must fall back to "New Job".
        SyncJob unnamed = fixture.state->config().jobs[0];
        fixture.state->selectJob(unnamed.id);
        unnamed.notes = QStringLiteral("edited");
        fixture.state->setUnsavedEdit(unnamed);
        const int before = MessageBox::alertCount();
        MessageBox::answerNext(unsavedCancel);
        QCOMPARE(fixture.clickJob(fixture.state->config().jobs[1].id), QString());
        QTRY_COMPARE(MessageBox::alertCount(), before + 1);
        QCOMPARE(MessageBox::lastAlert()->message, QStringLiteral("The job “New Job” has changes that are not saved yet."));
        // The first alert has to be gone before the next is requested, or the delete confirmation
        // would wait behind it.
        QTRY_VERIFY(!fixture.window->alerts().isShowing());

        // Answer 0 is Cancel in the delete confirmation, so the job stays in the list.
        MessageBox::answerNext(0);
        fixture.window->alerts().confirmDelete(fixture.state->config().jobs[0]);
        QTRY_COMPARE(MessageBox::alertCount(), before + 2);
        QCOMPARE(MessageBox::lastAlert()->message,
                 QStringLiteral("The job “New Job” is removed from the list. Its folders and files are not touched."));
    }

    void oneAlertAtATime() {
        MainWindowFixture fixture({jobNamed("Photos"), jobNamed("Music")});
        editPhotos(fixture);
        const int before = MessageBox::alertCount();
        // The unsaved-edit alert opens, unanswered.
        QCOMPARE(fixture.clickJob(fixture.state->config().jobs[1].id), QString());
        QTRY_COMPARE(MessageBox::alertCount(), before + 1);
        QMessageBox* open = nullptr;
        // The box is created from the event loop, so the search is repeated until it finds one.
        // The assignment keeps the pointer for the button search below, and a null result stops
        // before isVisible is called.
        QTRY_VERIFY((open = fixture.window->findChild<QMessageBox*>()) && open->isVisible());

        fixture.window->alerts().confirmDelete(fixture.state->config().jobs[1]);
        QVERIFY(queuedEventsHandled()); // an alert opens from the event loop
        QCOMPARE(MessageBox::alertCount(), before + 1); // waits behind the open one
        QVERIFY(fixture.window->alerts().isShowing());

        QAbstractButton* cancel = nullptr;
        // The button is picked by its localized text, so this does not depend on the order of the
        // buttons.
        for (QAbstractButton* button : open->buttons()) {
            if (button->text() == localized("action.cancel"))
                cancel = button;
        }
        QVERIFY(cancel);
        MessageBox::answerNext(0); // the delete confirmation that follows: Cancel
        ORDEL_CLICK(cancel);
        QTRY_COMPARE(MessageBox::alertCount(), before + 2);
        QCOMPARE(MessageBox::lastAlert()->title, localized("delete.confirm.title"));
        // An emptied jobToDelete means the confirmation was answered. Only then does a count of
        // two jobs prove that Cancel deleted nothing.
        QTRY_VERIFY(!fixture.window->alerts().jobToDelete());
        QCOMPARE(fixture.state->config().jobs.size(), 2);
        QVERIFY(fixture.state->unsavedEdit()); // Cancel kept the edit
    }

    void newJobWaitsForTheUnsavedEdit() {
        MainWindowFixture fixture({jobNamed("Photos")});
        editPhotos(fixture);
        // The new job is added only after this answer. Discard drops the rename, so the first
        // stored name is still "Photos" at the end.
        MessageBox::answerNext(unsavedDiscard);
        QTest::keyClick(fixture.window.get(), Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(fixture.storedJobs().size(), 2);
        QCOMPARE(fixture.state->selectedJobId(), fixture.storedJobs().last().id);
        QCOMPARE(fixture.storedNames().first(), QStringLiteral("Photos"));
    }

    void groupMenuIsDisabledForTheEditedJob() {
        // Photos is in "Media" so that the group exists and can be offered to Music further down.
        MainWindowFixture fixture({jobNamed("Photos", "Media"), jobNamed("Music")});
        editPhotos(fixture);
        QMenu* edited = fixture.jobRowMenu(fixture.state->config().jobs[0].id);
        QVERIFY(edited);
        // Choosing the group entry has to fail for the job being edited, while duplicate and
        // delete stay enabled.
        QVERIFY(!chooseFromMenu(edited, {localized("group.menu")}));
        QVERIFY(findAction(edited, QStringLiteral("sidebar.duplicate"))->isEnabled());
        QVERIFY(findAction(edited, QStringLiteral("sidebar.delete"))->isEnabled());
        // The first menu is closed before the second one is opened for the other row.
        QVERIFY(closeWithEscape(edited));
        QMenu* other = fixture.jobRowMenu(fixture.state->config().jobs[1].id);
        QVERIFY(other);
        QVERIFY(!findAction(other, QStringLiteral("sidebar.group.none"))); // Music has no group
        QVERIFY(chooseFromMenu(other, {localized("group.menu"), QStringLiteral("Media")}));
        // value(1) gives a default job when the list is shorter, so polling cannot run past its
        // end while the save is under way.
        QTRY_COMPARE(fixture.storedJobs().value(1).group, std::optional<QString>(QStringLiteral("Media")));
    }

    // Each row holds the seam between the error text and the sentence after it. An error may or
    // may not bring its own full stop, and the message must show exactly one: "integer." becomes
    // "integer. Nothing", not "integer.. Nothing".
    void unreadableConfigurationMessageEndsTheErrorsSentence_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("folderInTheWay");
        QTest::addColumn<QString>("joined");
        QTest::newRow("JSON cut short") << QByteArray(R"({"jobs": [)") << false
                                        << "unterminated array. Nothing is saved";
        QTest::newRow("our own full stop") << QByteArray(R"({"defaultThreadCount": 1.5})") << false
                                           << "integer. Nothing is saved";
        QTest::newRow("the system's reason") << QByteArray() << true << "Is a directory. Nothing is saved";
    }

    void unreadableConfigurationMessageEndsTheErrorsSentence() {
        QFETCH(QByteArray, content);
        QFETCH(bool, folderInTheWay);
        QFETCH(QString, joined);
        MainWindowFixture fixture;
        if (folderInTheWay) {
            QVERIFY(QFile::remove(fixture.configPath()));
            // A directory at the path of the configuration file makes reading fail with the
            // system's own error text instead of a JSON error.
            QVERIFY(QDir().mkpath(fixture.configPath()));
        } else {
            writeFile(fixture.configPath(), content);
        }
        const int before = MessageBox::alertCount();
        MessageBox::answerNext(1); // close
        // The file is spoiled before this call, so the load that follows meets the bad content.
        fixture.open();
        QTRY_COMPARE(MessageBox::alertCount(), before + 1);
        const QString message = MessageBox::lastAlert()->message;
        QVERIFY2(message.contains(joined), qPrintable(message));
        QVERIFY2(!message.contains(".."), qPrintable(message));
    }

    void unreadableConfigurationAlertsOnceAndKeepsTheBanner() {
        TestHome* home = nullptr;
        MainWindowFixture fixture;
        // Points into the fixture, so it is valid only while the fixture lives.
        home = &fixture.home;
        writeFile(fixture.configPath(), "{ not json");
        FileManagerService fileManager;
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The object is registered before the service name, so a caller that sees the name also
        // finds the object. Both are withdrawn at the end, because this is the process's shared
        // session connection.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        const int before = MessageBox::alertCount();
        MessageBox::answerNext(0); // reveal
        fixture.window->hide();
        fixture.window->show(); // re-opening reads the file again
        QTRY_VERIFY(fixture.state->configLoadError());
        QTRY_COMPARE(MessageBox::alertCount(), before + 1);
        QCOMPARE(MessageBox::lastAlert()->title, localized("config.unreadable.title"));
        // The path is optional and is dereferenced on the next line, so it must be set first.
        QTRY_VERIFY(fixture.state->configBackupPath());
        // The file manager receives URIs, not plain paths, hence the conversion to a file URL.
        QTRY_COMPARE(fileManager.shown, QStringList{QUrl::fromLocalFile(*fixture.state->configBackupPath()).toString()});
        ORDEL_FIND(QLabel, banner, fixture.window.get(), QStringLiteral("main.configBanner"));
        QVERIFY(banner->isVisible());

        fixture.window->hide();
        fixture.window->show();
        // The file read again, and the alert it could bring handled.
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.state->isConfigLoading(), 10000);
        QVERIFY(queuedEventsHandled());
        QCOMPARE(MessageBox::alertCount(), before + 1); // once per window
        QVERIFY(banner->isVisible());
        // The unreadable file must still hold the same bytes after two loads and an alert.
        QCOMPARE(readFile(home->file(QStringLiteral(".config/ordel/config.json"))), QByteArray("{ not json"));
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
};

ORDEL_TEST_MAIN(TestAlerts)
#include "TestAlerts.moc"

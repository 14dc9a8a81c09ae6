// The rclone settings tab with its remote editor and import sheet, driven by clicks and keys
// over a real application state, the keychain of the test session and the rclone library.

#include "TestMain.h"
#include "RcloneUiFixture.h"
#include "TestRcloneConfigFiles.h"

#include "compare/BaselineStore.h"
#include "kit/BusySpinner.h"
#include "kit/ElidedCheckBox.h"
#include "kit/ElidedLabel.h"
#include "kit/FilePickers.h"
#include "kit/FormLayout.h"
#include "kit/MessageBox.h"
#include "model/Texts.h"
#include "ui/rclone/RcloneImportSheet.h"
#include "ui/rclone/RcloneRemoteEditor.h"
#include "ui/rclone/RcloneSettingsTab.h"
#include "ui/rclone/RcloneUi.h"
#include "kit/testing/ActionTesting.h"
#include "kit/testing/ColourTesting.h"

#include <QComboBox>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>

using namespace ordel;
using namespace ordel::test;

namespace {

// Turns an obscured password back into clear text with the rclone program. Obscuring uses a random
// start value, so the same password gives a different text each time and cannot be compared in its
// obscured form.
QString reveal(const QString& obscured) {
    QProcess process;
    // "--": an obscured text may begin with "-", which would read as an option.
    process.start(QStringLiteral("rclone"), {QStringLiteral("reveal"), QStringLiteral("--"), obscured});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Looks the kind up by the item's data, so neither the order nor the wording of the entries
// matters. A failed QVERIFY leaves this helper and marks the test as failed, but the calling test
// still runs on.
void chooseKind(RcloneRemoteEditor* editor, RcloneRemoteKind kind) {
    auto* picker = editor->findChild<QComboBox*>(QStringLiteral("rclone.editor.kind"));
    QVERIFY(picker);
    ORDEL_CHOOSE(picker, picker->findData(int(kind)));
}

// Rows are drawn by widgets set on the items, so the name is read from the text each item offers
// to screen readers, in the order shown.
QStringList rowNames(const RcloneSettingsTab& tab) {
    QStringList names;
    for (int row = 0; row < tab.list()->count(); ++row)
        names.append(tab.list()->item(row)->data(Qt::AccessibleTextRole).toString());
    return names;
}

/// What the name and subtitle of a row are drawn in.
std::pair<QColor, QColor> rowTextColours(const RcloneSettingsTab& tab, int row) {
    // A QLabel draws its text in the palette's WindowText role, so the row's colours can be read
    // there without looking at pixels.
    QWidget* widget = tab.list()->itemWidget(tab.list()->item(row));
    return {widget->findChild<QLabel*>(QStringLiteral("rclone.row.name"))->palette().color(QPalette::WindowText),
            widget->findChild<QLabel*>(QStringLiteral("rclone.row.subtitle"))->palette().color(QPalette::WindowText)};
}

/// The import sheet `tab` opens over `file`, once it has read the file; null when it did not.
RcloneImportSheet* readImportSheet(RcloneSettingsTab& tab, const QString& file) {
    tab.openImport(file);
    RcloneImportSheet* sheet = waitForSheet<RcloneImportSheet>();
    // candidates() stays empty until the file has been read, which happens after the sheet opens.
    // A sheet that never appeared is caught first, before the lambda can use it.
    if (!sheet || !QTest::qWaitFor([&] { return sheet->candidates().has_value(); }, 5000))
        return nullptr;
    return sheet;
}

// Puts the remote on the target side of the first pair, which is enough for the remote to count as
// in use.
SyncJob jobOn(const QString& remote, const QString& name) {
    SyncJob job = makeDefaultJob();
    job.name = name;
    job.pairs[0].target.type = EndpointType::rclone;
    job.pairs[0].target.rcloneRemote = remote;
    job.pairs[0].target.path = QStringLiteral("data");
    return job;
}

} // namespace

// Drives the settings tab and the two sheets it opens, then checks the result in three places: the
// configuration, the stored parameters and what the widgets show. Opening, reading, saving and
// deleting finish later than the click that starts them, so the tests wait for a visible effect
// before going on. Answers to message boxes and to the file chooser are set before the click that
// needs them. Tests that need a remote to be in use add a job pointing at it.
class TestRcloneSettings : public QObject {
    Q_OBJECT

    TestHome home_;

private slots:
    void createEditAndDeleteARemote() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        RcloneSettingsTab tab(*fixture.state);
        tab.show();
        QCOMPARE(tab.list()->count(), 0);
        // With no row there is nothing selected, so Edit must not be clickable.
        QVERIFY(!tab.findChild<QPushButton*>(QStringLiteral("rclone.settings.edit"))->isEnabled());

        // Create: an S3 entry typed first, then the kind switched to WebDAV.
        ORDEL_CLICK(tab.findChild<QPushButton*>(QStringLiteral("rclone.settings.add")));
        auto* editor = waitForSheet<RcloneRemoteEditor>();
        QVERIFY(editor);
        QVERIFY(!editor->actionButton()->isEnabled());
        // The spaces are deliberate: the remote is looked up as "cloud" below, so the name has to
        // be trimmed on saving.
        typeInto(editor, QStringLiteral("rclone.editor.name"), QStringLiteral(" cloud "));
        chooseKind(editor, RcloneRemoteKind::s3);
        // Typed for a kind that is then given up. The stored keys compared below are exactly
        // "pass" and "url", so this secret must not be carried over into the WebDAV remote.
        typeInto(editor, QStringLiteral("rclone.secret.secret_access_key"), QStringLiteral("s3-secret"));
        chooseKind(editor, RcloneRemoteKind::webdav);
        // The name is already filled in, so the missing URL is what the editor asks for.
        QCOMPARE(editor->testRow()->shownText(), localized("rclone.editor.needField %@", {localized("rclone.webdav.url")}));
        typeInto(editor, QStringLiteral("rclone.field.url"), QStringLiteral("http://127.0.0.1:9/dav"));
        typeInto(editor, QStringLiteral("rclone.secret.pass"), QStringLiteral("dav pw"));
        QVERIFY(editor->actionButton()->isEnabled());
        // Return anywhere in the editor saves, the same as a click on the action button.
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return remoteNamed(*fixture.state, "cloud").has_value(); }, 5000));
        const RcloneRemote cloud = *remoteNamed(*fixture.state, "cloud");
        QCOMPARE(cloud.type, QStringLiteral("webdav"));
        RcloneParameters stored = storedParameters(cloud);
        QCOMPARE(stored.keys(), QStringList({"pass", "url"}));
        QCOMPARE(reveal(stored.value("pass")), QStringLiteral("dav pw"));
        // Lets pending work finish, so the file read on the next line already contains the new
        // remote.
        QVERIFY(fixture.settle());
        // The password belongs in the keychain item, so its clear text must not turn up in the
        // configuration file.
        QVERIFY(!readFile(fixture.configFile()).contains("dav pw"));
        // The separator shows up once the subtitle has details to add to the kind; these come from
        // the stored parameters, which are loaded after the row appears.
        QVERIFY(QTest::qWaitFor([&] { return tab.subtitle(cloud).contains(" · "); }, 5000));
        QCOMPARE(rowNames(tab), QStringList{"cloud"});

        // Edit: the stored password stays unless typed; a pair's two-way memory on it is dropped.
        SyncJob job = jobOn("cloud", "Photos");
        fixture.state->addJob(job);
        // The file is named after the pair's id. Its content is irrelevant here; it has to exist
        // so that its removal can be seen.
        const QString memory = BaselineStore::baselinePath(job.pairs[0].id);
        writeFile(memory, "{}");
        tab.list()->setCurrentRow(0);
        ORDEL_CLICK(tab.findChild<QPushButton*>(QStringLiteral("rclone.settings.edit")));
        editor = waitForSheet<RcloneRemoteEditor>();
        QVERIFY(QTest::qWaitFor([&] { return !editor->isBusy(); }, 5000));
        auto* pass = editor->findChild<QLineEdit*>(QStringLiteral("rclone.secret.pass"));
        QVERIFY(pass->text().isEmpty());
        QCOMPARE(pass->placeholderText(), localized("rclone.secret.unchanged"));
        typeInto(editor, QStringLiteral("rclone.field.url"), QStringLiteral("http://127.0.0.1:9/other"));
        ORDEL_CLICK(editor->actionButton());
        QVERIFY(QTest::qWaitFor([&] { return storedParameters(cloud).value("url").endsWith("/other"); }, 5000));
        // Compares the obscured texts directly. Obscuring the same password again would give a
        // different text, so equality shows that the stored value was carried over untouched.
        QCOMPARE(storedParameters(cloud).value("pass"), stored.value("pass"));
        // The remembered state described the old address. Used against the new one, it could make
        // files that were never there look deleted.
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(memory); }, 5000));

        // Delete: refused while the job uses it, then asked and done.
        MessageBox::answerNext(0);
        QTest::keyClick(tab.list(), Qt::Key_Delete);
        // The title is part of the condition because lastAlert may be empty or still hold an
        // earlier alert.
        QVERIFY(QTest::qWaitFor([&] { return MessageBox::lastAlert() &&
                                             MessageBox::lastAlert()->title == localized("rclone.inUse.title %@", {"cloud"}); }, 5000));
        // The refusal names the job, so the user knows where the remote is still used.
        QCOMPARE(MessageBox::lastAlert()->message, localized("rclone.inUse.message %@", {"Photos"}));
        // A deletion, were one started beside the refusal, ends on a thread of its own that
        // nothing can wait for: time for it to land.
        QTest::qWait(100);
        QVERIFY(remoteNamed(*fixture.state, "cloud"));
        // With the job gone nothing refers to the remote, so the next attempt gets as far as the
        // question.
        fixture.state->deleteJob(job.id);
        MessageBox::answerNext(1);
        ORDEL_CLICK(tab.findChild<QPushButton*>(QStringLiteral("rclone.settings.remove")));
        QVERIFY(QTest::qWaitFor([&] { return !remoteNamed(*fixture.state, "cloud"); }, 5000));
        QCOMPARE(MessageBox::lastAlert()->title, localized("rclone.delete.title %@", {"cloud"}));
        QCOMPARE(tab.list()->count(), 0);
        // Reads with the copy of the remote taken before the deletion, since the configuration no
        // longer has it. The parameters must be gone too, not merely the entry in the list.
        QVERIFY(storedParameters(cloud).isEmpty());
    }

    // Whatever the kind, the fields of every section start at one column.
    void fieldsOfEverySectionLineUp() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        QWidget host;
        auto* editor = new RcloneRemoteEditor(&host, *fixture.state, std::nullopt);
        editor->present();
        // Pairs each kind with the object names of fields to measure; sftp lists three fields and
        // crypt one. A renamed field fails with its name in the message.
        const std::pair<RcloneRemoteKind, QStringList> kinds[] = {
            {RcloneRemoteKind::sftp, {"rclone.field.host", "rclone.editor.auth", "rclone.secret.pass"}},
            {RcloneRemoteKind::crypt, {"rclone.crypt.path"}},
            {RcloneRemoteKind::s3, {"rclone.field.provider", "rclone.field.endpoint"}},
            {RcloneRemoteKind::b2, {"rclone.field.account"}},
            {RcloneRemoteKind::webdav, {"rclone.field.url"}}};
        // The name field stays in place whatever the kind, so it serves as the reference column.
        auto* name = editor->findChild<QWidget*>(QStringLiteral("rclone.editor.name"));
        for (const auto& [kind, fieldNames] : kinds) {
            chooseKind(editor, kind);
            for (const QString& fieldName : fieldNames) {
                auto* field = editor->findChild<QWidget*>(fieldName);
                QVERIFY2(field, qPrintable(fieldName));
                // Each field's own x is relative to its parent, and the parents differ from
                // section to section, so both positions are mapped to the editor. The check is
                // retried because the layout settles after the kind changes.
                QTRY_COMPARE(field->mapTo(editor, QPoint()).x(), name->mapTo(editor, QPoint()).x());
            }
        }
    }

    void deletionIsCheckedAgainWhenConfirmed() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const RcloneRemote nas = addRemote(*fixture.state, "nas", "sftp", {{"host", "h"}});
        RcloneSettingsTab tab(*fixture.state);
        tab.show();
        // No answer was set beforehand, so a real question box opens and stays open while the test
        // changes the configuration underneath it.
        tab.requestDelete(nas);
        QMessageBox* question = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (question = openSheet<QMessageBox>()) != nullptr; }, 5000));
        // A job starts using the remote while the question is open.
        fixture.state->addJob(jobOn("nas", "Late"));
        // Taken before the click. Comparing counts shows that a new alert came, which the text of
        // the last alert alone would not.
        const int before = MessageBox::alertCount();
        QPushButton* remove = nullptr;
        // Finds the button by its label, as the order of buttons in a message box differs between
        // platforms.
        for (QAbstractButton* button : question->buttons())
            if (button->text() == localized("action.delete"))
                remove = qobject_cast<QPushButton*>(button);
        QVERIFY(remove);
        ORDEL_CLICK(remove);
        QVERIFY(QTest::qWaitFor([&] { return MessageBox::alertCount() > before; }, 5000));
        QCOMPARE(MessageBox::lastAlert()->title, localized("rclone.inUse.title %@", {"nas"}));
        // The confirmation was given, yet the remote must survive: the check for its use has to
        // run again after the answer, not just before the question.
        QVERIFY(remoteNamed(*fixture.state, "nas"));
        // The refusal may be on screen as a real box; it is closed before the tab is destroyed.
        if (QMessageBox* shown = openSheet<QMessageBox>())
            shown->close();
    }

    // On the highlight the name takes the highlighted-text colour and the subtitle a mix of it
    // into the highlight, never the list's black and grey.
    void aClickedRowIsDrawnInTheHighlightColours() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        addRemote(*fixture.state, "archive", "b2", {{"account", "ann"}, {"key", "k"}});
        addRemote(*fixture.state, "nextcloud", "webdav", {{"url", "https://cloud.example.org/dav"}});
        RcloneSettingsTab tab(*fixture.state);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QListWidget* list = tab.list();
        const QPalette palette = list->palette();
        // Waits for both rows and for the details in the second one's subtitle, so the colours are
        // read from finished rows.
        QTRY_VERIFY(list->count() == 2 && tab.subtitle(*remoteNamed(*fixture.state, "nextcloud")).contains(" · "));
        // visualItemRect is in viewport coordinates, so the click goes to the viewport rather than
        // to the list. Row 1 is "nextcloud", which sorts after "archive".
        ORDEL_AS_USER(clickThroughWindow(list->viewport(), Qt::LeftButton, {},
            list->visualItemRect(list->item(1)).center()));
        QCOMPARE(list->currentRow(), 1);

        const auto [name, subtitle] = rowTextColours(tab, 1);
        QCOMPARE(name, palette.color(QPalette::HighlightedText));
        // The exact mix is left open: the subtitle's lightness has to lie between the highlighted
        // text and the highlight.
        QVERIFY2(isBetweenInLightness(subtitle, palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)),
                 qPrintable(subtitle.name()));
        // The row that was not clicked must keep the normal colours. This catches a change that
        // recolours every row instead of the selected one.
        const auto [otherName, otherSubtitle] = rowTextColours(tab, 0);
        QCOMPARE(otherName, palette.color(QPalette::Text));
        QVERIFY2(isBetweenInLightness(otherSubtitle, palette.color(QPalette::Text), palette.color(QPalette::Window)),
                 qPrintable(otherSubtitle.name()));
    }

    void rowsSortAsAFileBrowserDoes() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        // Added out of order on purpose. Compared by character code, "Backup2" would come first
        // and "backup10" before "backup2"; the expected order ignores case and reads digits as
        // numbers, so 2 comes before 10.
        for (const char* name : {"backup10", "Backup2", "archive", "backup2"})
            addRemote(*fixture.state, name, "b2", {{"account", "a"}, {"key", "k"}});
        RcloneSettingsTab tab(*fixture.state);
        QCOMPARE(rowNames(tab), QStringList({"archive", "Backup2", "backup2", "backup10"}));
    }

    // A long URL is cut in the middle inside its row: the list never scrolls sideways and the
    // import sheet's box stays within the sheet.
    void longUrlsStayInsideTheirRows() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        // The 160 extra characters make the URL far wider than the 500 pixels the tab is given
        // below.
        const QString url = QStringLiteral("https://cloud.example.com/remote.php/dav/files/") + QString(160, u'x');
        const RcloneRemote cloud = addRemote(*fixture.state, "cloud", "webdav", {{"url", url}});
        const QString file = home_.file(QStringLiteral(".config/rclone/rclone.conf"));
        writeFile(file, "[far]\ntype = webdav\nurl = " + url.toUtf8() + "\n");
        RcloneSettingsTab tab(*fixture.state);
        tab.resize(500, tab.height());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_VERIFY(tab.subtitle(cloud).endsWith(url));
        // A scroll bar with a maximum of 0 has nowhere to go, which means that no row is wider
        // than the list.
        QTRY_COMPARE(tab.list()->horizontalScrollBar()->maximum(), 0);
        auto* subtitle = tab.findChild<ElidedLabel*>(QStringLiteral("rclone.row.subtitle"));
        QVERIFY(subtitle);
        // fullText() keeps the whole subtitle while text() is what is drawn. The first must be
        // complete and the second must contain the ellipsis.
        QTRY_COMPARE(subtitle->fullText(), tab.subtitle(cloud));
        QVERIFY(subtitle->text().contains(u'…'));

        // Stands in for the file dialog and returns the prepared file. It is reset right after the
        // click so that it cannot answer a later test, which also means the dialog has to be asked
        // for during the click.
        setFileChooserForTesting([&](const QString&) { return std::optional(file); });
        ORDEL_CLICK(tab.findChild<QPushButton*>(QStringLiteral("rclone.settings.import")));
        setFileChooserForTesting({});
        auto* sheet = waitForSheet<RcloneImportSheet>();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitFor([&] { return sheet->candidates().has_value(); }, 5000));
        const QWidget* viewport = sheet->findChild<QScrollArea*>(QStringLiteral("sheet.scroll"))->viewport();
        auto* box = sheet->findChild<QCheckBox*>(QStringLiteral("rclone.import.candidate"));
        QWidget* section = box->parentWidget();
        // Climbs from the check box to the form section around it, as the number of widgets in
        // between is a detail of the sheet.
        while (!qobject_cast<FormSection*>(section))
            section = section->parentWidget();
        // Maps the section's right edge into the scroll area's viewport; a value above the
        // viewport's width would mean that part of the box is cut off.
        QTRY_VERIFY(section->mapTo(viewport, QPoint(section->width(), 0)).x() <= viewport->width());
        auto* caption = box->parentWidget()->findChild<ElidedLabel*>();
        QVERIFY(caption);
        QVERIFY(caption->fullText().endsWith(url));
        QVERIFY(caption->text().contains(u'…'));
        QVERIFY(caption->mapTo(section, QPoint(caption->width(), 0)).x() <= section->width());
        sheet->dismiss();
    }

    void importRemotesFromAFile() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        addRemote(*fixture.state, "box", "sftp", {{"host", "existing"}});
        const QString file = home_.file(QStringLiteral(".config/rclone/rclone.conf"));
        // Each section covers one case: "box" has a name already taken, "vault" wraps "nas" and
        // comes before it in the file, "drive" has a type the library lacks, and "disk" has one
        // that the editor cannot create.
        writeFile(file, "[box]\ntype = sftp\nhost = h\n\n[vault]\ntype = crypt\nremote = nas:photos\npassword = OBSC\n\n"
                        "[nas]\ntype = sftp\nhost = 127.0.0.1\n\n[drive]\ntype = drive\ntoken = {\"t\":1}\n\n"
                        "[disk]\ntype = local\ncopy_links = true\n");
        RcloneSettingsTab tab(*fixture.state);
        tab.show();
        // Returns the file just when the dialog is asked to start in that file's folder. With any
        // other start folder the answer is a cancel, no sheet opens and the test fails.
        setFileChooserForTesting([&](const QString& start) {
            return start == QFileInfo(file).path() ? std::optional(file) : std::nullopt;
        });
        ORDEL_CLICK(tab.findChild<QPushButton*>(QStringLiteral("rclone.settings.import")));
        setFileChooserForTesting({});
        auto* sheet = waitForSheet<RcloneImportSheet>();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitFor([&] { return sheet->candidates().has_value(); }, 5000));
        // The candidates come sorted by name, not in file order: box, disk, drive, nas, vault. The
        // check boxes follow the same order, so index 3 is "nas" in both lists.
        const auto& candidates = *sheet->candidates();
        QCOMPARE(candidates.size(), size_t(5));
        QCOMPARE(candidates[0].name, QStringLiteral("box"));
        QCOMPARE(sheet->caption(candidates[0]), localized("rclone.import.exists"));
        const auto boxes = sheet->findChildren<QCheckBox*>(QStringLiteral("rclone.import.candidate"));
        QVERIFY(!boxes[0]->isEnabled() && !boxes[0]->isChecked());
        // A type the rclone library lacks cannot be imported, and the row says why.
        QCOMPARE(candidates[2].name, QStringLiteral("drive"));
        QCOMPARE(sheet->caption(candidates[2]), localized("rclone.type.unsupported %@", {"drive"}));
        QVERIFY(!boxes[2]->isEnabled() && !boxes[2]->isChecked());
        // The crypt remote needs "nas" until nas is ticked.
        QVERIFY(sheet->caption(candidates[4]).contains(RcloneRemote::summary("crypt", candidates[4].parameters)));
        ORDEL_AS_USER(waitUntilClickable(boxes[3])); // the rows show once the list is laid out
        // "nas" starts out ticked, so this click takes it out of the import and leaves "vault"
        // without the remote it wraps. The caption has to change at once.
        ORDEL_AS_USER(clickCheckBox(boxes[3]));
        QCOMPARE(sheet->caption(candidates[4]),
                 RcloneRemote::typeDisplayName("crypt") + " · " + localized("rclone.import.needs %@", {"nas"}));
        // Ticks "nas" again, so that "vault" can be imported along with it.
        ORDEL_AS_USER(clickCheckBox(boxes[3]));
        ORDEL_CLICK(sheet->actionButton());
        QVERIFY(QTest::qWaitFor([&] { return !openSheet<RcloneImportSheet>(); }, 5000));
        // The existing "box" plus "disk", "nas" and "vault" make 4; "drive" is left out.
        QCOMPARE(fixture.state->config().rcloneRemotes.size(), size_t(4));
        QVERIFY(!remoteNamed(*fixture.state, "drive"));
        // A type the editor cannot make is imported as the file has it.
        const RcloneRemote disk = *remoteNamed(*fixture.state, "disk");
        QCOMPARE(disk.type, QStringLiteral("local"));
        // The type is held on the remote itself, so the stored parameters contain "copy_links" and
        // no "type" entry.
        QCOMPARE(storedParameters(disk), RcloneParameters({{"copy_links", "true"}}));
        QCOMPARE(storedParameters(*remoteNamed(*fixture.state, "vault")).value("password"), QStringLiteral("OBSC"));
        // The file has a "box" with host "h". The remote that was there first must keep its own
        // host.
        QCOMPARE(storedParameters(*remoteNamed(*fixture.state, "box")).value("host"), QStringLiteral("existing"));
    }

    void encryptedFileAsksForItsPassword() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const QString file = home_.file(QStringLiteral("encrypted/rclone.conf"));
        writeFile(file, "");
        createRemotes(file);
        encrypt(file, QStringLiteral("letmein"));
        QWidget host;
        auto* sheet = new RcloneImportSheet(&host, *fixture.state, file);
        sheet->present();
        // An encrypted file brings up the password field as soon as the sheet is presented, with
        // the action disabled until something is typed.
        QVERIFY(sheet->passwordField()->isVisible());
        QVERIFY(!sheet->actionButton()->isEnabled());
        typeInto(sheet, QStringLiteral("rclone.import.password"), QStringLiteral("wrong"));
        QVERIFY(sheet->actionButton()->isEnabled());
        QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
        QVERIFY(sheet->busyIndicator()->isVisibleTo(sheet));
        QCOMPARE(sheet->busyIndicator()->label()->text(), QStringLiteral("Reading the file…"));
        // Waits for the end of reading and for the error together, since either one alone could
        // hold for a moment before the sheet has settled.
        QVERIFY(QTest::qWaitFor([&] { return !sheet->isReading() && !sheet->errorText().isEmpty(); }, 10000));
        QVERIFY(!sheet->busyIndicator()->isVisibleTo(sheet));
        QCOMPARE(sheet->errorText(), localized("rclone.import.password.wrong"));
        // A wrong password must leave the candidates unset, which is different from an empty list:
        // the file has not been read.
        QVERIFY(!sheet->candidates());
        typeInto(sheet, QStringLiteral("rclone.import.password"), QStringLiteral("letmein"));
        QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return sheet->candidates().has_value(); }, 10000));
        // The error from the first attempt must disappear once the right password works.
        QCOMPARE(sheet->errorText(), QString());
        QCOMPARE(sheet->candidates()->size(), size_t(4));
        // None of the four names is taken in this fresh state, so all of them start out chosen.
        QCOMPARE(sheet->chosen().size(), 4);
        ORDEL_CLICK(sheet->actionButton());
        QVERIFY(QTest::qWaitFor([&] { return fixture.state->config().rcloneRemotes.size() == 4; }, 10000));
    }

    // Cancel during an import closes the sheet at once; the remote whose save was under way is
    // kept, and the settings tab says how many were imported, not as an error.
    void cancelDuringAnImportStopsAndCloses() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const QString file = home_.file(QStringLiteral("three.conf"));
        writeFile(file, "[a]\ntype = sftp\nhost = a\n\n[b]\ntype = sftp\nhost = b\n\n[c]\ntype = sftp\nhost = c\n");
        RcloneSettingsTab tab(*fixture.state);
        tab.show();
        // Held in a QPointer because the sheet deletes itself after closing, and the test has to
        // notice when that happens.
        const QPointer<RcloneImportSheet> sheet = readImportSheet(tab, file);
        QVERIFY(sheet);
        ORDEL_CLICK(sheet->actionButton());
        QCOMPARE(sheet->busyIndicator()->label()->text(), QStringLiteral("Importing the chosen remotes…"));
        // Cancel follows the import click directly, while the save of "a" is still under way.
        // Waiting here would let further remotes through and change the count of 1 checked below.
        ORDEL_CLICK(sheet->cancelButton());
        QVERIFY(!sheet->isVisible());
        // The sheet is hidden at once but destroyed later. By then the import has stopped, so the
        // configuration can be checked.
        QVERIFY(QTest::qWaitFor([&] { return !sheet; }, 5000));
        QCOMPARE(fixture.state->config().rcloneRemotes.size(), size_t(1));
        QCOMPARE(fixture.state->config().rcloneRemotes.front().name, QStringLiteral("a"));
        QVERIFY(tab.importNotice()->isVisible());
        QCOMPARE(tab.importNotice()->text(), localized("rclone.import.done %lld", {1}));
    }

    // A candidate row is its name and its caption under it, with no room of its own around them.
    void candidateRowsAreAsTallAsTheirTwoLines() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const QString file = home_.file(QStringLiteral("two.conf"));
        writeFile(file, "[a]\ntype = sftp\nhost = a\n\n[b]\ntype = webdav\nurl = https://b.example.org\n");
        RcloneSettingsTab tab(*fixture.state);
        tab.show();
        RcloneImportSheet* sheet = readImportSheet(tab, file);
        QVERIFY(sheet);
        const auto boxes = sheet->findChildren<QCheckBox*>(QStringLiteral("rclone.import.candidate"));
        QCOMPARE(boxes.size(), 2);
        for (QCheckBox* box : boxes) {
            QWidget* row = box->parentWidget();
            auto* caption = row->findChild<ElidedLabel*>(QStringLiteral("rclone.import.caption"));
            // The expected height is the box, one layout spacing and the caption. A margin around
            // the row or a stretched line would make the row taller than this sum.
            QTRY_COMPARE(row->height(), box->sizeHint().height() + row->layout()->spacing() + caption->sizeHint().height());
            // The check box must start at the row's left edge, with no indent of its own.
            QCOMPARE(box->x(), 0);
        }
        sheet->dismiss();
    }

    // A long name is cut in the middle in its check box instead of widening the sheet past its
    // width, and a name is shown as written ("&" is no mnemonic).
    void candidateNamesFitTheSheet() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const QString longName = QStringLiteral("nextcloud-shared-family-albums-of-the-lindqvist-household-since-2019-backup");
        const QString file = home_.file(QStringLiteral("names.conf"));
        writeFile(file, "[" + longName.toUtf8() + "]\ntype = sftp\nhost = a\n\n[R&D]\ntype = sftp\nhost = b\n");
        RcloneSettingsTab tab(*fixture.state);
        tab.show();
        RcloneImportSheet* sheet = readImportSheet(tab, file);
        QVERIFY(sheet);
        const auto boxes = sheet->findChildren<ElidedCheckBox*>(QStringLiteral("rclone.import.candidate"));
        QCOMPARE(boxes.size(), 2);
        // The sheet must keep its default width; a name that cannot shrink would have pushed it
        // wider.
        QCOMPARE(sheet->width(), SheetOptions().width);
        for (ElidedCheckBox* box : boxes) {
            QTRY_VERIFY(box->mapTo(sheet, QPoint(box->width(), 0)).x() <= sheet->width());
            // A cut name has to stay readable in full somewhere, so the tooltip and the accessible
            // name both carry the whole text, for short names too.
            QCOMPARE(box->toolTip(), box->fullText());
            QCOMPARE(box->accessibleName(), box->fullText());
        }
        // Finds the two boxes by their full text instead of relying on the order in which the
        // sheet lists them.
        ElidedCheckBox* cut = boxes[0]->fullText() == longName ? boxes[0] : boxes[1];
        ElidedCheckBox* plain = cut == boxes[0] ? boxes[1] : boxes[0];
        QTRY_VERIFY2(cut->shownText().contains(u'…'), qPrintable(cut->shownText()));
        // Splitting at the ellipsis gives the visible start and end. Both must be longer than two
        // characters and match the two ends of the name, which rules out a cut at the very
        // beginning or end.
        const QStringList halves = cut->shownText().split(u'…');
        QVERIFY(halves[0].size() > 2 && longName.startsWith(halves[0]));
        QVERIFY(halves[1].size() > 2 && longName.endsWith(halves[1]));
        // An unescaped "&" would be taken as a shortcut marker and vanish, leaving "RD".
        QCOMPARE(plain->shownText(), QStringLiteral("R&D"));
        sheet->dismiss();
    }

    // A list's subtitle names the remote's kind once, then what its parameters add.
    void subtitlesNameTheKindOnce_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<RcloneParameters>("parameters");
        QTest::addColumn<QString>("subtitle");
        // From "storagebox:vault" the subtitle takes the part before the colon and drops the path.
        QTest::newRow("crypt") << "crypt" << RcloneParameters{{"remote", "storagebox:vault"}} << "Encrypted · over storagebox";
        QTest::newRow("webdav") << "webdav" << RcloneParameters{{"url", "https://dav.example.org"}}
                                << "WebDAV · https://dav.example.org";
        // With no parameters the kind stands alone, without a trailing separator.
        QTest::newRow("nothing to add") << "b2" << RcloneParameters{} << "Backblaze B2";
    }
    void subtitlesNameTheKindOnce() {
        QFETCH(QString, type);
        QFETCH(RcloneParameters, parameters);
        QFETCH(QString, subtitle);
        QCOMPARE(remoteSubtitle(type, parameters), subtitle);
    }

    void importOfAMissingFileIsAnError() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        QWidget host;
        auto* sheet = new RcloneImportSheet(&host, *fixture.state, home_.file("absent.conf"));
        sheet->present();
        QVERIFY(QTest::qWaitFor([&] { return !sheet->errorText().isEmpty(); }, 5000));
        // The message contains the full path, so the user can see which file was looked for.
        QCOMPARE(sheet->errorText(), localized("rclone.import.missing %@", {home_.file("absent.conf")}));
        // A missing file must not pass for one that was read and held no remotes.
        QVERIFY(!sheet->candidates());
    }
};

ORDEL_TEST_MAIN(TestRcloneSettings)
#include "TestRcloneSettings.moc"

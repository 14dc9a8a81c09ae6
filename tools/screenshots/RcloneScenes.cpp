// Scenes of the rclone remotes: the settings tab with remotes of several kinds, and with
// addresses too long for it, the remote editor's form of each kind, the import sheet listing the
// remotes of a configuration file (also of a file deep in folders with long addresses),
// and the endpoint sheet of an rclone side; then the editor and import sheet opened over the
// Settings window's rclone tab, at the size they take there. The state reads a
// fixture configuration from a private home folder; the import sheet reads its file through
// the rclone library.

#include "SceneState.h"
#include "Scenes.h"

#include "app/AppState.h"
#include "kit/testing/ActionTesting.h"
#include "ui/rclone/RcloneEndpointSheet.h"
#include "ui/rclone/RcloneImportSheet.h"
#include "ui/rclone/RcloneRemoteEditor.h"
#include "ui/rclone/RcloneSettingsTab.h"
#include "ui/settings/SettingsWindow.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTabWidget>

namespace {

using namespace ordel;
using namespace ordel::screenshots;

/// A loaded state over remotes of every kind with their keyring parameters.
AppState* stateWithRemotes() {
    static int count = 0;
    return screenshots::stateWithRemotes(sceneHome() + QStringLiteral("/rclone-%1").arg(++count), everyKindOfRemote());
}

template <typename View>
View* owning(AppState* state, View* view) {
    state->setParent(view);
    return view;
}

QWidget* settingsTab() {
    AppState* state = stateWithRemotes();
    auto* tab = owning(state, new RcloneSettingsTab(*state));
    tab->list()->setCurrentRow(0);
    return tab;
}

/// Remotes whose addresses do not fit on one line, their parameters in the keychain; the WebDAV
/// remote is selected.
QWidget* settingsWithLongNames() {
    static int count = 0;
    AppState* state = screenshots::stateWithRemotes(
        sceneHome() + QStringLiteral("/rclone-long-%1").arg(++count),
        {sceneRemote("nextcloud", "webdav",
                     {{"url", "https://cloud.storage-cooperative.example.org/remote.php/dav/files/anna.lindqvist/Shared Albums"}}),
         sceneRemote("storagebox", "sftp",
                     {{"host", "backup-storage-cluster-node-07.datacentre.example.org"}, {"user", "photographer"}}),
         sceneRemote("vault-of-the-family-photographs-encrypted-before-they-leave-the-house", "crypt",
                     {{"remote", "storagebox:/srv/backups/workstations/anna-laptop/encrypted"}})});
    auto* tab = owning(state, new RcloneSettingsTab(*state));
    tab->list()->setCurrentRow(0);
    return tab;
}

/// Until the selected remote's subtitle shows the summary its keyring parameters give.
void waitForSubtitles(QWidget* tab) {
    auto* settings = static_cast<RcloneSettingsTab*>(tab);
    waitFor([settings] {
        const std::optional<RcloneRemote> remote = settings->selectedRemote();
        return remote && settings->subtitle(*remote).contains(QStringLiteral(" \u00B7 "));
    });
}

/// The editor of a new remote with `kind` chosen as a user chooses it, in the shown sheet, before
/// the scene takes its height from the kind's fields.
QWidget* editorOf(RcloneRemoteKind kind) {
    AppState* state = stateWithRemotes();
    auto* editor = owning(state, new RcloneRemoteEditor(nullptr, *state, std::nullopt));
    editor->show();
    auto* picker = editor->findChild<QComboBox*>(QStringLiteral("rclone.editor.kind"));
    if (const QString whyNot = chooseComboEntry(picker, picker ? picker->findData(int(kind)) : -1); !whyNot.isEmpty())
        qWarning().noquote() << "rclone editor scene:" << whyNot;
    return editor;
}

/// A file at `relative` below the home folder holding `content`.
QString writeHomeFile(const QString& relative, const QByteArray& content) {
    const QString path = sceneHome() + u'/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();
    return path;
}

/// A sheet the rclone tab opens, over the Settings window on that tab, which goes with it.
QWidget* overSettings(const std::function<SheetContainer*(RcloneSettingsTab*, AppState&)>& open) {
    AppState* state = stateWithRemotes();
    auto* window = owning(state, new SettingsWindow(*state));
    window->tabs()->setCurrentIndex(1);
    SheetContainer* sheet = open(window->findChild<RcloneSettingsTab*>(), *state);
    QObject::connect(sheet, &QObject::destroyed, window, &QObject::deleteLater);
    return sheet;
}

/// A configuration file of several remotes, one of them behind a long WebDAV URL.
QString importFile() {
    return writeHomeFile(QStringLiteral("rclone.conf"),
                         "[storagebox]\ntype = sftp\nhost = u123456.your-storagebox.de\nuser = u123456\n\n"
                         "[vault]\ntype = crypt\nremote = offsite:backup\npassword = x\n\n"
                         "[offsite]\ntype = sftp\nhost = backup.example.org\n\n"
                         "[team]\ntype = webdav\nurl = https://cloud.example.com/remote.php/dav/files/ada.lovelace/"
                         "Shared%20Projects/Analytical%20Engine/Backups\n\n"
                         "[gdrive]\ntype = drive\nscope = drive\n");
}

/// The import sheet over the file `path`.
QWidget* importSheetOf(const QString& path) {
    AppState* state = stateWithRemotes();
    return owning(state, new RcloneImportSheet(nullptr, *state, path));
}

QWidget* importSheet() {
    return importSheetOf(importFile());
}

QWidget* importSheetWithLongNames() {
    return importSheetOf(writeHomeFile(
        QStringLiteral("Backups of the old laptop/exported before the move in June/rclone settings/rclone.conf"),
        "[family-albums-of-the-lindqvist-household-shared-with-the-grandparents-since-2019]\ntype = webdav\n"
        "url = https://cloud.storage-cooperative.example.org/remote.php/dav/files/anna.lindqvist/Shared Albums\n\n"
        "[cluster]\ntype = sftp\nhost = backup-storage-cluster-node-07.datacentre.example.org\nuser = photographer\n\n"
        "[sealed]\ntype = crypt\nremote = offsite-archive-in-the-second-datacentre:backups/anna-laptop\npassword = x\n"));
}

/// A configuration file of more remotes than a screen holds.
QString manyRemotesFile() {
    QByteArray text;
    for (int i = 1; i <= 40; ++i)
        text += QStringLiteral("[backup-%1]\ntype = sftp\nhost = node-%1.example.org\nuser = ada\n\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
    return writeHomeFile(QStringLiteral("many/rclone.conf"), text);
}

/// Once the file is read, or its reading failed.
void waitForCandidates(QWidget* sheet) {
    waitFor([sheet] { return static_cast<RcloneImportSheet*>(sheet)->candidates().has_value() ||
                             !static_cast<RcloneImportSheet*>(sheet)->errorText().isEmpty(); });
}

QWidget* endpointSheet() {
    AppState* state = stateWithRemotes();
    Endpoint endpoint;
    endpoint.type = EndpointType::rclone;
    endpoint.rcloneRemote = QStringLiteral("vault");
    endpoint.path = QStringLiteral("backup/mac");
    return owning(state, new RcloneEndpointSheet(nullptr, *state, endpoint, {}, {}));
}

const bool registered = screenshots::addScenes({
    {"rclone-settings", {640, 580}, settingsTab, waitForSubtitles},
    {"rclone-settings-long-names", {460, 420}, settingsWithLongNames, waitForSubtitles},
    {"rclone-editor-sftp", {540, 0}, [] { return editorOf(RcloneRemoteKind::sftp); }},
    {"rclone-editor-crypt", {540, 0}, [] { return editorOf(RcloneRemoteKind::crypt); }},
    {"rclone-editor-s3", {540, 0}, [] { return editorOf(RcloneRemoteKind::s3); }},
    {"rclone-editor-b2", {540, 0}, [] { return editorOf(RcloneRemoteKind::b2); }},
    {"rclone-editor-webdav", {540, 0}, [] { return editorOf(RcloneRemoteKind::webdav); }},
    {"rclone-import", {520, 0}, importSheet, waitForCandidates},
    {"rclone-import-long-names", {520, 0}, importSheetWithLongNames, waitForCandidates},
    {"rclone-endpoint", {520, 0}, endpointSheet},
    {"settings-rclone-editor", {0, 0},
     [] {
         return overSettings([](RcloneSettingsTab* tab, AppState& state) {
             return new RcloneRemoteEditor(tab, state, std::nullopt);
         });
     }},
    {"settings-rclone-import", {0, 0},
     [] {
         return overSettings([](RcloneSettingsTab* tab, AppState& state) {
             return new RcloneImportSheet(tab, state, importFile());
         });
     },
     waitForCandidates},
    {"settings-rclone-import-many", {0, 0},
     [] {
         return overSettings([](RcloneSettingsTab* tab, AppState& state) {
             return new RcloneImportSheet(tab, state, manyRemotesFile());
         });
     },
     waitForCandidates},
});

} // namespace

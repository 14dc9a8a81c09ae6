// Scenes of the rclone remotes: the settings tab with remotes of several kinds, the remote
// editor's form of each kind, the import sheet listing the remotes of a configuration file,
// and the endpoint sheet of an rclone side. The state reads a fixture configuration from a
// private home folder; the import sheet reads its file through the rclone library.

#include "SceneState.h"
#include "Scenes.h"

#include "app/AppState.h"
#include "ui/rclone/RcloneEndpointSheet.h"
#include "ui/rclone/RcloneImportSheet.h"
#include "ui/rclone/RcloneRemoteEditor.h"
#include "ui/rclone/RcloneSettingsTab.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>

namespace {

using namespace ordel;
using namespace ordel::screenshots;

RcloneRemote remote(const char* name, const char* type) {
    return RcloneRemote{QUuid::createUuid(), QString::fromLatin1(name), QString::fromLatin1(type)};
}

/// A loaded state over a configuration with remotes of every kind; owned by `owner` once set.
AppState* stateWithRemotes() {
    static int count = 0;
    const QString folder = sceneHome() + QStringLiteral("/rclone-%1").arg(++count);
    OrdelConfig config;
    config.rcloneRemotes = {remote("storagebox", "sftp"), remote("vault", "crypt"), remote("photos-s3", "s3"),
                            remote("b2-archive", "b2"), remote("nextcloud", "webdav"), remote("drive", "drive")};
    return loadedState(folder, config);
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

QWidget* editorOf(RcloneRemoteKind kind) {
    AppState* state = stateWithRemotes();
    auto* editor = owning(state, new RcloneRemoteEditor(nullptr, *state, std::nullopt));
    if (auto* picker = editor->findChild<QComboBox*>(QStringLiteral("rclone.editor.kind"))) {
        const int index = picker->findData(int(kind));
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
    return editor;
}

QWidget* importSheet() {
    // The tool runs from the build folder, where the rclone library is not beside it.
    if (qEnvironmentVariableIsEmpty("ORDEL_RCLONE_LIBRARY"))
        qputenv("ORDEL_RCLONE_LIBRARY", QByteArrayLiteral(ORDEL_RCLONE_LIBRARY_PATH));
    const QString path = sceneHome() + QStringLiteral("/rclone.conf");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("[storagebox]\ntype = sftp\nhost = u123456.your-storagebox.de\nuser = u123456\n\n"
               "[vault]\ntype = crypt\nremote = offsite:backup\npassword = x\n\n"
               "[offsite]\ntype = sftp\nhost = backup.example.org\n\n"
               "[gdrive]\ntype = drive\nscope = drive\n");
    file.close();
    AppState* state = stateWithRemotes();
    return owning(state, new RcloneImportSheet(nullptr, *state, path));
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
    {"rclone-settings", {640, 580}, settingsTab},
    {"rclone-editor-sftp", {540, 0}, [] { return editorOf(RcloneRemoteKind::sftp); }},
    {"rclone-editor-crypt", {540, 0}, [] { return editorOf(RcloneRemoteKind::crypt); }},
    {"rclone-editor-s3", {540, 0}, [] { return editorOf(RcloneRemoteKind::s3); }},
    {"rclone-editor-b2", {540, 0}, [] { return editorOf(RcloneRemoteKind::b2); }},
    {"rclone-editor-webdav", {540, 0}, [] { return editorOf(RcloneRemoteKind::webdav); }},
    {"rclone-import", {520, 0}, importSheet,
     [](QWidget* sheet) {
         waitFor([sheet] { return static_cast<RcloneImportSheet*>(sheet)->candidates().has_value() ||
                                  !static_cast<RcloneImportSheet*>(sheet)->errorText().isEmpty(); });
     }},
    {"rclone-endpoint", {520, 0}, endpointSheet},
});

} // namespace

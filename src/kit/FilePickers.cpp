/*
 * Asks for a folder or a file and hands the chosen path to a callback. A chooser first looks for a
 * hook, which answers before the call returns; without one it sets up a dialog on the heap, and
 * the answer comes later from the event loop. Both ways end in `answer`, which drops a missing or
 * empty path.
 */
#include "kit/FilePickers.h"

#include "kit/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace ordel {

namespace {

std::function<std::optional<QString>()>& folderHook() {
    // Built on first use, so it is ready whatever the order in which other statics are set up.
    static std::function<std::optional<QString>()> hook;
    return hook;
}

std::function<std::optional<QString>(const QString&)>& fileHook() {
    static std::function<std::optional<QString>(const QString&)> hook;
    return hook;
}

void answer(const std::optional<QString>& path, const PickedPath& picked) {
    if (path && !path->isEmpty())
        picked(*path);
}

/// Opens the dialog without a nested event loop: a modal `exec` would deliver queued run
/// reports to windows in the middle of whatever asked for the picker.
void openPicker(QFileDialog* dialog, const QString& sizeKey, PickedPath picked) {
    // The dialog is also the context of the connection, so the callback is released with it and
    // cannot run once it is deleted.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [picked = std::move(picked)](const QString& path) { answer(path, picked); });
    openDialog(dialog, sizeKey);
}

} // namespace

void chooseFolder(QWidget* parent, PickedPath picked) {
    if (folderHook()) {
        answer(folderHook()(), picked);
        return;
    }
    auto* dialog = new QFileDialog(parent);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    openPicker(dialog, QStringLiteral("folderPicker"), std::move(picked));
}

std::optional<QString> fileChooserStartFolder(const std::optional<QString>& startFolder) {
    // The default stands in only for a folder not given; one given but absent is not replaced by
    // it.
    const QString candidate = startFolder ? *startFolder : QDir::home().filePath(QStringLiteral(".ssh"));
    if (QFileInfo::exists(candidate))
        return candidate;
    return std::nullopt;
}

void chooseFile(QWidget* parent, const std::optional<QString>& startFolder, PickedPath picked) {
    // Worked out before the hook is asked, so a hook receives the same folder the dialog would
    // open in.
    const QString start = fileChooserStartFolder(startFolder).value_or(QString());
    if (fileHook()) {
        answer(fileHook()(start), picked);
        return;
    }
    auto* dialog = new QFileDialog(parent);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // `AllEntries` keeps folders listed so the user can move between them.
    dialog->setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (!start.isEmpty())
        dialog->setDirectory(start);
    openPicker(dialog, QStringLiteral("filePicker"), std::move(picked));
}

void setFolderChooserForTesting(std::function<std::optional<QString>()> chooser) { folderHook() = std::move(chooser); }

void setFileChooserForTesting(std::function<std::optional<QString>(const QString&)> chooser) {
    fileHook() = std::move(chooser);
}

} // namespace ordel

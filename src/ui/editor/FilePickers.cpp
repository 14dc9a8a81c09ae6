/*
 * Asks the user for a folder or a file with Qt's dialogs and returns an empty optional when
 * nothing was picked. A chooser set beforehand answers in place of the dialog, until an empty one
 * is set.
 */
#include "ui/editor/FilePickers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace ordel {

namespace {

// Returns a reference to the static, so the setter below assigns through it and chooseFolder reads
// the same object.
std::function<std::optional<QString>()>& folderHook() {
    static std::function<std::optional<QString>()> hook;
    return hook;
}

std::function<std::optional<QString>(const QString&)>& fileHook() {
    static std::function<std::optional<QString>(const QString&)> hook;
    return hook;
}

// Qt reports a cancelled dialog as an empty path.
std::optional<QString> chosen(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

std::optional<QString> chooseFolder(QWidget* parent) {
    if (folderHook())
        return folderHook()();
    return chosen(QFileDialog::getExistingDirectory(parent, QString(), QString(), QFileDialog::ShowDirsOnly));
}

std::optional<QString> fileChooserStartFolder(const std::optional<QString>& startFolder) {
    // A given folder that does not exist yields none; it does not fall back to ~/.ssh.
    const QString candidate = startFolder ? *startFolder : QDir::home().filePath(QStringLiteral(".ssh"));
    if (QFileInfo::exists(candidate))
        return candidate;
    return std::nullopt;
}

std::optional<QString> chooseFile(QWidget* parent, const std::optional<QString>& startFolder) {
    // Worked out before the hook is asked, so the hook gets the resolved folder, or an empty
    // string for none.
    const QString start = fileChooserStartFolder(startFolder).value_or(QString());
    if (fileHook())
        return fileHook()(start);
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (!start.isEmpty())
        dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return chosen(dialog.selectedFiles().constFirst());
}

void setFolderChooserForTesting(std::function<std::optional<QString>()> chooser) { folderHook() = std::move(chooser); }

void setFileChooserForTesting(std::function<std::optional<QString>(const QString&)> chooser) {
    fileHook() = std::move(chooser);
}

} // namespace ordel

#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ordel {

/// A folder picked in the open dialog; none when cancelled.
std::optional<QString> chooseFolder(QWidget* parent);
/// A file picked in the open dialog, hidden files listed. It opens in `startFolder` when given
/// and present, else in ~/.ssh when no folder is given and that exists.
std::optional<QString> chooseFile(QWidget* parent, const std::optional<QString>& startFolder = std::nullopt);

/// Test hooks: the next pickers answer through these instead of a dialog (empty: the dialog).
void setFolderChooserForTesting(std::function<std::optional<QString>()> chooser);
void setFileChooserForTesting(std::function<std::optional<QString>(const QString& startFolder)> chooser);

/// The folder `chooseFile` opens in: the given one when it exists, ~/.ssh when none is given
/// and it exists, else none (the dialog's default).
std::optional<QString> fileChooserStartFolder(const std::optional<QString>& startFolder);

} // namespace ordel

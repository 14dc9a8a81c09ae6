#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ordel {

/// Receives the path picked in an open dialog; a cancelled dialog calls nothing.
using PickedPath = std::function<void(const QString& path)>;

// The pickers open window-modal over `parent` and return at once, so the event loop runs on
// while they are open; `picked` is called once a path is chosen, never after `parent` is gone.

/// A folder picker.
void chooseFolder(QWidget* parent, PickedPath picked);
/// A file picker with hidden files listed. It opens in `startFolder` when given and present,
/// else in ~/.ssh when no folder is given and that exists.
void chooseFile(QWidget* parent, const std::optional<QString>& startFolder, PickedPath picked);
inline void chooseFile(QWidget* parent, PickedPath picked) { chooseFile(parent, std::nullopt, std::move(picked)); }

/// Test hooks: the next pickers answer at once through these instead of a dialog (none: as if
/// cancelled; an empty hook: the dialog).
void setFolderChooserForTesting(std::function<std::optional<QString>()> chooser);
void setFileChooserForTesting(std::function<std::optional<QString>(const QString& startFolder)> chooser);

/// The folder `chooseFile` opens in: the given one when it exists, ~/.ssh when none is given
/// and it exists, else none (the dialog's default).
std::optional<QString> fileChooserStartFolder(const std::optional<QString>& startFolder);

} // namespace ordel

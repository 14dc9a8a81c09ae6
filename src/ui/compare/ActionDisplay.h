#pragma once

#include "app/CompareSummary.h"
#include "compare/FileEntry.h"

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

namespace ordel {

/// A named action colour in the palette's scheme.
QColor actionColor(ActionColor color, const QPalette& palette);
/// The very light row tint of an action; clear for identical and skipped rows.
QColor actionTint(FileAction action, const QPalette& palette);
/// The symbol of an action in a table row.
QString actionSymbolName(FileAction action);
ActionColor actionSymbolColor(FileAction action);
/// The symbol's icon in the action's colour.
QIcon actionIcon(FileAction action, const QPalette& palette);

/// The theme's icon for files of a name's extension, cached per lowercased extension.
/// UI thread only.
QIcon fileIcon(const QString& name);
/// The theme's folder icon, made once.
QIcon folderIcon();

} // namespace ordel

#pragma once

#include <QString>

namespace ordel {

/// Moves a file or link (never followed) into the user's freedesktop Trash: the home trash
/// when the item lies on the home trash's volume, else the volume's own ".Trash/$uid" or
/// ".Trash-$uid". Writes the ".trashinfo" record before the move, so a restore finds the
/// original path. Returns 0, or the errno of the step that failed (the item then stays).
int moveToFreedesktopTrash(const QString& path);

} // namespace ordel

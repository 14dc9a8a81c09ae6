#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace ordel {

/// Gives `window` the size it had when last closed under `key` (in the window-state store) and
/// remembers its size each time it is closed.
void rememberSize(QWidget* window, const QString& key);

/// Opens a dialog without blocking: window-modal on its parent, deleted once closed, its size
/// remembered under `sizeKey`.
void openDialog(QDialog* dialog, const QString& sizeKey);

} // namespace ordel

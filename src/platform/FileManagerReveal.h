#pragma once

#include <QString>

namespace ordel {

/// Shows `filePath` selected in the desktop's file manager (org.freedesktop.FileManager1
/// ShowItems). The call is asynchronous and returns at once; when no file manager answers it,
/// the folder holding the file is opened instead. Call it on a thread with an event loop.
void revealInFileManager(const QString& filePath);

} // namespace ordel

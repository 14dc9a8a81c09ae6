#pragma once

#include "model/Error.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace ordel {

/// A file or folder that could not be read, written or created; carries the system's reason.
class FileError : public Error {
public:
    FileError(const QString& key, const QString& path, int errorNumber);
    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

/// Writes all of `data` to an open descriptor, going on after interruptions; 0, or the errno
/// of the failure that stopped it.
int writeAll(int fd, const QByteArray& data);
/// The whole content of a file (following links); throws `FileError`.
QByteArray readWholeFile(const QString& path);
/// Creates the folder with `mode` (missing parents with default modes); an existing folder is
/// left as it is. Throws `FileError`.
void makeFolder(const QString& path, mode_t mode);
/// Replaces the file with `data` in one step: the complete content under a temporary name
/// with `mode` from its creation, then renamed into place, so readers see the old or the new
/// content, never a mix. A link at `path` stays a link: its target is replaced.
void writeFileAtomically(const QString& path, const QByteArray& data, mode_t mode);
/// Removes the temporary files of `writeFileAtomically(path, …)` that writes cut short (by a
/// crash or a kill) left beside `path`. Call it only while no such write can run.
void removeUnfinishedWrites(const QString& path);
/// Writes a new file with `mode`, refusing to replace anything at `path`; a failed write
/// leaves no file behind. Throws `FileError`.
void writeNewFile(const QString& path, const QByteArray& data, mode_t mode);

} // namespace ordel

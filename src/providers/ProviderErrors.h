#pragma once

#include "model/Error.h"

#include <QString>
#include <QStringList>

namespace ordel {

/// A folder removal was refused: these names in it are not junk.
class DirectoryNotEmptyError : public Error {
public:
    explicit DirectoryNotEmptyError(QStringList leftovers);
    QStringList leftovers;
};

/// A relative path that a backend must not act on (see `isSafeRelativePath`).
class UnsafePathError : public Error {
public:
    UnsafePathError();
};

/// A link whose target would leave the base folder (see `linkStaysInside`).
class OutsideLinkError : public Error {
public:
    OutsideLinkError();
};

/// A write received another number of bytes than announced.
class IncompleteTransferError : public Error {
public:
    IncompleteTransferError(qint64 written, qint64 expected);
    qint64 written;
    qint64 expected;
};

/// A folder that cannot be cleared occupies the path of a file or link.
class DirectoryInTheWayError : public Error {
public:
    DirectoryInTheWayError();
};

/// A write meant for an empty path found something there: it changed since the comparison.
class DestinationAppearedError : public Error {
public:
    DestinationAppearedError();
};

/// A failed system call, carrying its errno.
class PosixError : public Error {
public:
    explicit PosixError(int code);
    /// The error of the last failed call (`errno`).
    static PosixError fromErrno();
    int code;
};

/// Only regular files are read or copied: the item is a pipe, device, socket or folder.
class NotRegularFileError : public Error {
public:
    NotRegularFileError();
};

/// A folder inside the base folder is a symbolic link and links are not followed.
class SymlinkedParentError : public Error {
public:
    /// `folder`: the folder's path relative to the base folder.
    explicit SymlinkedParentError(const QString& folder);
    QString folder;
};

/// A byte count in the file-size style ("9 bytes", "1.2 MB").
QString formattedByteCount(qint64 bytes);

} // namespace ordel

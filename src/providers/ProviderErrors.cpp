/*
 * Each error builds its localized or system text when constructed and, where there are details,
 * keeps them in public fields, so a handler need not parse the message.
 */
#include "providers/ProviderErrors.h"

#include "model/Texts.h"

#include <QLocale>

#include <cerrno>
#include <cstring>

namespace ordel {

// The base class is initialised before the member, so the message is joined from the parameter
// before the list is moved away.
DirectoryNotEmptyError::DirectoryNotEmptyError(QStringList leftovers)
    : Error(localized("error.directory.notEmpty %@", {leftovers.join(QStringLiteral(", "))})),
      leftovers(std::move(leftovers)) {}

UnsafePathError::UnsafePathError() : Error(localized("error.path.unsafe")) {}

OutsideLinkError::OutsideLinkError() : Error(localized("error.link.outside")) {}

IncompleteTransferError::IncompleteTransferError(qint64 written, qint64 expected)
    : Error(localized("error.transfer.incomplete %@ %@",
                      {formattedByteCount(written), formattedByteCount(expected)})),
      written(written), expected(expected) {}

DirectoryInTheWayError::DirectoryInTheWayError() : Error(localized("error.replace.directory")) {}

DestinationAppearedError::DestinationAppearedError() : Error(localized("error.changed.sinceCompare")) {}

PosixError::PosixError(int code) : Error(qt_error_string(code)), code(code) {}

// Call this right after the failed call, before another one can overwrite errno. A value of 0
// would read as success, so EIO stands in for it.
PosixError PosixError::fromErrno() { return PosixError(errno != 0 ? errno : EIO); }

NotRegularFileError::NotRegularFileError() : Error(localized("error.file.notRegular")) {}

SymlinkedParentError::SymlinkedParentError(const QString& folder)
    : Error(localized("error.symlinked.parent %@", {folder})), folder(folder) {}

QString formattedByteCount(qint64 bytes) {
    // SI units step by 1000 with one decimal, so 1,234,567 bytes reads "1.2 MB" in an English
    // locale.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace ordel

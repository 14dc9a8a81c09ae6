#pragma once

#include "model/Error.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ordel {

/// Failures of the SFTP backend and of its authentication methods, with fixed English texts.
class SFTPProviderError : public Error {
public:
    enum class Kind { authenticationFailed, keyFileNotFound, unsupportedKeyType, unsupportedOperation,
                      notConnected, incompleteScan };

    static SFTPProviderError authenticationFailed(const QString& text);
    static SFTPProviderError keyFileNotFound(const QString& path);
    static SFTPProviderError unsupportedKeyType(const QString& text);
    static SFTPProviderError unsupportedOperation(const QString& text);
    static SFTPProviderError notConnected();
    static SFTPProviderError incompleteScan();

    Kind kind;
    QString payload; ///< the text or path of the case; empty for the cases without one

private:
    SFTPProviderError(Kind kind, QString payload, const QString& description);
};

/// Splits at every blank or tab, at most `maxSplits` times (none: no limit), optionally dropping empty pieces.
QStringList splitOnBlanks(const QString& text, std::optional<int> maxSplits, bool dropEmpty);

} // namespace ordel

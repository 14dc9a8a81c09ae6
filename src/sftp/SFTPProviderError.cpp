/*
 * Builds the SFTP backend's errors through named factories, which pair each kind with its payload
 * and message, and holds a blank splitter that keeps any unsplit rest whole.
 */
#include "sftp/SFTPProviderError.h"

namespace ordel {

SFTPProviderError::SFTPProviderError(Kind kind, QString payload, const QString& description)
    : Error(description), kind(kind), payload(std::move(payload)) {}

SFTPProviderError SFTPProviderError::authenticationFailed(const QString& text) {
    return {Kind::authenticationFailed, text, "Authentication failed: " + text};
}

SFTPProviderError SFTPProviderError::keyFileNotFound(const QString& path) {
    return {Kind::keyFileNotFound, path, "Key file not found: " + path};
}

SFTPProviderError SFTPProviderError::unsupportedKeyType(const QString& text) {
    return {Kind::unsupportedKeyType, text, "Unsupported key type: " + text};
}

SFTPProviderError SFTPProviderError::unsupportedOperation(const QString& text) {
    return {Kind::unsupportedOperation, text, "Unsupported operation: " + text};
}

SFTPProviderError SFTPProviderError::notConnected() { return {Kind::notConnected, {}, "SFTP not connected"}; }

SFTPProviderError SFTPProviderError::incompleteScan() {
    return {Kind::incompleteScan, {}, "Remote listing was cut short"};
}

// Empty text gives an empty list with `dropEmpty`, otherwise one empty piece.
QStringList splitOnBlanks(const QString& text, std::optional<int> maxSplits, bool dropEmpty) {
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Counts the pieces kept, so dropped empty ones use up no split. The rest keeps its
        // leading blanks: "a", two blanks, "b c" with one split and `dropEmpty` gives "a" and " b
        // c".
        if (maxSplits && pieces.size() >= *maxSplits)
            break;
        if (text[i] != u' ' && text[i] != u'\t')
            continue;
        // `i == start` means nothing since the last blank: a leading or doubled one.
        if (!(dropEmpty && i == start))
            pieces.append(text.mid(start, i - start));
        start = i + 1;
    }
    // Once the splits are used up, the rest stays one piece, blanks and all.
    if (!(dropEmpty && start == text.size()))
        pieces.append(text.mid(start));
    return pieces;
}

} // namespace ordel

/*
 * Decodes in one pass and yields no partial text.
 */
#include "sftp/RemoteText.h"

#include <QStringDecoder>

namespace ordel {

std::optional<QString> strictUtf8(QByteArrayView bytes) {
    // Stateless makes a truncated final sequence an error.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Assigning to QString runs the lazy decode, before hasError().
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace ordel

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace ordel {

// Linux file names are bytes. Names in UTF-8 become their text; each byte that is not part of
// a valid UTF-8 sequence becomes the lone surrogate U+DC80..U+DCFF of its value, so that every
// name survives the round trip byte for byte and sorts, hashes and compares like any text.

/// The text of a stored name or path, losslessly.
QString decodeFileName(QByteArrayView bytes);
/// The stored bytes of a text made by `decodeFileName` (and the UTF-8 form of any other text).
QByteArray encodeFileName(QStringView text);
/// Whether the text carries bytes that are not UTF-8 (a lone surrogate U+DC80..U+DCFF).
bool holdsRawBytes(QStringView text);
/// The text for logs and messages: each carried byte written as "\xNN".
QString escapedFileName(QStringView text);

} // namespace ordel

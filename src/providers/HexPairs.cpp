/*
 * Splits a digest into separate hex texts: bytes 0x0a 0xff become "0a", "ff".
 */
#include "providers/HexPairs.h"

namespace ordel {

QStringList hexPairs(const QByteArray& digest) {
    QStringList pairs;
    pairs.reserve(digest.size());
    for (const char byte : digest)
        pairs.append(QString::fromLatin1(QByteArray(1, byte).toHex()));
    return pairs;
}

} // namespace ordel

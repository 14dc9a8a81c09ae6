#pragma once

#include <QByteArray>
#include <QStringList>

namespace ordel {

/// One two-digit lower-case hexadecimal text per digest byte, in order ("%02x").
QStringList hexPairs(const QByteArray& digest);

} // namespace ordel

#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace ordel {

/// The bytes as UTF-8 text, or none when they are not valid UTF-8 (a leading byte-order
/// mark is kept as a character: it is part of a name).
std::optional<QString> strictUtf8(QByteArrayView bytes);

} // namespace ordel

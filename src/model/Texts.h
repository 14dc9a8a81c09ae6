#pragma once

#include <QString>
#include <QVariantList>

namespace ordel {

/// The English text of a key from the files of resources/l10n/en/, with each "%@" (text) and "%lld"
/// (integer) replaced by the next value in order. A key without a text shows as itself,
/// with its values filled in the same way.
QString localized(const QString& key, const QVariantList& values = {});

} // namespace ordel

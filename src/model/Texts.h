#pragma once

#include <QString>
#include <QVariantList>

namespace ordel {

/// The English text of a key from the files of resources/l10n/en/, with each "%@" (text) and "%lld"
/// (integer) replaced by the next value in order. A key without a text shows as itself,
/// with its values filled in the same way.
QString localized(const QString& key, const QVariantList& values = {});

/// The text of a key whose one value is a count: for a count of one, the key's singular twin
/// (".one" after the name, as "x.count.one %lld" for "x.count %lld") when it has a text, so
/// English reads "1 pair" rather than "1 pairs".
QString localizedCount(const QString& key, qint64 count);

/// The text ended as a sentence, so another may follow it: a full stop is added unless it ends
/// in one already (or in "?", "!" or "…", also before closing quotes or brackets). Error texts
/// of the system and of Qt often end without one.
QString asSentence(const QString& text);

} // namespace ordel

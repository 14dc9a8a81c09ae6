/*
 * Makes a text fit on one line in two passes: file name escaping first, then escapes for the
 * line-breaking and frame characters left in that result.
 */
#include "app/OneLineText.h"

#include "platform/FileNameCodec.h"

#include <algorithm>

namespace ordel {

namespace {

bool needsEscape(QChar character) {
    switch (character.unicode()) {
    case u'\n':
    case u'\r':
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
    case 0xFDD0: // a text document's frame marks
    case 0xFDD1: return true;
    }
    return false;
}

} // namespace

QString oneLineText(QStringView text) {
    const QString named = escapedFileName(text);
    // Most texts need no second pass and are returned as they are.
    if (std::none_of(named.begin(), named.end(), needsEscape))
        return named;
    QString shown;
    shown.reserve(named.size() + 8);
    for (const QChar character : named) {
        if (character == u'\n')
            shown += QStringLiteral("\\n");
        else if (character == u'\r')
            shown += QStringLiteral("\\r");
        else if (needsEscape(character))
            shown += QStringLiteral("\\u%1").arg(character.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += character;
    }
    return shown;
}

} // namespace ordel

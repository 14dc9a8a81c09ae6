#pragma once

// Checks of labels for Qt Test cases: whether a label shows its text as written, read from the
// room its text takes, so markup that hides tags, reads entities or joins lines shows up.

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

#include <algorithm>

namespace ordel {

/// Why the label does not show `text` as written, or empty when it does: as wide as its widest
/// line (markup hides its tags, an entity shortens) and as tall as all its lines (markup joins
/// them).
inline QString shownAsWritten(const QLabel* label, const QString& text) {
    if (!label)
        return QStringLiteral("no label");
    if (label->text() != text)
        return QStringLiteral("shows \"%1\"").arg(label->text());
    const QFontMetrics metrics(label->font());
    const QStringList lines = text.split(u'\n');
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QSize shown = label->sizeHint();
    if (shown.width() < widest - metrics.averageCharWidth())
        return QStringLiteral("%1 px wide, the text as written takes %2: read as markup").arg(shown.width()).arg(widest);
    const int allLines = int(lines.size()) * metrics.height();
    if (shown.height() < allLines)
        return QStringLiteral("%1 px tall, its %2 lines take %3: line breaks lost")
            .arg(shown.height())
            .arg(lines.size())
            .arg(allLines);
    return {};
}

} // namespace ordel

/*
 * Turns job groups into section keys and keeps the set of collapsed ones, reading it from and
 * writing it to JSON text. Only collapsed sections are stored, so a key nobody has stored shows
 * expanded.
 */
#include "app/JobGrouping.h"

#include "compare/RelativePath.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace ordel {

QString sectionKey(const JobGroup& group) {
    // The prefix keeps the key of the ungrouped section from being empty, which reading the stored
    // text would drop.
    return QLatin1Char('#') + group.name.value_or(QString());
}

CollapsedGroups CollapsedGroups::fromStoredText(const QString& text) {
    QSet<QString> keys;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Unreadable text or a non-array yields an empty array here, and an entry that is not a string
    // reads as empty and is skipped.
    for (const QJsonValue& value : document.array()) {
        if (!value.toString().isEmpty())
            keys.insert(value.toString());
    }
    return CollapsedGroups(std::move(keys));
}

QStringList CollapsedGroups::sortedKeys() const {
    QStringList keys(keys_.begin(), keys_.end());
    // A set has no fixed order; sorting makes equal sets give equal stored text.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return compareCodePoints(a, b) < 0; });
    return keys;
}

QString CollapsedGroups::storedText() const {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sortedKeys())).toJson(QJsonDocument::Compact));
}

void CollapsedGroups::setExpanded(const QString& key, bool expanded) {
    if (expanded)
        keys_.remove(key);
    else
        keys_.insert(key);
}

} // namespace ordel

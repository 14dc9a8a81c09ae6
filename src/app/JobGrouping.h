#pragma once

#include "model/OrdelConfig.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace ordel {

// The sections of the job list: one per job group, each collapsible, the collapsed ones
// remembered across restarts in the sidebar's window state.

/// "#" followed by the group's name; "#" alone for the jobs without a group.
QString sectionKey(const JobGroup& group);

/// The keys of the collapsed sections. Kept as a JSON array of texts, so a group name that
/// holds a line feed stays one key.
class CollapsedGroups {
public:
    CollapsedGroups() = default;
    explicit CollapsedGroups(QSet<QString> keys) : keys_(std::move(keys)) {}

    /// Reads the stored JSON array of keys; empty keys are dropped, unreadable text counts as
    /// none collapsed.
    static CollapsedGroups fromStoredText(const QString& text);
    /// The keys sorted by code point (not by locale), as a compact JSON array.
    QString storedText() const;

    bool contains(const QString& key) const { return keys_.contains(key); }
    /// Expanding removes the key, collapsing inserts it.
    void setExpanded(const QString& key, bool expanded);
    /// Keys sorted by code point.
    QStringList sortedKeys() const;

    /// While a search text (blanks included) is present every section shows expanded,
    /// whatever is stored.
    bool isExpanded(const QString& key, const QString& search) const {
        return !search.isEmpty() || !contains(key);
    }

private:
    QSet<QString> keys_;
};

} // namespace ordel

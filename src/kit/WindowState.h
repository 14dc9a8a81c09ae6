#pragma once

#include <QString>
#include <QUuid>
#include <QVariant>

namespace ordel {

/// The name of one thing a window remembers between runs; only the constructors below make one,
/// so every name the program stores is listed here.
class WindowStateKey {
public:
    /// The collapsed sections of the job list, as `CollapsedGroups::storedText`.
    static WindowStateKey collapsedJobGroups() { return WindowStateKey(QStringLiteral("collapsedJobGroups")); }
    /// The folder tree's width, shared by every compare window.
    static WindowStateKey compareSidebarWidth() { return WindowStateKey(QStringLiteral("compareSidebarWidth")); }
    /// Column order, widths and sort indicator of the compare table.
    static WindowStateKey compareTableHeader() { return WindowStateKey(QStringLiteral("compareTableHeader")); }
    /// The job editor's chosen tab.
    static WindowStateKey jobDetailTab() { return WindowStateKey(QStringLiteral("jobDetailTab")); }
    /// The frame of a job's compare window.
    static WindowStateKey compareFrame(const QUuid& jobId) {
        return WindowStateKey(QStringLiteral("compare-") + jobId.toString(QUuid::WithoutBraces).toUpper());
    }
    /// The size of a dialog opened with `openDialog`.
    static WindowStateKey dialogSize(const QString& dialog) { return WindowStateKey(QStringLiteral("size/") + dialog); }

    const QString& name() const { return name_; }

private:
    explicit WindowStateKey(QString name) : name_(std::move(name)) {}
    QString name_;
};

/// The one store of window and list state, kept apart from the configuration in
/// ~/.config/ordel/ordel.ini. A missing or unreadable entry reads as an invalid value. Writes
/// reach the file off the UI thread, in the order made, and at the latest when the program
/// quits; a read finds the last value written at once.
QVariant readWindowState(const WindowStateKey& key);
void writeWindowState(const WindowStateKey& key, const QVariant& value);

} // namespace ordel

#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <type_traits>

namespace ordel {

/// One thing a window remembers between runs: its name in the store, the type of its value,
/// and the value it reads as while nothing (or nothing of that type) is stored. Only the named
/// constructors of `WindowStateKey` make one.
template <typename Value>
class WindowStateItem {
public:
    const QString& name() const { return name_; }
    const Value& fallback() const { return fallback_; }

private:
    friend struct WindowStateKey;
    explicit WindowStateItem(QString name, Value fallback = Value())
        : name_(std::move(name)), fallback_(std::move(fallback)) {}

    QString name_;
    Value fallback_;
};

/// Every thing the program remembers about its windows.
struct WindowStateKey {
    /// The collapsed sections of the job list, as `CollapsedGroups::storedText`.
    static WindowStateItem<QString> collapsedJobGroups() {
        return WindowStateItem<QString>(QStringLiteral("collapsedJobGroups"));
    }
    /// The folder tree's width in pixels, shared by every compare window.
    static WindowStateItem<int> compareSidebarWidth() {
        return WindowStateItem<int>(QStringLiteral("compareSidebarWidth"), 220);
    }
    /// Column order, widths and sort indicator of the compare table (`QHeaderView::saveState`).
    static WindowStateItem<QByteArray> compareTableHeader() {
        return WindowStateItem<QByteArray>(QStringLiteral("compareTableHeader"));
    }
    /// The job editor's chosen tab, by its stored name.
    static WindowStateItem<QString> jobDetailTab() {
        return WindowStateItem<QString>(QStringLiteral("jobDetailTab"));
    }
    /// The frame of a job's compare window (`QWidget::saveGeometry`).
    static WindowStateItem<QByteArray> compareFrame(const QUuid& jobId) {
        return WindowStateItem<QByteArray>(QStringLiteral("compare-") + jobId.toString(QUuid::WithoutBraces).toUpper());
    }
    /// The size of a dialog opened with `openDialog`; invalid until it was resized once.
    static WindowStateItem<QSize> dialogSize(const QString& dialog) {
        return WindowStateItem<QSize>(QStringLiteral("size/") + dialog);
    }
};

namespace windowstate {
/// The untyped store under the items: QVariant values by name.
QVariant read(const QString& name);
void write(const QString& name, const QVariant& value);
} // namespace windowstate

/// The one store of window and list state, kept apart from the configuration in
/// ~/.config/ordel/ordel.ini. Writes reach the file off the UI thread, in the order made, and
/// at the latest when the program quits; a read finds the last value written at once. A value
/// that is missing, or stored as something that is not the item's type, reads as the item's
/// fallback.
template <typename Value>
Value readWindowState(const WindowStateItem<Value>& item) {
    QVariant stored = windowstate::read(item.name());
    if (!stored.isValid() || !stored.convert(QMetaType::fromType<Value>()))
        return item.fallback();
    return stored.value<Value>();
}

template <typename Value>
void writeWindowState(const WindowStateItem<Value>& item, const std::type_identity_t<Value>& value) {
    windowstate::write(item.name(), QVariant::fromValue(value));
}

} // namespace ordel

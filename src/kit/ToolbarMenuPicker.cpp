/*
 * Builds a tool button whose face text and drop-down menu both come from the stored items,
 * selection and all label. Each setter replaces one of these and rebuilds the face and the whole
 * menu, so the two stay in step. A click on an entry only runs the callback; face and marks move
 * once the caller passes the selection back through setSelectedId.
 */
#include "kit/ToolbarMenuPicker.h"

#include "kit/SymbolIcons.h"
#include "kit/Theme.h"

#include <QMenu>

namespace ordel {

namespace {

// Composed and decomposed spellings match: "é" as one code point equals "e" followed by a
// combining accent, which a plain == would tell apart.
bool sameId(const QString& a, const QString& b) {
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

QString toolbarPickerTitle(const QList<ToolbarMenuItem>& items, const std::optional<QString>& selectedId,
                           const std::optional<QString>& allLabel) {
    // A selection that no item carries falls through to the all label if there is one, although
    // the menu then marks no entry.
    if (selectedId)
        for (const ToolbarMenuItem& item : items)
            if (sameId(item.id, *selectedId))
                return item.label;
    if (allLabel)
        return *allLabel;
    return selectedId.value_or(QString());
}

ToolbarMenuPicker::ToolbarMenuPicker(const QString& symbol, QList<ToolbarMenuItem> items,
                                     std::optional<QString> selectedId, std::optional<QString> allLabel,
                                     std::function<void(std::optional<QString>)> onSelect, QWidget* parent)
    : QToolButton(parent), items_(std::move(items)), selectedId_(std::move(selectedId)),
      allLabel_(std::move(allLabel)), onSelect_(std::move(onSelect)) {
    setIcon(symbolIcon(symbol));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFont(Theme::font(TextStyle::subheadline));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMenu(new QMenu(this));
    rebuild();
}

void ToolbarMenuPicker::setItems(QList<ToolbarMenuItem> items) {
    items_ = std::move(items);
    rebuild();
}

void ToolbarMenuPicker::setSelectedId(std::optional<QString> selectedId) {
    selectedId_ = std::move(selectedId);
    rebuild();
}

void ToolbarMenuPicker::rebuild() {
    setText(toolbarPickerTitle(items_, selectedId_, allLabel_));
    QMenu* entries = menu();
    // A pick may come back as a new selection while its entry is still emitting; the old
    // entries go once that is over.
    for (QAction* old : entries->actions()) {
        entries->removeAction(old);
        old->deleteLater();
    }
    auto addEntry = [this, entries](const QString& label, bool marked, std::optional<QString> value) {
        QAction* action = entries->addAction(label);
        action->setCheckable(true);
        action->setChecked(marked);
        // The lambda holds its own copies of the mark and value, so a rebuild from inside the
        // callback leaves them intact.
        connect(action, &QAction::triggered, this, [this, action, marked, value] {
            // Qt toggles a checkable entry as it is clicked; the marks show the caller's selection.
            action->setChecked(marked);
            if (onSelect_)
                onSelect_(value);
        });
    };
    if (allLabel_) {
        addEntry(*allLabel_, !selectedId_, std::nullopt);
        entries->addSeparator();
    }
    // Items that share the selected id are all marked, while the face shows the first one's label.
    for (const ToolbarMenuItem& item : items_)
        addEntry(item.label, selectedId_ && sameId(*selectedId_, item.id), item.id);
}

} // namespace ordel

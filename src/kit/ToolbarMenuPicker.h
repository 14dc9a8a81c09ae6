#pragma once

#include <QList>
#include <QString>
#include <QToolButton>

#include <functional>
#include <optional>

namespace ordel {

struct ToolbarMenuItem {
    QString id;
    QString label;
};

/// The text of the picker's face: the label of the first item whose id is the selection, else
/// the all entry's label, else the selection itself, else nothing. Ids compare by canonical
/// equivalence.
QString toolbarPickerTitle(const QList<ToolbarMenuItem>& items, const std::optional<QString>& selectedId,
                           const std::optional<QString>& allLabel);

/// A compact chooser for a toolbar: a borderless pull-down whose face shows a symbol and the
/// current choice. It keeps no choice of its own: a pick is reported through `onSelect` (with no
/// value for the all entry), and the face follows the selection the caller passes back.
class ToolbarMenuPicker : public QToolButton {
    Q_OBJECT

public:
    ToolbarMenuPicker(const QString& symbol, QList<ToolbarMenuItem> items, std::optional<QString> selectedId,
                      std::optional<QString> allLabel, std::function<void(std::optional<QString>)> onSelect,
                      QWidget* parent = nullptr);

    void setItems(QList<ToolbarMenuItem> items);
    void setSelectedId(std::optional<QString> selectedId);

private:
    void rebuild();

    QList<ToolbarMenuItem> items_;
    std::optional<QString> selectedId_;
    std::optional<QString> allLabel_;
    std::function<void(std::optional<QString>)> onSelect_;
};

} // namespace ordel

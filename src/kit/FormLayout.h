#pragma once

#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace ordel {

/// The one way to build a form. A `Form` (or the scrolling `FormPage`) stacks `FormSection`s
/// and owns one label column: every field row of its sections puts its label there, so the
/// fields of all sections start at one line by construction. Every text is given already
/// localised; the builders keep no state of the caller's and report through its callbacks.

class ColumnLabel;

/// The label column of one form: its labels are as wide as the widest of them, followed by
/// `gap` points before the field. The column follows its labels:
/// a longer text, a new row or a row that goes away widens or narrows every label of it.
class FormLabelColumn : public QObject {
    Q_OBJECT
public:
    explicit FormLabelColumn(int gap, QObject* parent = nullptr);

    /// A new label of this column.
    QLabel* makeLabel(const QString& text);
    /// Brings every label of `other` into this column.
    void takeLabelsOf(FormLabelColumn& other);
    /// The width of the column's widest label, the one every label takes before the gap.
    int width() const;
    int gap() const { return gap_; }

private:
    friend class ColumnLabel;
    void add(ColumnLabel* label);
    /// A label's natural width may have changed: the others follow once the event loop runs.
    void scheduleRefresh();
    void refresh();

    int gap_;
    int shownWidth_ = -1;
    bool refreshPending_ = false;
    std::vector<QPointer<ColumnLabel>> labels_;
};

/// Where a field row puts its control beside the label.
enum class FieldPlacement {
    /// Across the rest of the row.
    fills,
    /// At its own width, right after the label.
    afterLabel,
    /// At its own width, at the row's far end (a switch, a value, a button); the label is as
    /// wide as its text, outside the form's label column.
    farEnd,
};

/// How a field row places its control beside the label.
struct FieldOptions {
    FieldPlacement placement = FieldPlacement::fills;
    /// The label stands level with the first line of a taller control instead of its middle.
    bool labelAtTop = false;
};

/// A field row as built: the row (hide it to take it out of the section) and its label.
struct FormField {
    QWidget* row = nullptr;
    QLabel* label = nullptr;
};

/// A titled, rounded box of rows with hairline separators between the rows shown and an
/// optional note under it. An empty header or footer takes no room. A section that is not part
/// of a form keeps a label column of its own.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& header = {}, const QString& footer = {}, QWidget* parent = nullptr);
    /// A section whose header is the caller's widget (a title with buttons).
    explicit FormSection(QWidget* header, QWidget* parent = nullptr);

    /// Adds any widget as a row below the others. Hiding the widget hides its row and the
    /// separator above it.
    void addRow(QWidget* row);
    /// Adds a row of the label, in the form's label column, and the control beside it.
    FormField addField(const QString& label, QWidget* control, FieldOptions options = {});
    /// Takes the rows from `index` on out of the section and deletes them.
    void removeRows(int index);
    void setFooter(const QString& footer);
    QLabel* footer() const { return footer_; }
    int rowCount() const { return int(holders_.size()); }

    /// Puts this section's labels into `column`, the column of the form it belongs to.
    void setLabelColumn(FormLabelColumn* column);
    FormLabelColumn* labelColumn() const { return column_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(QWidget* header);
    void refreshSeparators();

    QFrame* box_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* footer_ = nullptr;
    /// Each row's holder: its separator, then the row in its padding.
    std::vector<QWidget*> holders_;
    FormLabelColumn* column_;
};

/// Sections and other items stacked top to bottom, `spacing` points apart, whose field rows
/// share one label column.
class Form : public QWidget {
    Q_OBJECT
public:
    /// `gap` is the room between the label column and the fields.
    explicit Form(int spacing = 18, int gap = 12, QWidget* parent = nullptr);

    FormSection* addSection(const QString& header = {}, const QString& footer = {});
    /// Adds a section built elsewhere; it joins the form's label column.
    FormSection* addSection(FormSection* section);
    /// Any other item (a test row, a note), at the form's full width.
    void addWidget(QWidget* item);
    /// Removes and deletes every item.
    void clear();
    QVBoxLayout* items() const { return items_; }
    FormLabelColumn* labelColumn() const { return column_; }

private:
    QVBoxLayout* items_;
    FormLabelColumn* column_;
};

/// A scrolling form for a tab: sections stacked at the top, 22 points apart, 20 points of
/// margin, 16 points between labels and fields.
class FormPage : public QScrollArea {
    Q_OBJECT
public:
    explicit FormPage(QWidget* parent = nullptr);
    Form* form() const { return form_; }

private:
    Form* form_;
};

/// A small switch (its accessible name is the label); a click reports the new state.
QCheckBox* makeSwitch(const QString& accessibleName, bool isOn, std::function<void(bool)> onToggle);

} // namespace ordel

#pragma once

// Rows of a settings list laid out by hand, with a fixed 150-point label column: the kit
// scene shows them beside the kit's forms. No window of the program builds them; its forms
// come from kit/FormLayout. Every text is given already localised.

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

namespace ordel::screenshots {

/// The label, then the control pushed to the far end.
QWidget* labeledRow(const QString& label, QWidget* content);
/// The label, then a small switch at the far end.
QWidget* switchRow(const QString& label, bool isOn, std::function<void(bool)> onToggle);
/// The label column (trailing-aligned, so stacked labels end on one line), then the control
/// filling the rest.
QWidget* formFieldRow(const QString& label, QWidget* content);
/// As `formFieldRow`, with a note under the control.
QWidget* formFieldRowWithNote(const QString& label, QWidget* content, QWidget* note);
/// A small switch followed by its label, which wraps instead of being cut.
QWidget* switchLabelRow(const QString& label, bool isOn, std::function<void(bool)> onToggle);
/// A section title.
QLabel* formSectionTitle(const QString& title);

/// A row whose control is switched on and off by a checkbox: the label column, a detail text
/// and the checkbox (ticked while the control is off), then the control, disabled and faded
/// while off. A tick calls `onChange` with the value the control's state is to take; the row
/// shows what the caller sets with `setFieldEnabled`, so an ignored change snaps back.
class CheckboxFieldRow : public QWidget {
    Q_OBJECT

public:
    CheckboxFieldRow(const QString& label, bool isEnabled, const QString& detail, std::function<void(bool)> onChange,
                     QWidget* content, QWidget* parent = nullptr);

    void setFieldEnabled(bool isEnabled);
    bool isFieldEnabled() const { return isEnabled_; }
    QCheckBox* checkbox() const { return checkbox_; }
    QWidget* content() const { return content_; }

private:
    bool isEnabled_;
    std::function<void(bool)> onChange_;
    QCheckBox* checkbox_;
    QWidget* content_;
};

} // namespace ordel::screenshots

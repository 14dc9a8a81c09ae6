/*
 * Builds rows from a label and a control handed in by the caller, each row a widget of its own
 * with a horizontal layout. The form rows share a label column of fixed width and pass their label
 * on to the control as its accessible name. Rows are returned without a parent, and the control
 * becomes a child of the row it is laid out in. `CheckboxFieldRow` alone keeps state: a click is
 * reported to the owner, and the row then draws the value it holds, which changes only through
 * `setFieldEnabled`.
 */
#include "SceneFormRows.h"

#include "kit/Faded.h"
#include "kit/FormLayout.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/NumberStepperField.h"
#include "kit/Theme.h"
#include "model/Texts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ordel::screenshots {

namespace {

// A name the control already has is kept. In that case, and for an empty label, a stepper's own
// label is left alone as well.
void nameContent(QWidget* content, const QString& label) {
    if (label.isEmpty() || !content->accessibleName().isEmpty())
        return;
    content->setAccessibleName(label);
    if (auto* stepper = qobject_cast<NumberStepperField*>(content))
        stepper->setLabel(label);
}

// Each row has its own layout, so only a fixed width makes the controls of stacked rows begin at
// the same place.
constexpr int kLabelColumnWidth = 150;

QLabel* labelColumn(const QString& label) {
    auto* column = styledLabel(label, TextStyle::subheadline, Emphasis::secondary);
    column->setObjectName(QStringLiteral("form.label"));
    column->setFixedWidth(kLabelColumnWidth);
    column->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return column;
}

} // namespace

// Unlike the form rows, this one gives the control no accessible name; `switchRow` hands the label
// to `makeSwitch` for that reason.
QWidget* labeledRow(const QString& label, QWidget* content) {
    auto* row = new QWidget;
    QHBoxLayout* layout = rowLayout(row);
    layout->addWidget(styledLabel(label, TextStyle::subheadline, Emphasis::primary));
    layout->addStretch(1);
    layout->addWidget(content);
    return row;
}

QWidget* switchRow(const QString& label, bool isOn, std::function<void(bool)> onToggle) {
    return labeledRow(label, makeSwitch(label, isOn, std::move(onToggle)));
}

QWidget* formFieldRow(const QString& label, QWidget* content) {
    auto* row = new QWidget;
    QHBoxLayout* layout = rowLayout(row, 12);
    layout->addWidget(labelColumn(label));
    nameContent(content, label);
    layout->addWidget(content, 1);
    return row;
}

QWidget* formFieldRowWithNote(const QString& label, QWidget* content, QWidget* note) {
    auto* row = new QWidget;
    QHBoxLayout* layout = rowLayout(row, 12);
    // The label stays level with the control, not with the note under it.
    QLabel* column = labelColumn(label);
    // Half the difference in height goes above the label: a control 30 high and a label 16 high
    // give 7. A label taller than its control gets 0, not a negative margin.
    column->setContentsMargins(0, std::max(0, (content->sizeHint().height() - column->sizeHint().height()) / 2), 0, 0);
    layout->addWidget(column, 0, Qt::AlignTop);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(Theme::spacing(4));
    nameContent(content, label);
    stack->addWidget(content);
    stack->addWidget(note);
    layout->addLayout(stack, 1);
    return row;
}

QWidget* switchLabelRow(const QString& label, bool isOn, std::function<void(bool)> onToggle) {
    auto* row = new QWidget;
    QHBoxLayout* layout = rowLayout(row, 10);
    // Held at the top, the switch stays beside the first line when the label wraps.
    layout->addWidget(makeSwitch(label, isOn, std::move(onToggle)), 0, Qt::AlignTop);
    auto* text = styledLabel(label, TextStyle::subheadline, Emphasis::secondary);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return row;
}

QLabel* formSectionTitle(const QString& title) {
    auto* label = styledLabel(title, TextStyle::subheadline, QFont::Medium, Emphasis::primary);
    label->setObjectName(QStringLiteral("form.section"));
    return label;
}

CheckboxFieldRow::CheckboxFieldRow(const QString& label, bool isEnabled, const QString& detail,
                                   std::function<void(bool)> onChange, QWidget* content, QWidget* parent)
    : QWidget(parent), isEnabled_(isEnabled), onChange_(std::move(onChange)), checkbox_(new QCheckBox),
      content_(content) {
    QHBoxLayout* layout = rowLayout(this, 8);
    layout->addWidget(labelColumn(label));
    layout->addStretch(1);
    layout->addWidget(styledLabel(detail, TextStyle::subheadline, Emphasis::secondary));
    checkbox_->setObjectName(QStringLiteral("form.checkbox"));
    // The box has no text of its own, so its name joins label and detail, as in "label, detail".
    checkbox_->setAccessibleName(localized("%@, %@", {label, detail}));
    layout->addWidget(checkbox_);
    nameContent(content_, label);
    layout->addWidget(content_);
    // `clicked` comes from the user and not from `setChecked`, so `setFieldEnabled` cannot start
    // this again. The box has already flipped by then: with the control on, a click ticks it and
    // `onChange_` gets false. If the owner does nothing, `isEnabled_` is still true and the tick
    // is removed. The owner must not delete the row inside the callback, as the row is used
    // afterwards.
    connect(checkbox_, &QCheckBox::clicked, this, [this](bool ticked) {
        if (onChange_)
            onChange_(!ticked);
        // The row shows only what its owner decided.
        setFieldEnabled(isEnabled_);
    });
    setFieldEnabled(isEnabled);
}

void CheckboxFieldRow::setFieldEnabled(bool isEnabled) {
    isEnabled_ = isEnabled;
    // Keeps `toggled` from reaching those who listen through `checkbox()` when the state is set by
    // code.
    const QSignalBlocker blocker(checkbox_);
    checkbox_->setChecked(!isEnabled);
    content_->setEnabled(isEnabled);
    setFaded(content_, isEnabled ? 1.0 : 0.4);
}

} // namespace ordel::screenshots

/*
 * Edits a bounded number through a text field and two arrow buttons that share value_. Keystrokes
 * arrive in writeTyped and arrow clicks in stepBy; both end in write, which applies stepperWrite,
 * stores the result and emits valueWritten. showValue carries value_ back to the field after a
 * step, a setValue call or the end of an edit. A separate helper builds the coloured notes that
 * stand under a field.
 */
#include "kit/NumberStepperField.h"

#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/Theme.h"
#include "model/Texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ordel {

std::optional<double> stepperWrite(double value, double lower, double upper) {
    if (!std::isfinite(value))
        return std::nullopt;
    // For example, 2.5 becomes 3 and -2.5 becomes -3.
    double rounded = std::round(value); // halves away from zero
    // The equality matters for negative zero: with a lower bound of 0, -0.3 rounds to -0.0, which
    // compares equal to 0 and is replaced by the bound, so no minus sign reaches the display. The
    // bounds themselves are not rounded, so a fractional bound can be the result.
    if (rounded <= lower)
        rounded = lower;
    if (upper < rounded)
        rounded = upper;
    return rounded;
}

NumberStepperField::NumberStepperField(double value, double lower, double upper, double step, const QString& unit,
                                       int fieldWidth, QWidget* parent)
    : QWidget(parent), value_(value), lower_(lower), upper_(upper), step_(step) {
    auto* row = rowLayout(this, 6);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("stepper.field"));
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setFixedWidth(fieldWidth);
    // textEdited fires for user edits but not for setText, so showValue can refill the field
    // without causing another write.
    connect(field_, &QLineEdit::textEdited, this, &NumberStepperField::writeTyped);
    connect(field_, &QLineEdit::editingFinished, this, &NumberStepperField::showValue);
    row->addWidget(field_);
    unit_ = styledLabel(unit, TextStyle::body, Emphasis::secondary);
    unit_->setObjectName(QStringLiteral("stepper.unit"));
    row->addWidget(unit_);

    auto* stepper = new QVBoxLayout;
    stepper->setSpacing(0);
    up_ = new QToolButton;
    up_->setObjectName(QStringLiteral("stepper.up"));
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton;
    down_->setObjectName(QStringLiteral("stepper.down"));
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {up_, down_}) {
        button->setAutoRaise(true);
        button->setFixedSize(16, 11);
        stepper->addWidget(button);
    }
    // The stepper itself stays within the bounds; the writing rule does the rest.
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(step_); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-step_); });
    row->addLayout(stepper);
    row->addStretch(1);
    showValue();
}

// Neither rounds nor bounds the value, and emits no valueWritten, so a caller can pass its value
// back without a loop.
void NumberStepperField::setValue(double value) {
    value_ = value;
    showValue();
}

// Leaves value_ and the shown text alone; the new bounds take effect at the next write.
void NumberStepperField::setRange(double lower, double upper) {
    lower_ = lower;
    upper_ = upper;
}

void NumberStepperField::setLabel(const QString& label) {
    field_->setAccessibleName(label);
    up_->setAccessibleName(localized("stepper.increase %@", {label}));
    down_->setAccessibleName(localized("stepper.decrease %@", {label}));
}

void NumberStepperField::write(double value) {
    const auto written = stepperWrite(value, lower_, upper_);
    if (!written)
        return;
    value_ = *written;
    emit valueWritten(value_);
}

void NumberStepperField::stepBy(double delta) {
    // With a value of 9, a step of 5 and an upper bound of 10, the sum 14 is written as 10.
    // std::clamp requires lower_ not to exceed upper_.
    write(std::clamp(value_ + delta, lower_, upper_));
    showValue();
}

void NumberStepperField::writeTyped(const QString& text) {
    // The text stays as typed: rewriting it under the caret (a bound, a grouping separator)
    // would fight the user halfway through a number.
    bool ok = false;
    // Unfinished input such as a lone minus sign fails to parse, and value_ keeps its last written
    // number.
    const double typed = QLocale().toDouble(text.trimmed(), &ok);
    if (ok)
        write(typed);
}

void NumberStepperField::showValue() {
    // Zero decimals affect the text alone: a value of 2.6 set by the caller shows as 3 while
    // value_ stays 2.6.
    field_->setText(QLocale().toString(value_, 'f', 0));
}

QLabel* fieldNote(const QString& text, FieldNoteRole role, Qt::Alignment alignment) {
    auto* note = styledLabel(text, TextStyle::caption);
    note->setObjectName(QStringLiteral("field.note"));
    note->setWordWrap(true);
    // Takes the horizontal part of the caller's alignment and replaces any vertical part with
    // centring.
    note->setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    QColor colour;
    switch (role) {
    case FieldNoteRole::info: colour = Theme::foreground(Emphasis::secondary, note->palette()); break;
    case FieldNoteRole::success: colour = Theme::color(SystemColor::green, note->palette()); break;
    case FieldNoteRole::warning: colour = Theme::color(SystemColor::orange, note->palette()); break;
    case FieldNoteRole::error: colour = Theme::color(SystemColor::red, note->palette()); break;
    }
    Theme::setForeground(note, colour);
    return note;
}

} // namespace ordel

#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace ordel {

/// The one writing rule of the stepper field: round half away from zero, then bring into
/// [lower, upper]. Non-finite input writes nothing.
std::optional<double> stepperWrite(double value, double lower, double upper);

/// A whole number within bounds: a narrow field, a unit text and a stepper, all writing through
/// `stepperWrite`. The value shown is the caller's, unchanged, until the next write. Typed text
/// is read in the user's locale at every keystroke, so whatever reads the caller's value (a
/// save, a quit) has what stands in the field; text that is not a finite number writes nothing.
/// The field keeps the text as typed until the edit ends (Return or leaving the field), then
/// shows the value; ending an edit, or leaving a field without one, writes nothing.
class NumberStepperField : public QWidget {
    Q_OBJECT

public:
    NumberStepperField(double value, double lower, double upper, double step, const QString& unit, int fieldWidth,
                       QWidget* parent = nullptr);

    double value() const { return value_; }
    /// The caller's value, shown as it is.
    void setValue(double value);
    void setRange(double lower, double upper);
    /// Names the field and its two buttons after the label of the row that holds them, for
    /// assistive technologies ("Retries", "Increase Retries", "Decrease Retries").
    void setLabel(const QString& label);

    QLineEdit* field() const { return field_; }
    QToolButton* stepUp() const { return up_; }
    QToolButton* stepDown() const { return down_; }

signals:
    /// Every write through the field or the stepper, also when the value stays the same.
    void valueWritten(double value);

private:
    void write(double value);
    void stepBy(double delta);
    void writeTyped(const QString& text);
    void showValue();

    double value_;
    double lower_, upper_, step_;
    QLineEdit* field_;
    QLabel* unit_;
    QToolButton* up_;
    QToolButton* down_;
};

enum class FieldNoteRole { info, success, warning, error };

/// A short note under a field, coloured by its role, wrapping onto as many lines as it needs and
/// aligned as given (leading, centre or trailing).
QLabel* fieldNote(const QString& text, FieldNoteRole role, Qt::Alignment alignment = Qt::AlignLeading);

} // namespace ordel

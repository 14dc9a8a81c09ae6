/*
 * Builds ready-made form rows, each a plain QWidget whose horizontal layout holds a label and a
 * control, with zero margins of its own. The free functions share small helpers for the layout,
 * the label text and the switch; a row owns the widgets put into its layout, since adding them
 * reparents them. Callers learn of changes through callbacks, which may be empty. CheckboxFieldRow
 * alone keeps state: its box is ticked when the field is off, and a click passes through the
 * callback before the row shows its stored state again.
 */
#include "kit/FormRows.h"

#include "kit/NumberStepperField.h"
#include "kit/Theme.h"
#include "model/Texts.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ordel {

namespace {

// Shared by the field rows and CheckboxFieldRow, so that fields in separately built rows start at
// one line. The labels using it don't wrap, so a wider text is cut off.
constexpr int kLabelColumnWidth = 150;

// Installs the layout on `row`, which must not have one yet. A negative `spacing` keeps the
// style's default gap.
QHBoxLayout* rowLayout(QWidget* row, int spacing = -1) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        layout->setSpacing(Theme::spacing(spacing));
    return layout;
}

QLabel* subheadline(const QString& text, Emphasis emphasis) {
    auto* label = new QLabel(text);
    Theme::apply(label, TextStyle::subheadline, emphasis);
    return label;
}

QLabel* labelColumn(const QString& label) {
    auto* column = subheadline(label, Emphasis::secondary);
    column->setObjectName(QStringLiteral("form.label"));
    column->setFixedWidth(kLabelColumnWidth);
    column->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return column;
}

// The initial state is set before the connection, so building the switch never calls `onToggle`.
// Later on `toggled` also reports a `setChecked` from code, not just clicks.
QCheckBox* miniSwitch(const QString& accessibleName, bool isOn, std::function<void(bool)> onToggle) {
    auto* toggle = new QCheckBox;
    toggle->setObjectName(QStringLiteral("form.switch"));
    toggle->setAccessibleName(accessibleName);
    toggle->setChecked(isOn);
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [onToggle = std::move(onToggle)](bool on) {
        if (onToggle)
            onToggle(on);
    });
    return toggle;
}

// An empty label leaves the accessible name the content already has.
void nameContent(QWidget* content, const QString& label) {
    if (label.isEmpty())
        return;
    content->setAccessibleName(label);
    // A stepper is a field and two buttons: each of them is named after the row.
    if (auto* stepper = qobject_cast<NumberStepperField*>(content))
        stepper->setLabel(label);
}

} // namespace

// The stretch takes the spare width, which keeps the content at the far end at its own size.
QWidget* labeledRow(const QString& label, QWidget* content) {
    auto* row = new QWidget;
    auto* layout = rowLayout(row);
    layout->addWidget(subheadline(label, Emphasis::primary));
    layout->addStretch(1);
    layout->addWidget(content);
    return row;
}

QWidget* switchRow(const QString& label, bool isOn, std::function<void(bool)> onToggle) {
    auto* row = new QWidget;
    auto* layout = rowLayout(row);
    layout->addWidget(subheadline(label, Emphasis::primary));
    layout->addStretch(1);
    layout->addWidget(miniSwitch(label, isOn, std::move(onToggle)));
    return row;
}

QWidget* formFieldRow(const QString& label, QWidget* content) {
    auto* row = new QWidget;
    auto* layout = rowLayout(row, 12);
    layout->addWidget(labelColumn(label));
    nameContent(content, label);
    layout->addWidget(content, 1);
    return row;
}

QWidget* formFieldRowWithNote(const QString& label, QWidget* content, QWidget* note) {
    auto* row = new QWidget;
    auto* layout = rowLayout(row, 12);
    // The label stays level with the control, not with the note under it.
    QLabel* column = labelColumn(label);
    // Half the height difference goes above the label: a control 30 high and a label 16 high give
    // (30 - 16) / 2 = 7, so the text's middle lies at 7 + 8 = 15, the control's middle. A label
    // taller than the control gets 0. Both heights are read once, here, before the margin becomes
    // part of the label's own size hint.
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
    auto* layout = rowLayout(row, 10);
    // Top alignment keeps the switch beside the first line when the text wraps.
    layout->addWidget(miniSwitch(label, isOn, std::move(onToggle)), 0, Qt::AlignTop);
    auto* text = subheadline(label, Emphasis::secondary);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return row;
}

QLabel* formSectionTitle(const QString& title) {
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("form.section"));
    label->setFont(Theme::font(TextStyle::subheadline, QFont::Medium));
    return label;
}

// `content` must not be null: it is named, added to the layout and enabled or faded here. The row
// becomes its parent.
CheckboxFieldRow::CheckboxFieldRow(const QString& label, bool isEnabled, const QString& detail,
                                   std::function<void(bool)> onChange, QWidget* content, QWidget* parent)
    : QWidget(parent), isEnabled_(isEnabled), onChange_(std::move(onChange)), checkbox_(new QCheckBox),
      content_(content) {
    auto* layout = rowLayout(this, 8);
    layout->addWidget(labelColumn(label));
    layout->addStretch(1);
    layout->addWidget(subheadline(detail, Emphasis::secondary));
    checkbox_->setObjectName(QStringLiteral("form.checkbox"));
    checkbox_->setAccessibleName(localized(QStringLiteral("%@, %@"), {label, detail}));
    layout->addWidget(checkbox_);
    nameContent(content_, label);
    layout->addWidget(content_);
    // `clicked` fires for the user's clicks and not for `setChecked`, so the refresh below can't
    // call the owner again. Ticking an enabled field asks for `onChange_(false)`. If the owner
    // answers by calling `setFieldEnabled(false)`, the tick stays; if it does nothing,
    // `isEnabled_` is still true and the box is unticked again.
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
    const QSignalBlocker blocker(checkbox_);
    // The box is the inverse of the state: an enabled field shows it unticked.
    checkbox_->setChecked(!isEnabled);
    content_->setEnabled(isEnabled);
    // Faded while off; fully opaque content needs no effect at all.
    if (isEnabled) {
        content_->setGraphicsEffect(nullptr);
    } else {
        // Installing an effect deletes the previous one, so repeated calls don't pile them up.
        auto* fade = new QGraphicsOpacityEffect(content_);
        fade->setOpacity(0.4);
        content_->setGraphicsEffect(fade);
    }
}

} // namespace ordel

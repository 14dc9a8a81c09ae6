#include "kit/FormLayout.h"

#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/NumberStepperField.h"
#include "kit/Theme.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace ordel {

/// A label of a form's label column: its natural height, the column's width.
class ColumnLabel : public QLabel {
public:
    ColumnLabel(const QString& text, FormLabelColumn* column) : QLabel(text), column_(column) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }

    int naturalWidth() const { return QLabel::sizeHint().width(); }
    void setColumn(FormLabelColumn* column) { column_ = column; }

    QSize sizeHint() const override {
        // A text set since the last look changes the column for every label, not only this one.
        const int natural = naturalWidth();
        if (natural != lastNatural_) {
            lastNatural_ = natural;
            if (column_)
                column_->scheduleRefresh();
        }
        // The gap before the field is part of the label, so a label that joins another form's
        // column takes that form's gap too.
        const int width = column_ ? column_->width() + Theme::spacing(column_->gap()) : natural;
        return {width, QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QPointer<FormLabelColumn> column_;
    mutable int lastNatural_ = -1;
};

namespace {

/// The rounded box behind a section's rows: a quiet fill with a faint border.
class SectionBox : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = Theme::spacing(10);
        const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        painter.setPen(QPen(Theme::withOpacity(Theme::separator(palette()), 0.4), 0.5));
        painter.setBrush(Theme::quaternaryFill(palette()));
        painter.drawRoundedRect(bounds, radius, radius);
    }
};

/// The hairline above a row, inset on its leading side.
QWidget* rowSeparator() {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("form.separatorRow"));
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(Theme::spacing(12), 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setObjectName(QStringLiteral("form.separator"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette colours = line->palette();
    colours.setColor(QPalette::WindowText, Theme::separator(colours));
    line->setPalette(colours);
    layout->addWidget(line);
    return holder;
}

/// The field a row's label names: the control, or the first field inside a row of controls.
QWidget* namedField(QWidget* control) {
    if (control->focusPolicy() != Qt::NoFocus)
        return control;
    for (QWidget* child : control->findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus)
            return child;
    return control;
}

/// Names the field of a row after its label, unless it has a name of its own.
void nameContent(QWidget* content, const QString& label) {
    if (label.isEmpty() || !content->accessibleName().isEmpty())
        return;
    // A stepper is a field and two buttons: each of them is named after the row.
    if (auto* stepper = qobject_cast<NumberStepperField*>(content)) {
        stepper->setAccessibleName(label);
        stepper->setLabel(label);
        return;
    }
    QWidget* field = namedField(content);
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(label);
}

/// Room above a label that stands level with the first line of a field beside it.
int firstLineOffset(const QLabel* label) {
    QLineEdit field;
    field.setFont(label->font());
    return std::max(0, (field.sizeHint().height() - label->sizeHint().height()) / 2);
}

} // namespace

FormLabelColumn::FormLabelColumn(int gap, QObject* parent) : QObject(parent), gap_(gap) {}

QLabel* FormLabelColumn::makeLabel(const QString& text) {
    auto* label = new ColumnLabel(text, this);
    label->setObjectName(QStringLiteral("form.fieldLabel"));
    add(label);
    return label;
}

void FormLabelColumn::add(ColumnLabel* label) {
    labels_.emplace_back(label);
    connect(label, &QObject::destroyed, this, &FormLabelColumn::scheduleRefresh);
    refresh();
}

void FormLabelColumn::takeLabelsOf(FormLabelColumn& other) {
    if (&other == this)
        return;
    for (const QPointer<ColumnLabel>& label : other.labels_) {
        if (!label)
            continue;
        label->setColumn(this);
        disconnect(label, nullptr, &other, nullptr);
        add(label);
        label->updateGeometry();
    }
    other.labels_.clear();
}

int FormLabelColumn::width() const {
    int widest = 0;
    for (const QPointer<ColumnLabel>& label : labels_)
        if (label)
            widest = std::max(widest, label->naturalWidth());
    return widest;
}

void FormLabelColumn::scheduleRefresh() {
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, [this] {
        refreshPending_ = false;
        refresh();
    }, Qt::QueuedConnection);
}

void FormLabelColumn::refresh() {
    std::erase_if(labels_, [](const QPointer<ColumnLabel>& label) { return label.isNull(); });
    const int now = width();
    if (now == shownWidth_)
        return;
    shownWidth_ = now;
    for (const QPointer<ColumnLabel>& label : labels_)
        label->updateGeometry();
}

FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent), column_(new FormLabelColumn(12, this)) {
    QLabel* title = nullptr;
    if (!header.isEmpty()) {
        title = styledLabel(header, TextStyle::headline);
    }
    build(title);
    setFooter(footer);
}

FormSection::FormSection(QWidget* header, QWidget* parent)
    : QWidget(parent), column_(new FormLabelColumn(12, this)) {
    build(header);
}

void FormSection::build(QWidget* header) {
    QVBoxLayout* column = columnLayout(this, 6);
    if (header) {
        header->setParent(this);
        header->setContentsMargins(Theme::spacing(4), 0, Theme::spacing(4), 0);
        column->addWidget(header);
    }
    box_ = new SectionBox(this);
    rows_ = columnLayout(box_, 0);
    column->addWidget(box_);
    footer_ = styledLabel({}, TextStyle::callout, Emphasis::secondary, this);
    footer_->setObjectName(QStringLiteral("form.footer"));
    footer_->setWordWrap(true);
    footer_->setContentsMargins(Theme::spacing(4), 0, Theme::spacing(4), 0);
    footer_->hide();
    column->addWidget(footer_);
}

void FormSection::addRow(QWidget* row) {
    auto* holder = new QWidget(box_);
    holder->setObjectName(QStringLiteral("form.row"));
    QVBoxLayout* stack = columnLayout(holder, 0);
    stack->addWidget(rowSeparator());
    auto* padded = new QWidget(holder);
    auto* layout = new QHBoxLayout(padded);
    layout->setContentsMargins(Theme::spacing(12), Theme::spacing(8), Theme::spacing(12), Theme::spacing(8));
    layout->addWidget(row);
    padded->setMinimumHeight(Theme::spacing(36));
    stack->addWidget(padded);
    rows_->addWidget(holder);
    holders_.push_back(holder);
    // A row the caller hides takes its holder, separator and padding with it.
    holder->setVisible(!row->isHidden());
    row->installEventFilter(this);
    refreshSeparators();
}

FormField FormSection::addField(const QString& label, QWidget* control, FieldOptions options) {
    auto* row = new QWidget;
    QHBoxLayout* layout = rowLayout(row, 0);
    // A control at the far end lines up with nothing: its label is as wide as its text and
    // leaves the column alone, so a long one does not push every field of the form aside.
    QLabel* title = options.placement == FieldPlacement::farEnd ? styledLabel(label, TextStyle::body, Emphasis::primary, row)
                                                                : column_->makeLabel(label);
    if (options.labelAtTop) {
        title->setContentsMargins(0, firstLineOffset(title), 0, 0);
        layout->addWidget(title, 0, Qt::AlignTop);
    } else {
        layout->addWidget(title);
    }
    nameContent(control, label);
    switch (options.placement) {
    case FieldPlacement::fills:
        // A control with a maximum width keeps to the leading edge.
        layout->addWidget(control, 1);
        layout->addStretch(0);
        break;
    case FieldPlacement::afterLabel:
        layout->addWidget(control);
        layout->addStretch(1);
        break;
    case FieldPlacement::farEnd:
        // At least a small gap from a label that takes the row.
        layout->addSpacing(Theme::spacing(8));
        layout->addStretch(1);
        layout->addWidget(control);
        break;
    }
    addRow(row);
    return {row, title};
}

void FormSection::removeRows(int index) {
    while (int(holders_.size()) > std::max(0, index)) {
        QWidget* holder = holders_.back();
        holders_.pop_back();
        // Out of the form at once; deleted once the event loop runs, as the control of a removed
        // row may still be sending the signal that asked for the removal.
        holder->hide();
        holder->setParent(nullptr);
        holder->deleteLater();
    }
    refreshSeparators();
}

void FormSection::setLabelColumn(FormLabelColumn* column) {
    if (!column || column == column_)
        return;
    column->takeLabelsOf(*column_);
    column_ = column;
}

bool FormSection::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        auto* row = static_cast<QWidget*>(watched);
        for (QWidget* holder : holders_)
            if (holder->isAncestorOf(row))
                holder->setVisible(!row->isHidden());
        refreshSeparators();
    }
    return QWidget::eventFilter(watched, event);
}

void FormSection::refreshSeparators() {
    // A separator stands between two rows shown: none above the first one shown.
    bool first = true;
    for (QWidget* holder : holders_) {
        if (holder->isHidden())
            continue;
        holder->findChild<QWidget*>(QStringLiteral("form.separatorRow"))->setVisible(!first);
        first = false;
    }
}

void FormSection::setFooter(const QString& footer) {
    footer_->setText(footer);
    footer_->setVisible(!footer.isEmpty());
}

Form::Form(int spacing, int gap, QWidget* parent)
    : QWidget(parent), items_(columnLayout(this, spacing)), column_(new FormLabelColumn(gap, this)) {}

FormSection* Form::addSection(const QString& header, const QString& footer) {
    return addSection(new FormSection(header, footer));
}

FormSection* Form::addSection(FormSection* section) {
    section->setLabelColumn(column_);
    addWidget(section);
    return section;
}

void Form::addWidget(QWidget* item) {
    // Items stack at the top; a page's trailing stretch stays last.
    int at = items_->count();
    if (at > 0 && items_->itemAt(at - 1)->spacerItem())
        --at;
    items_->insertWidget(at, item);
}

void Form::clear() {
    for (int i = items_->count() - 1; i >= 0; --i) {
        if (items_->itemAt(i)->spacerItem())
            continue;
        QLayoutItem* item = items_->takeAt(i);
        // As with removed rows: a control of the form may still be sending the signal that
        // asked for the clearing.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

FormPage::FormPage(QWidget* parent) : QScrollArea(parent), form_(new Form(22, 16)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No Tab stop of its own, which nothing would show: Tab goes from the tab bar to the first
    // field, and the page scrolls to the control that takes the focus.
    setFocusPolicy(Qt::NoFocus);
    const int margin = Theme::spacing(20);
    form_->items()->setContentsMargins(margin, margin, margin, margin);
    form_->items()->addStretch(1);
    // A page shorter than its form scrolls: the form is never squeezed below its natural height,
    // which would take the padding of its rows first.
    form_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setWidget(form_);
}

QCheckBox* makeSwitch(const QString& accessibleName, bool isOn, std::function<void(bool)> onToggle) {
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

} // namespace ordel

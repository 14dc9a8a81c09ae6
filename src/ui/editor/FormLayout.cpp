/*
 * Builds the boxed, scrolling form look out of plain Qt widgets and layouts. A page keeps its
 * sections in a column that ends in a stretch, and both adding and clearing count on that stretch
 * being the last item. A section stacks an optional header, a painted box and a footer label; rows
 * go into the box with hairlines between them. Widgets passed in without a parent are taken over
 * by the layout they are added to, so Qt's parent chain frees them. The free functions compose a
 * label with its control and line up label widths across sections.
 */
#include "ui/editor/FormLayout.h"

#include "kit/NumberStepperField.h"
#include "kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ordel {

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
        // Inset by 0.25, half the 0.5 pen, so the stroke's outer edge falls on the widget's edge
        // and is not clipped.
        const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        painter.setPen(QPen(Theme::withOpacity(Theme::separator(palette()), 0.4), 0.5));
        painter.setBrush(Theme::quaternaryFill(palette()));
        painter.drawRoundedRect(bounds, radius, radius);
    }
};

} // namespace

QWidget* rowSeparator(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    // The same left margin as the rows in addRow(), so the line starts under their content.
    layout->setContentsMargins(Theme::spacing(12), 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setObjectName(QStringLiteral("form.separator"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain line frame is drawn in the WindowText colour, so that role carries the separator
    // colour.
    QPalette colours = line->palette();
    colours.setColor(QPalette::WindowText, Theme::separator(colours));
    line->setPalette(colours);
    layout->addWidget(line);
    return holder;
}

FormPage::FormPage(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(this);
    sections_ = new QVBoxLayout(content);
    const int margin = Theme::spacing(20);
    sections_->setContentsMargins(margin, margin, margin, margin);
    sections_->setSpacing(Theme::spacing(22));
    sections_->addStretch(1);
    setWidget(content);
}

// Inserts before the closing stretch: with two sections count() is 3, and the new one goes to
// index 2.
void FormPage::addSection(QWidget* section) { sections_->insertWidget(sections_->count() - 1, section); }

// Stops at one item, the stretch. Taking an item out of the layout leaves its widget alive, so
// both are deleted, and at once: do not call this from a signal of a widget inside a section.
void FormPage::clear() {
    while (sections_->count() > 1) {
        QLayoutItem* item = sections_->takeAt(0);
        delete item->widget();
        delete item;
    }
}

FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent) : QWidget(parent) {
    QLabel* title = nullptr;
    if (!header.isEmpty()) {
        title = new QLabel(header);
        Theme::apply(title, TextStyle::headline);
    }
    // build() creates footer_, so it has to run before setFooter().
    build(title);
    setFooter(footer);
}

FormSection::FormSection(QWidget* header, QWidget* parent) : QWidget(parent) { build(header); }

void FormSection::build(QWidget* header) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::spacing(6));
    if (header) {
        header->setParent(this);
        header->setContentsMargins(Theme::spacing(4), 0, Theme::spacing(4), 0);
        column->addWidget(header);
    }
    box_ = new SectionBox(this);
    rows_ = new QVBoxLayout(box_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addWidget(box_);
    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("form.footer"));
    footer_->setWordWrap(true);
    footer_->setContentsMargins(Theme::spacing(4), 0, Theme::spacing(4), 0);
    Theme::apply(footer_, TextStyle::callout, Emphasis::secondary);
    // A hidden widget gets neither height nor spacing in the column.
    footer_->hide();
    column->addWidget(footer_);
}

void FormSection::addRow(QWidget* row) {
    // Counts rows rather than layout items, since separators are items too: three rows make five
    // items.
    if (rowCount_ > 0)
        rows_->addWidget(rowSeparator(box_));
    auto* holder = new QWidget(box_);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(Theme::spacing(12), Theme::spacing(8), Theme::spacing(12), Theme::spacing(8));
    layout->addWidget(row);
    holder->setMinimumHeight(Theme::spacing(36));
    rows_->addWidget(holder);
    ++rowCount_;
}

void FormSection::setFooter(const QString& footer) {
    footer_->setText(footer);
    footer_->setVisible(!footer.isEmpty());
}

QWidget* formRow(const QString& label, QWidget* control, bool fills) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Theme::spacing(16));
    auto* title = new QLabel(label, row);
    title->setObjectName(QStringLiteral("form.rowLabel"));
    // The label keeps its width; the control gives way first.
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(title);
    if (fills) {
        layout->addWidget(control, 1);
    } else {
        layout->addSpacing(Theme::spacing(8));
        layout->addStretch(1);
        layout->addWidget(control);
    }
    // A name the control already has wins, and then a stepper's label is left alone as well.
    if (!control->accessibleName().isEmpty() || label.isEmpty())
        return row;
    control->setAccessibleName(label);
    if (auto* stepper = qobject_cast<NumberStepperField*>(control))
        stepper->setLabel(label);
    return row;
}

// Measures first, then widens: hints of 40 and 65 with atLeast 50 give both labels 65, with
// atLeast 70 they give 70.
void alignFieldLabels(const QList<QLabel*>& labels, int atLeast) {
    int width = atLeast;
    for (const QLabel* label : labels)
        width = std::max(width, label->sizeHint().width());
    for (QLabel* label : labels)
        label->setMinimumWidth(width);
}

} // namespace ordel

/*
 * Builds a row of checkable buttons whose exclusive QButtonGroup holds the selection. Both
 * addSegment forms prepare a button and hand it to add, which uses its position as the group id.
 * That id serves as the index everywhere else, so segments are numbered from 0 in the order they
 * are added.
 */
#include "kit/SegmentedControl.h"

#include "kit/Layouts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace ordel {

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent), layout_(rowLayout(this, 0)), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    // The chosen segment in the accent colour, so it stands out in light and dark schemes alike.
    const QPalette colours = palette();
    setStyleSheet(QStringLiteral("QToolButton:checked { background-color: %1; color: %2; border: 1px solid %1;"
                                 " border-radius: 4px; }")
                      .arg(colours.color(QPalette::Highlight).name(), colours.color(QPalette::HighlightedText).name()));
    // A switch toggles two buttons, the old one off and the new one on; passing on the checked one
    // gives a single signal per change.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit currentIndexChanged(id);
    });
}

int SegmentedControl::add(QAbstractButton* button) {
    // Read before the button joins the group, so the first segment gets 0.
    const int index = count();

    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setObjectName(QStringLiteral("segment.%1").arg(index));
    group_->addButton(button, index);
    layout_->addWidget(button);
    // The button is already in the group, so this also emits currentIndexChanged(0).
    if (index == 0)
        button->setChecked(true);
    return index;
}

int SegmentedControl::addSegment(const QString& text) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return add(button);
}

int SegmentedControl::addSegment(const QIcon& icon, const QString& toolTip) {
    auto* button = new QToolButton;
    button->setIcon(icon);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return add(button);
}

int SegmentedControl::count() const { return int(group_->buttons().size()); }

// Gives -1 while there are no segments.
int SegmentedControl::currentIndex() const { return group_->checkedId(); }

// An unknown index is ignored. A real change emits currentIndexChanged just as a click does.
void SegmentedControl::setCurrentIndex(int index) {
    if (QAbstractButton* button = group_->button(index))
        button->setChecked(true);
}

QAbstractButton* SegmentedControl::segment(int index) const { return group_->button(index); }

} // namespace ordel

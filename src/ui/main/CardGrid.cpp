#include "ui/main/CardGrid.h"

#include "kit/Theme.h"
#include "ui/main/JobCard.h"

namespace ordel {

namespace {

int minimumColumn() { return Theme::spacing(280); }
int maximumColumn() { return Theme::spacing(420); }
int gap() { return Theme::spacing(16); }
int cardHeight() { return Theme::spacing(190); }

} // namespace

CardGrid::CardGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.grid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CardGrid::setCards(const QList<JobCard*>& cards) {
    cards_ = cards;
    for (JobCard* card : cards_) {
        card->setParent(this);
        card->show();
    }
    placeCards();
    updateGeometry();
}

int CardGrid::columnCount(int width) {
    return qMax(1, (width + gap()) / (minimumColumn() + gap()));
}

int CardGrid::heightForWidth(int width) const {
    if (cards_.isEmpty())
        return 0;
    const int rows = int((cards_.size() + columnCount(width) - 1) / columnCount(width));
    return rows * cardHeight() + (rows - 1) * gap();
}

QSize CardGrid::sizeHint() const {
    const int width = minimumColumn() * 2 + gap();
    return {width, heightForWidth(width)};
}

QSize CardGrid::minimumSizeHint() const { return {minimumColumn(), 0}; }

void CardGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCards();
}

void CardGrid::placeCards() {
    const int columns = columnCount();
    const int columnWidth = qMin(maximumColumn(), (width() - gap() * (columns - 1)) / columns);
    for (int i = 0; i < cards_.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        cards_[i]->setGeometry(column * (columnWidth + gap()), row * (cardHeight() + gap()), columnWidth, cardHeight());
    }
}

} // namespace ordel

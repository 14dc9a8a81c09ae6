/*
 * Arranges job cards in a grid and creates each one late. setJobs fills cards_ with nulls, one
 * slot per entry of jobIds_, and the two lists share their index from then on. Painting collects
 * the exposed area, and a zero timer then asks the card source for the cards whose places meet it.
 * placeOf is the one source of geometry, for new cards and for moving existing ones on resize.
 */
#include "ui/main/CardGrid.h"

#include "kit/Theme.h"
#include "ui/main/JobCard.h"

#include <QPaintEvent>
#include <QTimer>

namespace ordel {

namespace {

int minimumColumn() { return Theme::spacing(280); }
int maximumColumn() { return Theme::spacing(420); }
int gap() { return Theme::spacing(16); }
int cardHeight() { return Theme::spacing(190); }

} // namespace

CardGrid::CardGrid(CardSource source, QWidget* parent) : QWidget(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("dashboard.grid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Existing cards are neither hidden nor deleted here, so a grid that has some must go through
// releaseCards first.
void CardGrid::setJobs(const QList<QUuid>& jobIds) {
    jobIds_ = jobIds;
    cards_ = QList<JobCard*>(jobIds_.size(), nullptr);
    updateGeometry();
    update();
}

QList<JobCard*> CardGrid::cards() const {
    QList<JobCard*> made;
    for (JobCard* card : cards_) {
        if (card)
            made << card;
    }
    return made;
}

// Reparenting to the keeper lets the cards outlive this grid. Slots become null, so a later paint
// would request those cards again.
void CardGrid::releaseCards(QHash<QUuid, JobCard*>& pool, QWidget* keeper) {
    for (JobCard*& card : cards_) {
        if (!card)
            continue;
        card->hide();
        card->setParent(keeper);
        pool.insert(card->jobId(), card);
        card = nullptr;
    }
}

int CardGrid::columnCount(int width) {
    // Adding one gap evens out the count, as n columns have n - 1 gaps. With unscaled spacing, 576
    // gives 592 / 296 = 2 columns and 575 gives 1; qMax keeps narrow widths at one.
    return qMax(1, (width + gap()) / (minimumColumn() + gap()));
}

int CardGrid::heightForWidth(int width) const {
    if (jobIds_.isEmpty())
        return 0;
    // Rounds up: 5 jobs in 2 columns give (5 + 1) / 2 = 3 rows.
    const int rows = int((jobIds_.size() + columnCount(width) - 1) / columnCount(width));
    return rows * cardHeight() + (rows - 1) * gap();
}

QSize CardGrid::sizeHint() const {
    const int width = minimumColumn() * 2 + gap();
    return {width, heightForWidth(width)};
}

QSize CardGrid::minimumSizeHint() const { return {minimumColumn(), 0}; }

QRect CardGrid::placeOf(int index) const {
    const int columns = columnCount();
    const int columnWidth = qMin(maximumColumn(), (width() - gap() * (columns - 1)) / columns);
    return {(index % columns) * (columnWidth + gap()), (index / columns) * (cardHeight() + gap()), columnWidth, cardHeight()};
}

void CardGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCards();
}

void CardGrid::placeCards() {
    for (int i = 0; i < cards_.size(); ++i) {
        if (cards_[i])
            cards_[i]->setGeometry(placeOf(i));
    }
}

void CardGrid::paintEvent(QPaintEvent* event) {
    // What is painted is what is in view: the cards there are made from the event loop.
    pendingArea_ |= event->rect();
    if (makingScheduled_)
        return;
    makingScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so a paint caused by the new cards can schedule another round.
        makingScheduled_ = false;
        makeCardsIn(std::exchange(pendingArea_, QRect()));
    });
}

void CardGrid::makeCardsIn(const QRect& area) {
    for (int i = 0; i < jobIds_.size(); ++i) {
        const QRect place = placeOf(i);
        if (cards_[i] || !place.intersects(area))
            continue;
        JobCard* card = source_(jobIds_[i]);
        card->setParent(this);
        card->setGeometry(place);
        card->show();
        cards_[i] = card;
    }
}

} // namespace ordel

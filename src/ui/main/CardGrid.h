#pragma once

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>

namespace ordel {

class JobCard;

/// Job cards in as many columns as the width allows: each column at least 280 and at most 420
/// points wide, 16 points apart, rows 16 points apart, aligned to the leading edge.
/// A card is made only once its place comes into view, so a long job list opens quickly.
class CardGrid : public QWidget {
    Q_OBJECT
public:
    /// Gives the card of a job: one kept from before, or a new one.
    using CardSource = std::function<JobCard*(const QUuid& jobId)>;

    CardGrid(CardSource source, QWidget* parent = nullptr);

    /// Shows the cards of these jobs in this order.
    void setJobs(const QList<QUuid>& jobIds);
    /// The cards made so far, in job order.
    QList<JobCard*> cards() const;
    /// Hands the cards made so far to `pool`, parented to `keeper` and hidden.
    void releaseCards(QHash<QUuid, JobCard*>& pool, QWidget* keeper);

    /// The number of columns that fit in `width`.
    static int columnCount(int width);
    int columnCount() const { return columnCount(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect placeOf(int index) const;
    void placeCards();
    /// Makes the cards whose places meet `area`.
    void makeCardsIn(const QRect& area);

    CardSource source_;
    QList<QUuid> jobIds_;
    QList<JobCard*> cards_; // null where the card is not made yet
    bool makingScheduled_ = false;
    QRect pendingArea_;
};

} // namespace ordel

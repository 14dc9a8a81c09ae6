#pragma once

#include <QList>
#include <QWidget>

namespace ordel {

class JobCard;

/// Job cards in as many columns as the width allows: each column at least 280 and at most 420
/// points wide, 16 points apart, rows 16 points apart, aligned to the leading edge.
class CardGrid : public QWidget {
    Q_OBJECT
public:
    explicit CardGrid(QWidget* parent = nullptr);

    /// Shows these cards in this order; the grid becomes their parent.
    void setCards(const QList<JobCard*>& cards);
    const QList<JobCard*>& cards() const { return cards_; }

    /// The number of columns that fit in `width`.
    static int columnCount(int width);
    int columnCount() const { return columnCount(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCards();

    QList<JobCard*> cards_;
};

} // namespace ordel

#pragma once

#include <QStyledItemDelegate>

namespace ordel {

class CompareTableView;

/// Paints the rows of the compare table. Pair headers and directory rows are drawn across the
/// whole width from every cell, each cell clipped to itself, so a partial repaint stays whole.
class CompareRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CompareRowDelegate(CompareTableView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintPairHeader(QPainter* painter, const QRect& row, const QModelIndex& index, const QPalette& palette) const;
    void paintDirectory(QPainter* painter, const QRect& row, const QModelIndex& index, const QPalette& palette) const;
    void paintFileCell(QPainter* painter, const QRect& cell, const QModelIndex& index, const QPalette& palette) const;

    CompareTableView* view_;
};

} // namespace ordel

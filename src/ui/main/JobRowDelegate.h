#pragma once

#include <QStyledItemDelegate>

namespace ordel {

/// Draws the rows of the job list: job rows with their mode symbol, name, last run and a busy
/// spinner or error mark; the Dashboard entry with its symbol; section headers in bold.
class JobRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /// Advances the spinners of busy rows by one step.
    void advanceSpinner() { phase_ = (phase_ + 1) % 12; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    void paintJob(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    int phase_ = 0;
};

} // namespace ordel

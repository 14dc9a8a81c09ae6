/*
 * Shows a fixed list of errors through a small model and a delegate that draws each row itself.
 * The errors are moved into the model at construction and do not change afterwards, so no change
 * signals are needed. The delegate takes path and message from the model by role, and its row
 * height also determines how tall the list asks to be.
 */
#include "ui/run/SyncErrorList.h"

#include "kit/SymbolIcons.h"
#include "kit/Theme.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QStyledItemDelegate>

namespace ordel {

namespace {

// Caps the height that sizeHint asks for, not the number of errors in the model.
constexpr int kMostRowsShown = 14;

class ErrorModel : public QAbstractListModel {
public:
    explicit ErrorModel(std::vector<SyncError> errors, QObject* parent)
        : QAbstractListModel(parent), errors_(std::move(errors)) {}

    // A flat list has no children, so a valid parent must report 0 rows.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(errors_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(errors_.size()))
            return {};
        const SyncError& error = errors_[size_t(index.row())];
        if (role == Qt::DisplayRole)
            return error.path;
        // The delegate draws the message from UserRole and may cut it short; the tooltip gives the
        // same text in full.
        if (role == Qt::ToolTipRole || role == Qt::UserRole)
            return error.message;
        return {};
    }

private:
    std::vector<SyncError> errors_;
};

class ErrorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QFont pathFont() { return Theme::monospaceFont(Theme::font(TextStyle::caption).pointSizeF()); }
    static QFont messageFont() { return Theme::font(TextStyle::caption); }
    // Both the delegate's and the list's size hints use this height, and setUniformItemSizes
    // depends on it being equal for every row. Of the 8 units of spacing, paint leaves 2 free
    // above and 2 below.
    static int rowHeight() {
        return QFontMetrics(pathFont()).height() + QFontMetrics(messageFont()).height() + Theme::spacing(8);
    }

    // The width is left at 0 because paint fits its text to the rectangle the view provides.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, rowHeight()}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const QRect area = option.rect.adjusted(0, Theme::spacing(2), 0, -Theme::spacing(2));
        const int mark = QFontMetrics(messageFont()).height();
        const QIcon icon = symbolIcon(QStringLiteral("xmark.circle.fill"), Theme::color(SystemColor::red, option.palette));
        icon.paint(painter, QRect(area.left(), area.top(), mark, mark));
        const int textLeft = area.left() + mark + Theme::spacing(6);
        QString path = index.data(Qt::DisplayRole).toString();
        const QString message = index.data(Qt::UserRole).toString();
        int top = area.top();
        // An error without a path puts its message on the first line instead of leaving a gap
        // above it.
        if (!path.isEmpty()) {
            painter->setFont(pathFont());
            painter->setPen(option.palette.color(QPalette::Text));
            const QFontMetrics metrics(pathFont());
            // Elided in the middle, which keeps both the start of the path and the file name
            // readable.
            painter->drawText(QRect(textLeft, top, area.right() - textLeft, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(path, Qt::ElideMiddle, area.right() - textLeft));
            top += metrics.height();
        }
        painter->setFont(messageFont());
        painter->setPen(Theme::foreground(Emphasis::secondary, option.palette));
        const QFontMetrics metrics(messageFont());
        painter->drawText(QRect(textLeft, top, area.right() - textLeft, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(message, Qt::ElideRight, area.right() - textLeft));
        painter->restore();
    }
};

} // namespace

SyncErrorList::SyncErrorList(std::vector<SyncError> errors, QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("report.errorList"));
    setModel(new ErrorModel(std::move(errors), this));
    // A view does not take ownership of its delegate, so the parent given here is what deletes it.
    setItemDelegate(new ErrorDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    // The fixed vertical policy makes a layout use exactly the height from sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SyncErrorList::sizeHint() const {
    // Three errors ask for 3 rows and 500 errors for 14, with the rest reached by scrolling.
    const int rows = std::min(model()->rowCount(), kMostRowsShown);
    return {QListView::sizeHint().width(), rows * ErrorDelegate::rowHeight() + 2 * frameWidth()};
}

} // namespace ordel

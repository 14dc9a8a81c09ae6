#pragma once

#include <QStyledItemDelegate>

namespace ordel {

/// Draws rows whose text is two locations on one line ("Pictures → nas:/backup") as
/// `ElidedLabel::setFullText(first, joiner, second)` shows them: a row that gives its two sides
/// under `sidesRole` (a QStringList of two) has each side cut in the middle to its share of the
/// room, so the joiner and the ends of both stay in sight. Other rows are drawn as usual.
class JoinedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    JoinedTextDelegate(int sidesRole, QString joiner, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int sidesRole_;
    QString joiner_;
};

} // namespace ordel

#include "kit/ElidedLabel.h"

#include <QEvent>
#include <QFontMetricsF>

#include <cmath>

namespace ordel {

ElidedLabel::ElidedLabel(QWidget* parent) : ElidedLabel(QString(), parent) {}

ElidedLabel::ElidedLabel(const QString& fullText, QWidget* parent) : QLabel(parent) {
    // A file name such as "<b>notes</b>" is shown as typed, never as markup.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(fullText);
}

void ElidedLabel::setFullText(const QString& text) {
    fullText_ = text;
    setToolTip(text);
    elide();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    // The whole advance rounded up: a width rounded down would cut the text at its own size.
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(fullText_)));
    const QMargins margins = contentsMargins();
    return {textWidth + margins.left() + margins.right() + 2 * margin(), minimumSizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {0, fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
        updateGeometry();
    }
}

void ElidedLabel::elide() {
    const int room = contentsRect().width() - 2 * margin();
    setText(fontMetrics().elidedText(fullText_, Qt::ElideMiddle, std::max(0, room)));
}

SideWidths shareRoom(int firstNatural, int secondNatural, int room) {
    const int first = std::max(0, firstNatural), second = std::max(0, secondNatural);
    room = std::max(0, room);
    if (first + second <= room)
        return {first, second};
    const int half = room / 2;
    if (first <= half)
        return {first, room - first};
    if (second <= room - half)
        return {room - second, second};
    return {half, room - half};
}

} // namespace ordel

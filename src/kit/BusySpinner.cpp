#include "ui/main/BusySpinner.h"

#include "kit/Theme.h"

#include <QPainter>

namespace ordel {

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 12;
        update();
    });
}

QSize BusySpinner::sizeHint() const {
    const int side = Theme::spacing(14);
    return {side, side};
}

void BusySpinner::paintArc(QPainter& painter, const QRectF& rect, int phase, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, qMax(1.5, rect.width() / 8));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal inset = pen.widthF();
    painter.drawArc(rect.adjusted(inset, inset, -inset, -inset), -phase * 30 * 16, 270 * 16);
    painter.restore();
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintArc(painter, rect(), phase_, Theme::foreground(Emphasis::secondary, palette()));
}

void BusySpinner::showEvent(QShowEvent*) { timer_.start(); }
void BusySpinner::hideEvent(QHideEvent*) { timer_.stop(); }

} // namespace ordel

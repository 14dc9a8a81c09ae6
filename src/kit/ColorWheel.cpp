/*
 * Paints the hue and saturation disc with its marker and turns presses and drags on it into
 * colours. Painting and picking share one geometry: the largest centred square, whose side is
 * twice the radius. Picking only emits the new hue and saturation and leaves the stored colour
 * alone, so the marker moves once the owner hands the values back through setColor, which emits
 * nothing itself.
 */
#include "kit/ColorWheel.h"

#include "kit/HexColor.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

namespace ordel {

ColorWheel::ColorWheel(QWidget* parent) : QWidget(parent) { setCursor(Qt::CrossCursor); }

void ColorWheel::setColor(double hue, double saturation, double brightness) {
    hue_ = hue;
    saturation_ = saturation;
    brightness_ = brightness;
    update();
}

double ColorWheel::radius() const { return std::min(width(), height()) / 2.0; }

// Coordinates in the centred square the disc is drawn in.
QPointF ColorWheel::inSquare(QPointF position) const {
    // In a widget of 200 by 100 the side is 100 and the square starts at (50, 0), so the position
    // (100, 50) becomes (50, 50), the centre.
    const double side = 2 * radius();
    return position - QPointF((width() - side) / 2, (height() - side) / 2);
}

void ColorWheel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = radius();
    painter.translate((width() - 2 * r) / 2, (height() - 2 * r) / 2);
    const QPointF centre(r, r);
    const QRectF disc(0, 0, 2 * r, 2 * r);

    // Qt's conical gradient runs counter-clockwise from 3 o'clock; started at 12 o'clock with
    // the hues in reverse it runs clockwise, as the wheel reads.
    QConicalGradient hues(centre, 90);
    // Step 3 puts hue 0.25 at 0.75 of the counter-clockwise turn, which is 3 o'clock. Step 12 uses
    // hue 0 again, so the two ends meet in one colour.
    for (int step = 0; step <= 12; ++step)
        hues.setColorAt(1.0 - step / 12.0, colorFromHsb({step / 12.0 == 1.0 ? 0.0 : step / 12.0, 1, brightness_}));
    painter.setPen(Qt::NoPen);
    painter.setBrush(hues);
    painter.drawEllipse(disc);
    QRadialGradient whiteCentre(centre, r);
    whiteCentre.setColorAt(0, Qt::white);
    whiteCentre.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(whiteCentre);
    painter.drawEllipse(disc);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, float(1 - brightness_)));
    painter.drawEllipse(disc);

    const QPointF marker = wheelMarker(hue_, saturation_, r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 77), 2));
    // A dark ring one pixel lower goes under the white one, so the marker stays visible near the
    // white centre.
    painter.drawEllipse(marker + QPointF(0, 1), 7, 7);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(marker, 7, 7);
}

void ColorWheel::pick(QPointF position) {
    if (const auto point = wheelPoint(inSquare(position), radius()))
        emit picked(point->first, point->second);
}

void ColorWheel::mousePressEvent(QMouseEvent* event) {
    const QPointF point = inSquare(event->position());
    const double r = radius();
    // Only the disc answers; the square's corners do not.
    if (event->button() != Qt::LeftButton || std::hypot(point.x() - r, point.y() - r) > r)
        return QWidget::mousePressEvent(event);
    // Set only by a press inside the disc, so a drag begun in a corner picks nothing.
    dragging_ = true;
    pick(event->position());
}

void ColorWheel::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        pick(event->position());
}

void ColorWheel::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace ordel

#pragma once

#include <QWidget>

namespace ordel {

/// A hue and saturation disc at a given brightness: hue clockwise from 12 o'clock, saturation
/// from the centre to the rim. A press inside the disc, and the drag that follows it, report
/// the point under the pointer.
class ColorWheel : public QWidget {
    Q_OBJECT

public:
    explicit ColorWheel(QWidget* parent = nullptr);

    void setColor(double hue, double saturation, double brightness);
    double radius() const;

signals:
    void picked(double hue, double saturation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF inSquare(QPointF position) const;
    void pick(QPointF position);

    double hue_ = 0, saturation_ = 0, brightness_ = 1;
    bool dragging_ = false;
};

} // namespace ordel

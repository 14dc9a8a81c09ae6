#pragma once

#include <QTimer>
#include <QWidget>

class QPainter;

namespace ordel {

/// A small indeterminate spinner: an arc turning while the widget is visible.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    /// Draws the arc at `phase` (0..11) into `rect`; shared with list rows that draw their own.
    static void paintArc(QPainter& painter, const QRectF& rect, int phase, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int phase_ = 0;
};

} // namespace ordel

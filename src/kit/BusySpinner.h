#pragma once

#include <QTimer>
#include <QWidget>

class QAbstractButton;
class QLabel;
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

/// The spinner before a text in the secondary colour: what a view shows while its work runs.
class BusyLabel : public QWidget {
    Q_OBJECT
public:
    explicit BusyLabel(const QString& text, QWidget* parent = nullptr);
    QLabel* label() const { return label_; }
    BusySpinner* spinner() const { return spinner_; }

private:
    BusySpinner* spinner_;
    QLabel* label_;
};

/// While `busy`, the button's icon is the turning arc; its text stays the button's own.
void showBusy(QAbstractButton* button, bool busy);

} // namespace ordel

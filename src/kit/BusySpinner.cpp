/*
 * Draws a turning three-quarter arc in two places: in a widget of its own and in the icon of a
 * button. Both step a phase from 0 to 11 on a timer and hand it to the same paintArc, so they look
 * alike. The widget's timer runs between show and hide. The button's version is a named child
 * object that showBusy adds, finds again and deletes, so its presence is the busy state.
 */
#include "kit/BusySpinner.h"

#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ordel {

namespace {

constexpr int kFrameMs = 80;
constexpr int kPhases = 12;
const char* const kButtonSpinnerName = "busy.buttonSpinner";

/// Turns the icon of the button it belongs to, one phase a frame, while it lives.
class ButtonSpinner : public QObject {
public:
    explicit ButtonSpinner(QAbstractButton* button) : QObject(button), button_(button) {
        setObjectName(QLatin1String(kButtonSpinnerName));
        timer_.setInterval(kFrameMs);
        connect(&timer_, &QTimer::timeout, this, [this] {
            phase_ = (phase_ + 1) % kPhases;
            paint();
        });
        timer_.start();
        paint();
    }

private:
    void paint() {
        const QSize size = button_->iconSize();
        const qreal scale = button_->devicePixelRatioF();
        // At a ratio of 2 a 16 by 16 icon gets 32 by 32 pixels; with the ratio set on the pixmap
        // before painting, the arc is still drawn in 16 by 16 coordinates.
        QPixmap frame(size * scale);
        frame.setDevicePixelRatio(scale);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        BusySpinner::paintArc(painter, QRectF(QPointF(0, 0), QSizeF(size)), phase_,
                              Theme::foreground(Emphasis::secondary, button_->palette()));
        painter.end();
        button_->setIcon(QIcon(frame));
    }

    QAbstractButton* button_;
    QTimer timer_;
    int phase_ = 0;
};

} // namespace

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % kPhases;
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
    // Qt counts angles in sixteenths of a degree, counter-clockwise, so the minus turns the arc
    // clockwise: phase 3 starts it at -1440, which is 6 o'clock.
    painter.drawArc(rect.adjusted(inset, inset, -inset, -inset), -phase * 30 * 16, 270 * 16);
    painter.restore();
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintArc(painter, rect(), phase_, Theme::foreground(Emphasis::secondary, palette()));
}

void BusySpinner::showEvent(QShowEvent*) { timer_.start(); }
void BusySpinner::hideEvent(QHideEvent*) { timer_.stop(); }

BusyLabel::BusyLabel(const QString& text, QWidget* parent)
    : QWidget(parent), spinner_(new BusySpinner(this)), label_(styledLabel(text, TextStyle::body, Emphasis::secondary, this)) {
    auto* row = rowLayout(this, 6);
    row->addWidget(spinner_);
    row->addWidget(label_, 1);
    label_->setWordWrap(true);
}

void showBusy(QAbstractButton* button, bool busy) {
    QObject* spinner = button->findChild<QObject*>(QLatin1String(kButtonSpinnerName), Qt::FindDirectChildrenOnly);
    if (busy && !spinner)
        new ButtonSpinner(button);
    else if (!busy && spinner) {
        // Deleted at once, not later: a dying spinner would still be found by name, and a
        // showBusy(true) right after would start none. The button is left without an icon, even if
        // it had one before.
        delete spinner;
        button->setIcon(QIcon());
    }
}

} // namespace ordel

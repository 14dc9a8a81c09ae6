/*
 * Paints tray images: a base icon with a coloured dot on it, and a picture flattened to one colour
 * on a canvas 18 high. The badge keeps the icon it found when attached and redraws from that on
 * each colour change, so a new dot replaces the old one and clearing the colour restores the plain
 * icon.
 */
#include "kit/StatusItemBadge.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QSystemTrayIcon>

#include <cmath>

namespace ordel {

QRect badgeDotRect(int iconWidth) { return {iconWidth - 7 - 1, 2, 7, 7}; }

QIcon badgedIcon(const QIcon& base, const std::optional<QColor>& dot, int side) {
    if (!dot)
        return base;
    QIcon result;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap = base.pixmap(QSize(side, side), scale);
        if (pixmap.isNull()) {
            // An empty base still gets a transparent canvas, so the dot shows by itself.
            pixmap = QPixmap(QSize(side, side) * scale);
            pixmap.setDevicePixelRatio(scale);
            pixmap.fill(Qt::transparent);
        }
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*dot);
        // In logical units: the pixmap's device pixel ratio scales the same rectangle at 1x and
        // 2x.
        painter.drawEllipse(badgeDotRect(side));
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

void StatusItemBadge::attach(QSystemTrayIcon* trayIcon) {
    trayIcon_ = trayIcon;
    // Read only here, so the tray icon must be showing its plain image when attached.
    base_ = trayIcon ? trayIcon->icon() : QIcon();
    update(color_);
}

void StatusItemBadge::update(const std::optional<QColor>& color) {
    color_ = color;
    if (trayIcon_)
        trayIcon_->setIcon(badgedIcon(base_, color_));
}

StatusImageLayout statusItemLayout(QSizeF source, double height, double padding) {
    const double aspect = source.height() > 0 ? source.width() / source.height() : 1.0;
    const int drawnWidth = int(std::round(height * aspect));
    // The doubled padding is rounded once: 2.5 adds 5 in all, 3 on the left and 2 on the right.
    const int totalWidth = int(std::round(padding + padding)) + drawnWidth;
    const int y = int(std::round((18 - height) * 0.5));
    return {totalWidth, QRect(int(std::round(padding)), y, drawnWidth, int(std::round(height)))};
}

QPixmap statusItemImage(const QPixmap& source, double height, double padding) {
    const StatusImageLayout layout = statusItemLayout(source.deviceIndependentSize(), height, padding);
    QPixmap image(QSize(layout.totalWidth, 18) * source.devicePixelRatio());
    image.setDevicePixelRatio(source.devicePixelRatio());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(layout.drawn, source);
    // The fill keeps the picture's alpha and replaces its colours.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(0, 0, layout.totalWidth, 18), QApplication::palette().color(QPalette::WindowText));
    return image;
}

} // namespace ordel

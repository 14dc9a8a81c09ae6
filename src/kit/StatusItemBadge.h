#pragma once

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QRectF>

#include <optional>

class QSystemTrayIcon;

namespace ordel {

/// Where the badge dot sits on an icon `iconWidth` wide: 7 × 7, its right edge 1 inside the
/// icon's, 2 from the top.
QRect badgeDotRect(int iconWidth);

/// The icon with a round dot of `dot` at its top-right corner; the icon unchanged without one.
QIcon badgedIcon(const QIcon& base, const std::optional<QColor>& dot, int side = 22);

/// A coloured dot over a tray icon, hidden while it has no colour. The tray icon is held weakly:
/// once it is gone, updates change nothing.
class StatusItemBadge {
public:
    void attach(QSystemTrayIcon* trayIcon);
    void update(const std::optional<QColor>& color);
    std::optional<QColor> color() const { return color_; }

private:
    QPointer<QSystemTrayIcon> trayIcon_;
    QIcon base_;
    std::optional<QColor> color_;
};

/// The geometry of a tray image 18 high made from a picture of `source` size: the picture scaled
/// to `height` (whole pixels, halves away from zero) and padded left and right.
struct StatusImageLayout {
    int totalWidth = 0;
    QRect drawn;
};
StatusImageLayout statusItemLayout(QSizeF source, double height, double padding);

/// The picture drawn to that layout in one colour (the palette's text colour), as tray images are.
QPixmap statusItemImage(const QPixmap& source, double height, double padding);

} // namespace ordel

#pragma once

#include <QProxyStyle>

namespace ordel {

/// The desktop's widget style, with the outlines of fields, frames and check boxes kept visible
/// over a dark palette: Fusion draws them a shade darker than the window, which vanishes where
/// fields are darker than the window, as in most dark schemes.
class ApplicationStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    /// Wraps the application's current style; the program and the screenshot tool call it once.
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace ordel

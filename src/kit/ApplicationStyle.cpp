#include "kit/ApplicationStyle.h"

#include "kit/Theme.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>

namespace ordel {

namespace {

bool drawsOutline(QStyle::PrimitiveElement element, const QWidget* widget) {
    switch (element) {
    case QStyle::PE_IndicatorCheckBox:
    case QStyle::PE_IndicatorRadioButton:
    case QStyle::PE_FrameLineEdit:
        return true;
    // A combo box's popup fills its frame with the window colour, so it stays as it is.
    case QStyle::PE_Frame: return !(widget && widget->inherits("QComboBoxPrivateContainer"));
    default: return false;
    }
}

/// The style's own drawing of `option` with another window colour, the option's type kept.
template <class Option>
bool drawWithWindow(const QStyle* style, QStyle::PrimitiveElement element, const QStyleOption* option,
                    const QColor& window, QPainter* painter, const QWidget* widget) {
    const auto* typed = qstyleoption_cast<const Option*>(option);
    if (!typed)
        return false;
    Option copy(*typed);
    copy.palette.setColor(QPalette::Window, window);
    style->drawPrimitive(element, &copy, painter, widget);
    return true;
}

} // namespace

void ApplicationStyle::install() {
    QApplication::setStyle(new ApplicationStyle(QStyleFactory::create(QApplication::style()->name())));
}

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
    const bool fusion = baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
    if (fusion && drawsOutline(element, widget) && Theme::isDark(option->palette)) {
        // Fusion darkens the window colour for its outline: handed a window colour that much
        // lighter, it draws the tertiary emphasis, as far from the fields as a light scheme's.
        const QColor window = Theme::foreground(Emphasis::tertiary, option->palette).lighter(140);
        if (drawWithWindow<QStyleOptionFrame>(baseStyle(), element, option, window, painter, widget)
            || drawWithWindow<QStyleOptionButton>(baseStyle(), element, option, window, painter, widget))
            return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace ordel

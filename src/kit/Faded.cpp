#include "kit/Faded.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace ordel {

void setFaded(QWidget* widget, double opacity) {
    // No effect at full opacity: an effect renders the widget through an offscreen pixmap.
    if (opacity >= 1.0) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace ordel

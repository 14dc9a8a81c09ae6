#include "kit/Divider.h"

#include <QFrame>

namespace ordel {

QFrame* makeDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace ordel

#pragma once

class QWidget;

namespace ordel {

/// Draws a widget at the given opacity (a switched-off pair); 1 draws it plainly.
void setFaded(QWidget* widget, double opacity);

} // namespace ordel

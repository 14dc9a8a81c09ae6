#pragma once

#include <QColor>

class QToolButton;
class QWidget;

namespace ordel {

/// A flat button that shows only a symbol (tinted, the palette's text colour by default), known by
/// `name`; `help` is its tooltip and the name assistive technologies read. An empty symbol leaves
/// the icon to be set later.
QToolButton* symbolButton(const QString& symbol, const QString& name, const QString& help, QWidget* parent = nullptr,
                          const QColor& tint = {});

} // namespace ordel

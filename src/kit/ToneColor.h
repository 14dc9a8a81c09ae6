#pragma once

#include "app/JobOutcome.h"

#include <QColor>
#include <QPalette>

namespace ordel {

/// The colour of a symbol's tone over a palette: an emphasis level or a standard colour.
QColor toneColor(SymbolTone tone, const QPalette& palette);

} // namespace ordel

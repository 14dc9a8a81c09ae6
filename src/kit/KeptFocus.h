#pragma once

class QWidget;

namespace ordel {

/// Switches `control` on or off without sending the keyboard focus elsewhere. Qt hands the
/// focus of a control switched off to the next one in the window, where a key meant for the
/// control (Space, a digit) changes something else. `holder`, a widget around the control that
/// takes no key of its own, keeps the focus meanwhile and gives it back when the control is
/// switched on again.
void setEnabledKeepingFocus(QWidget* control, bool enabled, QWidget* holder);

} // namespace ordel

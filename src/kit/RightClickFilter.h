#pragma once

class QAbstractItemView;

namespace ordel {

/// Keeps the right button's presses and releases away from the view's rows, so a right-click
/// only opens the menu of the row under the pointer: it neither selects that row nor makes it
/// current, which in a list that acts on its current row would act on the click.
void keepRightClicksOffRows(QAbstractItemView* view);

} // namespace ordel

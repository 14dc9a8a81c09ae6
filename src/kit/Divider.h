#pragma once

class QFrame;

namespace ordel {

/// A horizontal divider line between the parts of a view.
QFrame* makeDivider();

} // namespace ordel

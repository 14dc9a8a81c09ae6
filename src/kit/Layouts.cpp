/*
 * Creates row and column layouts with zero margins through one shared template.
 */
#include "kit/Layouts.h"

#include "kit/Theme.h"

namespace ordel {

namespace {

template <typename Layout>
Layout* unpadded(QWidget* owner, qreal spacing) {
    auto* layout = new Layout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    // Zero is a real spacing that makes items touch; a negative value skips the call, so the
    // style's default remains.
    if (spacing >= 0)
        layout->setSpacing(Theme::spacing(spacing));
    return layout;
}

} // namespace

QHBoxLayout* rowLayout(QWidget* owner, qreal spacing) { return unpadded<QHBoxLayout>(owner, spacing); }

QVBoxLayout* columnLayout(QWidget* owner, qreal spacing) { return unpadded<QVBoxLayout>(owner, spacing); }

} // namespace ordel

#pragma once

#include <QWidget>

namespace ordel {

/// The one line between the parts of a view (under a title, above a footer, between panes): a
/// hairline in the separator colour, following a switch between light and dark. A frame line
/// would take the full text colour, or two tones where the style etches it.
class SeparatorLine : public QWidget {
public:
    explicit SeparatorLine(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ordel

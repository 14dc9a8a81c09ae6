#pragma once

#include <QWidget>

class QFrame;

namespace ordel {

/// A horizontal divider line between the parts of a view.
QFrame* makeDivider();

/// A hairline in the separator colour between two panes (a frame line would take the full text
/// colour), following a switch between light and dark.
class SeparatorLine : public QWidget {
public:
    explicit SeparatorLine(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ordel

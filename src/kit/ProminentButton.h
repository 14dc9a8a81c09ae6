#pragma once

#include <QPushButton>

#include <functional>
#include <optional>

namespace ordel {

/// The sizes a control can be drawn at; the label's font follows.
enum class ControlSize { mini, small, regular, large };

/// The push button for the one forward action of a screen: filled in the accent colour (made dark
/// or light enough for its label to read) and the window's default button, so Return (and the
/// keypad's Enter) presses it while it is enabled.
/// The title is shown as given; callers pass text they have already localised.
class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    ProminentButton(const QString& title, const std::optional<QString>& systemImage, ControlSize controlSize,
                    std::function<void()> action, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followEnabled();
};

} // namespace ordel

#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSlider;
class QStackedWidget;

namespace ordel {

class ColorWheel;
class HexColorEditor;
class SegmentedControl;

/// The popover's face: preview, mode switch, red, green and blue sliders or the wheel with a
/// brightness slider, and the hex field; everything it shows and writes goes through the editor.
class HexColorPopover : public QFrame {
    Q_OBJECT

public:
    explicit HexColorPopover(HexColorEditor* editor, QWidget* parent = nullptr);

    HexColorEditor* editor() const { return editor_; }

private:
    QWidget* buildSliders();
    QWidget* buildWheel();
    void refresh();

    HexColorEditor* editor_;
    QWidget* preview_ = nullptr;
    SegmentedControl* modes_ = nullptr;
    QStackedWidget* editors_ = nullptr;
    QSlider* channels_[3] = {};
    QLabel* channelValues_[3] = {};
    ColorWheel* wheel_ = nullptr;
    QSlider* brightness_ = nullptr;
    QLineEdit* hexField_ = nullptr;
};

/// A colour held as "#RRGGBB" text: a swatch that opens the popover below it. Every edit in the
/// popover writes the text at once (`hexChanged`).
class HexColorPicker : public QWidget {
    Q_OBJECT

public:
    explicit HexColorPicker(QString hex = {}, QWidget* parent = nullptr);

    QString hex() const { return hex_; }
    void setHex(const QString& hex);
    /// The open popover; null while closed.
    HexColorPopover* popover() const { return popover_; }
    void togglePopover();

signals:
    void hexChanged(const QString& hex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString hex_;
    QPointer<HexColorPopover> popover_;
};

} // namespace ordel

#pragma once

#include "kit/HexColor.h"

#include <QObject>
#include <QString>

namespace ordel {

/// The state of the colour popover and its change rules, apart from the widgets. Every edit
/// writes the bound text at once in canonical form; no confirm, no undo. A change of a value
/// runs the rule that watches it, once, after the rule that made it; the channels are watched
/// only in slider mode and hue, saturation and brightness only in wheel mode, as only those
/// controls are shown.
class HexColorEditor : public QObject {
    Q_OBJECT

public:
    enum class Mode { sliders, wheel };

    explicit HexColorEditor(QString hex, QObject* parent = nullptr);

    QString hex() const { return hex_; }
    Mode mode() const { return mode_; }
    double red() const { return red_; }
    double green() const { return green_; }
    double blue() const { return blue_; }
    Hsb hsb() const { return hsb_; }
    QString hexInput() const { return hexInput_; }

    /// The popover opened: its state is read from the bound text.
    void appear();
    /// The bound text changed from outside.
    void setHex(const QString& hex);
    void setMode(Mode mode);
    void setRed(double value);
    void setGreen(double value);
    void setBlue(double value);
    void setHueAndSaturation(double hue, double saturation);
    void setBrightness(double value);
    void setHexInput(const QString& text);
    /// Return in the hex field.
    void commitHexInput();

signals:
    /// The bound text was written.
    void hexChanged(const QString& hex);
    /// Any value changed; the widgets redraw from the editor.
    void changed();

private:
    enum Watch { watchHex = 1, watchChannels = 2, watchHsb = 4, watchInput = 8 };

    void assign(double& field, double value, Watch watch);
    void assignHex(const QString& hex);
    void assignInput(const QString& text);
    void assignHsb(const Hsb& hsb);
    void assignChannels(const QColor& color);
    void settle();

    void loadFromHex();
    void updateFromRgb();
    void updateFromHsb();
    void hexInputChanged();

    QString hex_;
    Mode mode_ = Mode::sliders;
    double red_ = 0, green_ = 0, blue_ = 0;
    Hsb hsb_{0, 0, 1};
    QString hexInput_;
    int pending_ = 0;
    bool settling_ = false;
};

} // namespace ordel

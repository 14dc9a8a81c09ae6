/*
 * Keeps one colour in step as hex text, channels, hue-saturation-brightness values and typed text.
 * Setters write through the `assign` helpers, which mark a value in `pending_` only if it really
 * changed, and then call `settle()`. That runs the rules of the marked values in rounds until none
 * is left, then emits `changed`. `hexChanged` goes out earlier, at the moment the text is written.
 */
#include "kit/HexColorEditor.h"

#include <cmath>

namespace ordel {

// Stores the text without reading it; the other values keep their defaults until `appear()` or a
// change of the text.
HexColorEditor::HexColorEditor(QString hex, QObject* parent) : QObject(parent), hex_(std::move(hex)) {}

void HexColorEditor::appear() {
    loadFromHex();
    settle();
}

void HexColorEditor::setHex(const QString& hex) {
    assignHex(hex);
    settle();
}

// Converts nothing and runs no rule; it decides which rules later edits run.
void HexColorEditor::setMode(Mode mode) {
    mode_ = mode;
    emit changed();
}

void HexColorEditor::setRed(double value) {
    assign(red_, value, watchChannels);
    settle();
}

void HexColorEditor::setGreen(double value) {
    assign(green_, value, watchChannels);
    settle();
}

void HexColorEditor::setBlue(double value) {
    assign(blue_, value, watchChannels);
    settle();
}

void HexColorEditor::setHueAndSaturation(double hue, double saturation) {
    assignHsb({hue, saturation, hsb_.brightness});
    settle();
}

void HexColorEditor::setBrightness(double value) {
    assignHsb({hsb_.hue, hsb_.saturation, value});
    settle();
}

void HexColorEditor::setHexInput(const QString& text) {
    assignInput(text);
    settle();
}

void HexColorEditor::commitHexInput() {
    // Text that gives no colour stays in the field and nothing is emitted.
    const QString text = hexInput_.trimmed();
    if (!parseHexColor(text))
        return;
    assignHex((text.startsWith(u'#') ? text : QStringLiteral("#") + text).toUpper());
    settle();
}

void HexColorEditor::assign(double& field, double value, Watch watch) {
    // This equality test is what ends the rounds in `settle()`: rewriting the same value marks
    // nothing.
    if (field == value)
        return;
    field = value;
    pending_ |= watch;
}

void HexColorEditor::assignHex(const QString& hex) {
    if (hex == hex_)
        return;
    hex_ = hex;
    pending_ |= watchHex;
    // Listeners run here while the channels or the hue may still hold the previous colour.
    emit hexChanged(hex_);
}

void HexColorEditor::assignInput(const QString& text) {
    if (text == hexInput_)
        return;
    hexInput_ = text;
    pending_ |= watchInput;
}

void HexColorEditor::assignHsb(const Hsb& hsb) {
    assign(hsb_.hue, hsb.hue, watchHsb);
    assign(hsb_.saturation, hsb.saturation, watchHsb);
    assign(hsb_.brightness, hsb.brightness, watchHsb);
}

void HexColorEditor::assignChannels(const QColor& color) {
    // Whole numbers matter because `hexFromChannels` truncates: a float error leaving 127.99 would
    // otherwise turn 80 into 7F.
    assign(red_, std::round(color.redF() * 255.0), watchChannels);
    assign(green_, std::round(color.greenF() * 255.0), watchChannels);
    assign(blue_, std::round(color.blueF() * 255.0), watchChannels);
}

// Runs the rules of the values that changed until nothing changes any more. Each write of a new
// text re-reads the colour from it, so the values settle on the 8-bit colour the text holds.
void HexColorEditor::settle() {
    // A listener of `hexChanged` may call a setter during the rounds; its marks are picked up by
    // the loop already running.
    if (settling_)
        return;
    settling_ = true;
    // The rules converge within a few rounds; the bound keeps a rounding see-saw from spinning.
    for (int round = 0; pending_ && round < 16; ++round) {
        // Taken and cleared first, so a rule's own writes count for a later round. With sliders on
        // black, `setRed(200.7)` writes "#C80000" in round one, round two reads red back as 200,
        // and round three finds nothing to change.
        const int pending = pending_;
        pending_ = 0;
        if (pending & watchHex)
            loadFromHex();
        // A channel mark in wheel mode is dropped, not kept for a later switch of mode.
        if ((pending & watchChannels) && mode_ == Mode::sliders)
            updateFromRgb();
        if ((pending & watchHsb) && mode_ == Mode::wheel)
            updateFromHsb();
        if (pending & watchInput)
            hexInputChanged();
    }
    pending_ = 0;
    settling_ = false;
    // Emitted even when nothing changed. `settling_` is already false, so a listener that calls a
    // setter here starts a new run and another `changed`.
    emit changed();
}

void HexColorEditor::loadFromHex() {
    const auto color = parseHexColor(hex_);
    // Unreadable text is kept in `hex_`, while the other values stay at the last colour.
    if (!color)
        return;
    assignChannels(*color);
    assignInput(hex_);
    assignHsb(hsbOf(*color));
}

void HexColorEditor::updateFromRgb() {
    const QString text = hexFromChannels(red_, green_, blue_);
    assignInput(text);
    assignHex(text);
    if (const auto color = parseHexColor(text))
        assignHsb(hsbOf(*color));
}

// The channels come first, since the text is made from them.
void HexColorEditor::updateFromHsb() {
    const QColor color = colorFromHsb(hsb_);
    assignChannels(color);
    const QString text = hexFromChannels(red_, green_, blue_);
    assignInput(text);
    assignHex(text);
}

void HexColorEditor::hexInputChanged() {
    const auto candidate = canonicalHexInput(hexInput_);
    // Half-typed text such as "#12" leaves the colour alone, so typing can go on. A complete
    // "ab12cd" becomes "#AB12CD" in `hex_`, and the next round puts that form into the field.
    if (!candidate || *candidate == hex_)
        return;
    assignHex(*candidate);
    if (const auto color = parseHexColor(*candidate)) {
        assignChannels(*color);
        assignHsb(hsbOf(*color));
    }
}

} // namespace ordel

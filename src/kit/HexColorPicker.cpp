/*
 * Shows a colour as a small swatch and, on a left click, opens a popup that edits it. The picker
 * holds the text and builds a fresh editor and popover for each opening. Controls push user input
 * into the editor's setters; its changed signal runs refresh, which writes the state back into the
 * controls, and its hexChanged signal carries new text to the picker and its listeners. refresh
 * blocks the sliders' signals while it writes, so showing a value does not count as an edit.
 */
#include "kit/HexColorPicker.h"

#include "kit/ColorWheel.h"
#include "kit/HexColor.h"
#include "kit/HexColorEditor.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/SegmentedControl.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ordel {

namespace {

// Whole slider positions for a brightness of 0 to 1: position 537 means 0.537.
constexpr int kBrightnessSteps = 1000;

void paintSwatch(QPainter& painter, const QRectF& rect, const QColor& fill, qreal radius, const QPalette& palette) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::separator(palette), 1));
    painter.setBrush(fill);
    // The half-unit inset puts the one-unit outline on pixel centres and inside the widget: a 28
    // by 20 rectangle is drawn from 0.5 to 27.5 and from 0.5 to 19.5.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The popover's preview: the colour of the channels, not of the bound text.
class Preview : public QWidget {
public:
    explicit Preview(HexColorEditor* editor) : editor_(editor) { setFixedHeight(40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Channels run from 0 to 255 and fromRgbF takes 0 to 1, so 51 becomes 0.2. They are read
        // afresh at each paint, which is why refresh only has to call update().
        const QColor colour = QColor::fromRgbF(float(editor_->red() / 255), float(editor_->green() / 255),
                                               float(editor_->blue() / 255));
        paintSwatch(painter, rect(), colour, 6, palette());
    }

private:
    HexColorEditor* editor_;
};

QSlider* channelSlider(const QColor& tint) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 255);
    slider->setSingleStep(1);
    QPalette palette = slider->palette();
    palette.setColor(QPalette::Highlight, tint);
    slider->setPalette(palette);
    return slider;
}

QLabel* symbolImage(const QString& symbol) {
    return symbolLabel(symbol, Theme::foreground(Emphasis::secondary), Theme::lineHeight(TextStyle::caption2));
}

/// Where the popover of `size` opens: centred under the swatch, or over it when the screen has
/// no room below, and moved sideways as far as needed to stay on the screen.
QPoint popoverOrigin(const QRect& swatch, const QSize& size, const QRect& screen, int gap) {
    // QRect::bottom() is the last row inside, hence the + 1. With a gap of 4, a swatch on rows
    // 1000 to 1019 gives y = 1024; a popover 200 high would end at 1224, past a screen 1080 high,
    // so it goes to 1000 - 4 - 200 = 796.
    int y = swatch.bottom() + 1 + gap;
    if (y + size.height() > screen.bottom() + 1)
        y = swatch.top() - gap - size.height();
    const int x = swatch.center().x() - size.width() / 2;
    // The inner max keeps the upper bound from falling below the lower one when the popover is
    // larger than the screen, which std::clamp does not allow. On a screen 1920 wide, a popover
    // 240 wide that would start at x = 1773 moves to 1680.
    return {std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())),
            std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()))};
}

} // namespace

// Keeps a plain pointer to the editor without taking ownership; togglePopover makes the editor a
// child of the popover afterwards. refresh comes last because it writes to the sliders, wheel and
// hex field built before it.
HexColorPopover::HexColorPopover(HexColorEditor* editor, QWidget* parent)
    : QFrame(parent, Qt::Popup), editor_(editor) {
    setObjectName(QStringLiteral("color.popover"));
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(240);
    auto* column = new QVBoxLayout(this);
    const int padding = Theme::spacing(12);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(Theme::spacing(12));

    preview_ = new Preview(editor_);
    column->addWidget(preview_);
    modes_ = new SegmentedControl;
    modes_->setObjectName(QStringLiteral("color.mode"));
    modes_->addSegment(symbolIcon("slider.horizontal.3"), localized("color.mode.sliders"));
    modes_->addSegment(symbolIcon("circle.dotted.circle"), localized("color.mode.wheel"));
    column->addWidget(modes_);
    editors_ = new QStackedWidget;
    editors_->addWidget(buildSliders());
    editors_->addWidget(buildWheel());
    // The stack starts on page 0 and refresh sets the policies only when the page changes, so the
    // hidden wheel page must be ignored from the start; otherwise its height would count in a
    // popover opened on the sliders.
    editors_->widget(1)->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    column->addWidget(editors_);
    connect(modes_, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        editor_->setMode(index == 0 ? HexColorEditor::Mode::sliders : HexColorEditor::Mode::wheel);
    });

    auto* hexRow = new QHBoxLayout;
    auto* hexLabel = new QLabel(localized("Hex"));
    hexLabel->setFont(Theme::font(TextStyle::caption, QFont::Bold));
    hexLabel->setFixedWidth(30);
    hexRow->addWidget(hexLabel);
    hexField_ = new QLineEdit;
    hexField_->setObjectName(QStringLiteral("color.hex"));
    hexLabel->setBuddy(hexField_);
    hexField_->setPlaceholderText(localized("#000000"));
    hexField_->setFont(Theme::monospaceFont(Theme::font(TextStyle::body).pointSizeF()));
    connect(hexField_, &QLineEdit::textEdited, editor_, &HexColorEditor::setHexInput);
    connect(hexField_, &QLineEdit::returnPressed, editor_, &HexColorEditor::commitHexInput);
    hexRow->addWidget(hexField_);
    column->addLayout(hexRow);

    connect(editor_, &HexColorEditor::changed, this, &HexColorPopover::refresh);
    refresh();
}

QWidget* HexColorPopover::buildSliders() {
    auto* page = new QWidget;
    auto* column = columnLayout(page, 12);
    const char* letters[] = {"R", "G", "B"};
    const SystemColor tints[] = {SystemColor::red, SystemColor::green, SystemColor::blue};
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(Theme::spacing(6));
        auto* letter = new QLabel(QString::fromLatin1(letters[i]));
        letter->setFont(Theme::font(TextStyle::caption, QFont::Bold));
        letter->setFixedWidth(12);
        row->addWidget(letter);
        channels_[i] = channelSlider(Theme::color(tints[i], palette()));
        channels_[i]->setObjectName(QStringLiteral("color.channel.%1").arg(QLatin1String(letters[i])));
        letter->setBuddy(channels_[i]);
        row->addWidget(channels_[i], 1);
        channelValues_[i] = new QLabel;
        channelValues_[i]->setFont(Theme::monospaceFont(Theme::font(TextStyle::caption).pointSizeF()));
        channelValues_[i]->setFixedWidth(28);
        channelValues_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(channelValues_[i]);
        column->addLayout(row);
    }
    connect(channels_[0], &QSlider::valueChanged, editor_, &HexColorEditor::setRed);
    connect(channels_[1], &QSlider::valueChanged, editor_, &HexColorEditor::setGreen);
    connect(channels_[2], &QSlider::valueChanged, editor_, &HexColorEditor::setBlue);
    return page;
}

QWidget* HexColorPopover::buildWheel() {
    auto* page = new QWidget;
    auto* column = columnLayout(page, 10);
    wheel_ = new ColorWheel;
    wheel_->setObjectName(QStringLiteral("color.wheel"));
    wheel_->setFixedSize(160, 160);
    column->addWidget(wheel_, 0, Qt::AlignHCenter);
    connect(wheel_, &ColorWheel::picked, editor_, &HexColorEditor::setHueAndSaturation);
    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::spacing(6));
    row->addWidget(symbolImage("sun.min"));
    brightness_ = new QSlider(Qt::Horizontal);
    brightness_->setObjectName(QStringLiteral("color.brightness"));
    brightness_->setAccessibleName(localized("color.brightness"));
    brightness_->setRange(0, kBrightnessSteps);
    // The cast keeps the division out of integers, which would give 0 for each position below
    // 1000.
    connect(brightness_, &QSlider::valueChanged, this,
            [this](int value) { editor_->setBrightness(double(value) / kBrightnessSteps); });
    row->addWidget(brightness_, 1);
    row->addWidget(symbolImage("sun.max"));
    column->addLayout(row);
    return page;
}

void HexColorPopover::refresh() {
    const bool sliders = editor_->mode() == HexColorEditor::Mode::sliders;
    modes_->setCurrentIndex(sliders ? 0 : 1);
    if (editors_->currentIndex() != (sliders ? 0 : 1)) {
        editors_->setCurrentIndex(sliders ? 0 : 1);
        // The popover takes the height of the editor shown, not of the taller one.
        for (int page = 0; page < editors_->count(); ++page)
            editors_->widget(page)->setSizePolicy(QSizePolicy::Preferred,
                                                  page == editors_->currentIndex() ? QSizePolicy::Preferred
                                                                                   : QSizePolicy::Ignored);
        adjustSize();
    }
    const double values[] = {editor_->red(), editor_->green(), editor_->blue()};
    for (int i = 0; i < 3; ++i) {
        // Without the blocker, setValue would emit valueChanged and send the truncated number
        // back: a red of 127.6 shows as 127, and setRed would receive 127. Blocked, the editor
        // keeps the fraction, which the preview still uses.
        const QSignalBlocker blocker(channels_[i]);
        channels_[i]->setValue(int(values[i]));
        channelValues_[i]->setText(localized("%lld", {qlonglong(values[i])}));
    }
    const Hsb hsb = editor_->hsb();
    wheel_->setColor(hsb.hue, hsb.saturation, hsb.brightness);
    {
        const QSignalBlocker blocker(brightness_);
        // Rounded to the nearest position: 0.5376 gives 538. The blocker stops the slider from
        // handing 0.538 back as a new brightness.
        brightness_->setValue(int(std::lround(hsb.brightness * kBrightnessSteps)));
    }
    // setText moves the cursor to the end, so a field that already shows the text is left alone
    // and typing in its middle is not disturbed.
    if (hexField_->text() != editor_->hexInput()) {
        const QSignalBlocker blocker(hexField_);
        hexField_->setText(editor_->hexInput());
    }
    preview_->update();
}

HexColorPicker::HexColorPicker(QString hex, QWidget* parent) : QWidget(parent), hex_(std::move(hex)) {
    setFixedSize(28, 20);
    setCursor(Qt::PointingHandCursor);
}

void HexColorPicker::setHex(const QString& hex) {
    // Equal text stops here, so an owner may pass the text of hexChanged straight back: the picker
    // stored it before emitting.
    if (hex == hex_)
        return;
    hex_ = hex;
    update();
    if (popover_)
        popover_->editor()->setHex(hex);
}

void HexColorPicker::togglePopover() {
    if (popover_) {
        popover_->close();
        return;
    }
    auto* editor = new HexColorEditor(hex_);
    popover_ = new HexColorPopover(editor, this);
    // From here the popover owns the editor. With WA_DeleteOnClose, closing the popup deletes
    // both, the QPointer turns null, and the next click builds a new pair from the current hex_.
    editor->setParent(popover_);
    popover_->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &HexColorEditor::hexChanged, this, [this](const QString& hex) {
        hex_ = hex;
        update();
        emit hexChanged(hex);
    });
    popover_->adjustSize();
    const QRect swatch(mapToGlobal(QPoint(0, 0)), size());
    // The popover has no frame: its geometry is what shows, while a move would place a frame the
    // platform guesses before the window exists.
    const QSize size = popover_->size();
    popover_->setGeometry(QRect(popoverOrigin(swatch, size, screen()->availableGeometry(), Theme::spacing(4)), size));
    popover_->show();
    editor->appear();
}

void HexColorPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Text that parseHexColor cannot read is drawn as white; hex_ itself stays as given.
    paintSwatch(painter, rect(), parseHexColor(hex_).value_or(QColor(Qt::white)), 4, palette());
}

void HexColorPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        togglePopover();
    else
        QWidget::mousePressEvent(event);
}

} // namespace ordel

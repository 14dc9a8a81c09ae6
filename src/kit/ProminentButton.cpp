#include "kit/ProminentButton.h"

#include "kit/SymbolIcons.h"
#include "kit/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

namespace ordel {

namespace {

TextStyle labelStyle(ControlSize size) {
    switch (size) {
    case ControlSize::mini: return TextStyle::caption2;
    case ControlSize::small: return TextStyle::subheadline;
    case ControlSize::regular: return TextStyle::body;
    case ControlSize::large: return TextStyle::title3;
    }
    return TextStyle::body;
}

/// Whether the key being handled came while a popup was open. A combo box's list takes Return
/// to choose its entry and closes before the window's shortcuts are tried, so the key would
/// also press the window's prominent button. One watch serves the whole application.
class PopupKeyWatch : public QObject {
public:
    static bool isPopupKey() {
        static auto* watch = new PopupKeyWatch;
        return watch->popupKey_;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The mark lasts until the key has been handled.
        if (event->type() == QEvent::ShortcutOverride && QApplication::activePopupWidget() && !popupKey_) {
            popupKey_ = true;
            QTimer::singleShot(0, this, [this] { popupKey_ = false; });
        }
        return false;
    }

private:
    PopupKeyWatch() { qApp->installEventFilter(this); }

    bool popupKey_ = false;
};

} // namespace

ProminentButton::ProminentButton(const QString& title, const std::optional<QString>& systemImage,
                                 ControlSize controlSize, std::function<void()> action, QWidget* parent)
    : QPushButton(title, parent) {
    // A symbol name that is present but empty still asks for the icon form.
    if (systemImage)
        setIcon(symbolIcon(*systemImage, palette().color(QPalette::HighlightedText)));
    setFont(Theme::font(labelStyle(controlSize)));
    setDefault(true);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    // Window-wide, so Return works wherever the focus is in the window; switched off with the
    // button so that a disabled button does not swallow the key.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (isEnabled() && isVisible() && !PopupKeyWatch::isPopupKey())
                click();
        });
    }
    PopupKeyWatch::isPopupKey(); // watching from the first button on, before any key comes
    followEnabled();
}

void ProminentButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        followEnabled();
    QPushButton::changeEvent(event);
}

void ProminentButton::paintEvent(QPaintEvent* event) {
    // A disabled one keeps the style's disabled look, so it never reads as the action to take.
    if (!isEnabled()) {
        QPushButton::paintEvent(event);
        return;
    }
    // Painted here rather than through the palette's button colour, which styles lighten and
    // wash out until the label no longer reads.
    const QColor text = palette().color(QPalette::HighlightedText);
    QColor fill = Theme::accentFill(palette());
    if (isDown())
        fill = text.lightnessF() >= 0.5f ? fill.darker(115) : fill.lighter(115);
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const qreal radius = Theme::spacing(4);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(Theme::withOpacity(text, 0.7), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), radius - 2, radius - 2);
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    option.palette.setColor(QPalette::ButtonText, text);
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

void ProminentButton::followEnabled() {
    for (QShortcut* shortcut : findChildren<QShortcut*>(Qt::FindDirectChildrenOnly))
        shortcut->setEnabled(isEnabled());
}

} // namespace ordel

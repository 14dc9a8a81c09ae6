#include "kit/ProminentButton.h"

#include "kit/SymbolIcons.h"
#include "kit/Theme.h"

#include <QEvent>
#include <QShortcut>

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

} // namespace

ProminentButton::ProminentButton(const QString& title, const std::optional<QString>& systemImage,
                                 ControlSize controlSize, std::function<void()> action, QWidget* parent)
    : QPushButton(title, parent) {
    // A symbol name that is present but empty still asks for the icon form.
    if (systemImage)
        setIcon(symbolIcon(*systemImage, palette().color(QPalette::HighlightedText)));
    // Filled with the accent only while it can be pressed: a disabled one keeps the palette's
    // disabled look, so it never reads as the action to take.
    QPalette filled = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        filled.setColor(group, QPalette::Button, filled.color(group, QPalette::Highlight));
        filled.setColor(group, QPalette::ButtonText, filled.color(group, QPalette::HighlightedText));
    }
    setPalette(filled);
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
            if (isEnabled() && isVisible())
                click();
        });
    }
    followEnabled();
}

void ProminentButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        followEnabled();
    QPushButton::changeEvent(event);
}

void ProminentButton::followEnabled() {
    for (QShortcut* shortcut : findChildren<QShortcut*>(Qt::FindDirectChildrenOnly))
        shortcut->setEnabled(isEnabled());
}

} // namespace ordel

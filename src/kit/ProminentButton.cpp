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
    QPalette filled = palette();
    filled.setColor(QPalette::Button, filled.color(QPalette::Highlight));
    filled.setColor(QPalette::ButtonText, filled.color(QPalette::HighlightedText));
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

/*
 * Wraps plain text in an input whose height comes from the font and a line limit. Edits go out
 * through textEdited with the whole text, while setText changes the content without a signal.
 */
#include "kit/MultilineTextField.h"

namespace ordel {

int multilineMinimumHeight(int lineHeight, int lineLimit) {
    // With a line height of 16, a limit of 3 gives 60, and a limit of 0 gives 12, raised to 36.
    return std::max(lineHeight * std::max(lineLimit, 0) + 12, 36);
}

MultilineTextField::MultilineTextField(const QString& text, const QString& placeholder, const QFont& font,
                                       int lineLimit, QWidget* parent)
    : QPlainTextEdit(parent) {
    setFont(font);
    setPlainText(text);
    setPlaceholderText(placeholder);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const int height = multilineMinimumHeight(QFontMetrics(font).height(), lineLimit);
    setMinimumHeight(height);
    if (lineLimit > 0)
        setMaximumHeight(height);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Connected after the initial setPlainText, so filling the new field emits nothing.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { emit textEdited(toPlainText()); });
}

void MultilineTextField::setText(const QString& text) {
    if (text == toPlainText())
        return;
    // Without the blocker, textChanged would report this programmatic change as an edit.
    const QSignalBlocker blocker(this);
    setPlainText(text);
}

QSize MultilineTextField::sizeHint() const {
    // Up to 300 pixels wide by itself; the layout may stretch it.
    return {300, minimumHeight()};
}

} // namespace ordel

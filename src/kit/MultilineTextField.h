#pragma once

#include <QPlainTextEdit>

namespace ordel {

/// The minimum height of a multi-line field: `lineLimit` lines of `lineHeight` and 12 of
/// margins, never under 36.
int multilineMinimumHeight(int lineHeight, int lineLimit);

/// A text input of several lines: Return breaks the line instead of ending the edit, Tab moves
/// the focus. It is `lineLimit` lines high (0: no limit, 36 pixels at least) and scrolls beyond;
/// the line limit is fixed when the field is made.
class MultilineTextField : public QPlainTextEdit {
    Q_OBJECT

public:
    MultilineTextField(const QString& text, const QString& placeholder, const QFont& font, int lineLimit,
                       QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    /// Replaces the content only when it differs, so an edit in progress keeps its caret.
    void setText(const QString& text);
    QSize sizeHint() const override;

signals:
    /// After every change the user makes.
    void textEdited(const QString& text);
};

} // namespace ordel

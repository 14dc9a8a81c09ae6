#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

class QLabel;
class QToolButton;

namespace ordel {

/// A pattern box that never wraps: one pattern per line, monospaced, with undo. A new text is
/// put in through a cursor, replacing only the part that differs, so the caret stays where it was.
class PatternTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PatternTextEdit(QWidget* parent = nullptr);

    /// The document's text exactly (no-break spaces kept), line feeds between the lines.
    QString patternText() const;
    /// Shows `text` as the program fills the box, which is no step of the user's: Undo cannot
    /// take it back, and the steps before it, taken on a text that is gone, go with it. Nothing
    /// happens when the text is shown already, so the user's own steps survive their echo.
    void showPatternText(const QString& text);
    /// Puts `text` in as one step of the undo history, reported like the user's typing.
    void editPatternText(const QString& text);

signals:
    /// The user changed the text (typing, paste, cut, undo, an edit through `editPatternText`).
    void patternTextEdited(const QString& text);

private:
    /// Replaces the part of the shown text that differs from `text`; false when nothing differs.
    bool replaceDifference(const QString& text);

    bool showing_ = false;
};

/// The editor of one pattern list: a title with a sort button (two entries or more), an
/// optional note, and the pattern box. Every change is reported at once as the whole list.
class FilterEditor : public QWidget {
    Q_OBJECT
public:
    FilterEditor(const QString& title, bool expandable, QWidget* parent = nullptr);

    /// Shows a list the box did not hold (a first fill, another scope, a reverted job): no undo step.
    void setPatterns(const QStringList& patterns);
    /// Changes the list as the user's own edit (sorted, a preset added): one undo step,
    /// reported through `patternsEdited`.
    void editPatterns(const QStringList& patterns);
    QStringList patterns() const { return patterns_; }
    /// No note when `note` is empty.
    void setNote(const QString& note, bool isWarning);

    PatternTextEdit* textEdit() const { return edit_; }
    QToolButton* sortButton() const { return sort_; }
    QLabel* note() const { return note_; }

signals:
    void patternsEdited(const QStringList& patterns);

private:
    void updateSortButton();

    QStringList patterns_;
    PatternTextEdit* edit_;
    QToolButton* sort_;
    QLabel* note_;
};

} // namespace ordel

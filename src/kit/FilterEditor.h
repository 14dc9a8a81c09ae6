#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

class QLabel;
class QToolButton;

namespace ordel {

/// A pattern box that never wraps: one pattern per line, monospaced, with undo. Shown lists are
/// put in through a cursor so caret, selection and undo survive, and only when they differ.
class PatternTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PatternTextEdit(QWidget* parent = nullptr);

    /// The document's text exactly (no-break spaces kept), line feeds between the lines.
    QString patternText() const;
    /// Shows `text`, replacing only the part that differs; nothing happens when it is shown already.
    void showPatternText(const QString& text);

signals:
    /// The user changed the text (typing, paste, cut, undo).
    void patternTextEdited(const QString& text);

private:
    bool showing_ = false;
};

/// The editor of one pattern list: a title with a sort button (two entries or more), an
/// optional note, and the pattern box. Every change is reported at once as the whole list.
class FilterEditor : public QWidget {
    Q_OBJECT
public:
    FilterEditor(const QString& title, bool expandable, QWidget* parent = nullptr);

    void setPatterns(const QStringList& patterns);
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

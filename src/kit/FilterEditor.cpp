/*
 * Edits a list of patterns as text, one to a line, and keeps list and text in step. Typing, undo
 * and `editPatterns` change the document first; its signal is then parsed into `patterns_` and
 * reported. `setPatterns` goes the other way: it stores the list, then fills the box with
 * `showing_` raised so that nothing is reported. Both directions change the document through
 * `replaceDifference`, which leaves it untouched when the text is the same.
 */
#include "kit/FilterEditor.h"

#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/PatternText.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ordel {

PatternTextEdit::PatternTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(Theme::monospaceFont());
    // Tab moves on to the next control instead of typing a tab into a pattern.
    setTabChangesFocus(true);
    setUndoRedoEnabled(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_)
            emit patternTextEdited(patternText());
    });
}

// `toRawText` keeps the no-break spaces that `toPlainText` would turn into plain ones.
// `replaceDifference` uses offsets in this text as cursor positions, so it has to match the
// document character for character.
QString PatternTextEdit::patternText() const { return plainTextFromDocument(document()->toRawText()); }

void PatternTextEdit::showPatternText(const QString& text) {
    // The document reports its change while the text is being replaced, so the flag has to be up
    // before the call and may come down right after it.
    showing_ = true;
    const bool replaced = replaceDifference(text);
    showing_ = false;
    // Undo would bring back the text the program replaced, and the older steps would apply to
    // places that no longer hold what they changed.
    if (replaced)
        document()->clearUndoRedoStacks();
}

// With `showing_` down the change is reported, and the undo history is kept.
void PatternTextEdit::editPatternText(const QString& text) { replaceDifference(text); }

bool PatternTextEdit::replaceDifference(const QString& text) {
    const QString shown = patternText();
    if (shown == text)
        return false;
    // From "a\nc" to "a\nb\nc" the prefix is 2 and the suffix 1, so nothing is removed and "b\n"
    // goes in at position 2.
    qsizetype prefix = 0;
    const qsizetype common = std::min(shown.size(), text.size());
    while (prefix < common && shown.at(prefix) == text.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The limit keeps the suffix out of the prefix. From "aa" to "aaa" the prefix takes both
    // characters, and the suffix must stay 0 or the range to replace would end before it starts.
    while (suffix < common - prefix && shown.at(shown.size() - 1 - suffix) == text.at(text.size() - 1 - suffix))
        ++suffix;
    // Taken before the edit, which can move the visible cursor.
    const QTextCursor before = textCursor();
    const int anchor = before.anchor();
    const int position = before.position();

    QTextCursor edit(document());
    edit.setPosition(int(prefix));
    edit.setPosition(int(shown.size() - suffix), QTextCursor::KeepAnchor);
    edit.insertText(text.mid(prefix, text.size() - suffix - prefix));

    const int length = int(text.size());
    QTextCursor after(document());
    // Offsets are kept as numbers and only cut to the new length: a caret at 10 in a text now 6
    // long goes to 6. Setting the anchor first keeps the direction of a selection.
    after.setPosition(std::clamp(anchor, 0, length));
    after.setPosition(std::clamp(position, 0, length), QTextCursor::KeepAnchor);
    setTextCursor(after);
    return true;
}

FilterEditor::FilterEditor(const QString& title, bool expandable, QWidget* parent) : QWidget(parent) {
    auto* column = columnLayout(this, 4);

    auto* header = new QHBoxLayout;
    auto* titleLabel = styledLabel(title, TextStyle::subheadline, QFont::Medium, Emphasis::secondary, this);
    titleLabel->setObjectName(QStringLiteral("filterEditor.title"));
    header->addWidget(titleLabel);
    header->addStretch(1);
    sort_ = new QToolButton(this);
    sort_->setObjectName(QStringLiteral("filterEditor.sort"));
    sort_->setIcon(symbolIcon(QStringLiteral("arrow.up.arrow.down"), Theme::foreground(Emphasis::secondary)));
    sort_->setAutoRaise(true);
    sort_->setToolTip(localized("filters.sort"));
    sort_->setAccessibleName(sort_->toolTip());
    // Editors side by side keep their text boxes level whether or not one offers sorting.
    QSizePolicy keepsRoom = sort_->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    sort_->setSizePolicy(keepsRoom);
    header->addWidget(sort_);
    column->addLayout(header);

    note_ = styledLabel({}, TextStyle::body, Emphasis::primary, this);
    note_->setObjectName(QStringLiteral("filterEditor.note"));
    note_->setWordWrap(true);
    note_->hide();
    column->addWidget(note_);

    edit_ = new PatternTextEdit(this);
    edit_->setObjectName(QStringLiteral("filterEditor.text"));
    edit_->setAccessibleName(title);
    // An expandable box has no greatest height and takes the spare room through its stretch; the
    // other stays between its two limits.
    if (expandable) {
        edit_->setMinimumHeight(Theme::spacing(120));
    } else {
        edit_->setMinimumHeight(Theme::spacing(80));
        edit_->setMaximumHeight(Theme::spacing(160));
    }
    column->addWidget(edit_, expandable ? 1 : 0);

    // Arrives for the user's edits only, so `setPatterns` has to refresh the sort button itself.
    connect(edit_, &PatternTextEdit::patternTextEdited, this, [this](const QString& text) {
        patterns_ = patternsFromText(text);
        updateSortButton();
        emit patternsEdited(patterns_);
    });
    // The sorted list goes in through the text, so it comes back through the handler above and can
    // be undone.
    connect(sort_, &QToolButton::clicked, this, [this] { editPatterns(sortedPatterns(patterns_)); });
    updateSortButton();
}

void FilterEditor::setPatterns(const QStringList& patterns) {
    patterns_ = patterns;
    edit_->showPatternText(textFromPatterns(patterns));
    updateSortButton();
}

// `patterns_` is not set here: it follows from the text once the box reports the edit.
void FilterEditor::editPatterns(const QStringList& patterns) { edit_->editPatternText(textFromPatterns(patterns)); }

void FilterEditor::setNote(const QString& note, bool isWarning) {
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
    // The style is applied before the warning colour, so that the colour is set last and stands.
    Theme::apply(note_, TextStyle::caption, Emphasis::secondary);
    if (isWarning)
        Theme::setForeground(note_, Theme::color(SystemColor::orange, palette()));
}

// Fewer than two patterns have no order to change.
void FilterEditor::updateSortButton() { sort_->setVisible(patterns_.size() >= 2); }

} // namespace ordel

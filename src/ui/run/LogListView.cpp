/*
 * Keeps a text document in step with a log that is handed over whole on each call to setLines. The
 * call compares the new range of line numbers with the one already shown, then leaves the text
 * alone, builds it anew, or cuts the top and appends the rest. Each line's kind is stored as the
 * user state of its text block, and the margin widget reads it back when it paints, so text and
 * symbols share one source. The remembered list and first number must describe the document
 * exactly, because the next update is planned and measured from them.
 */
#include "ui/run/LogListView.h"

#include "app/OneLineText.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "ui/run/LogListAccessible.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>

namespace ordel {

namespace {

// The symbol stands inset from the edge like the text from the top, in a column of its own; the
// text starts after the document's margin, clear of the symbol.
int symbolInset() { return Theme::spacing(8); }
int symbolColumn() { return Theme::spacing(18); }
int marginWidth() { return symbolInset() + symbolColumn(); }
int textInset() { return Theme::spacing(6); }

} // namespace

/// The strip left of the text where each line's kind symbol is drawn.
class LogKindMargin : public QWidget {
public:
    explicit LogKindMargin(LogListView* view) : QWidget(view), view_(view) {}

protected:
    void paintEvent(QPaintEvent* event) override { view_->paintMargin(event); }

private:
    LogListView* view_;
};

LogListView::LogListView(bool autoScroll, QWidget* parent)
    : QPlainTextEdit(parent), margin_(new LogKindMargin(this)), autoScroll_(autoScroll) {
    setObjectName(QStringLiteral("run.log"));
    LogListAccessible::install();
    setReadOnly(true);
    // This has to follow setReadOnly, which replaces the interaction flags and would take keyboard
    // selection away again.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus);
    setUndoRedoEnabled(false);
    document()->setUndoRedoEnabled(false);
    setFont(Theme::monospaceFont(Theme::font(TextStyle::callout).pointSizeF()));
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(textInset());
    // Reserves the strip in which resizeEvent places the margin widget; without it the text would
    // run beneath the symbols.
    setViewportMargins(marginWidth(), 0, 0, 0);
    connect(this, &QPlainTextEdit::updateRequest, margin_, [this](const QRect& rect, int dy) {
        // The margin is not part of the viewport, so it must follow by hand: a scroll shifts its
        // pixels by the same dy, and any other update repaints just the band at the same height.
        if (dy != 0)
            margin_->scroll(0, dy);
        else
            margin_->update(0, rect.y(), margin_->width(), rect.height());
    });
}

QString LogListView::kindSymbol(LogLine::Kind kind) {
    switch (kind) {
    case LogLine::Kind::info: return QStringLiteral("info.circle");
    case LogLine::Kind::copied: return QStringLiteral("arrow.right.circle.fill");
    case LogLine::Kind::deleted: return QStringLiteral("trash.fill");
    case LogLine::Kind::created: return QStringLiteral("folder.badge.plus");
    case LogLine::Kind::link: return QStringLiteral("link");
    case LogLine::Kind::warning: return QStringLiteral("exclamationmark.triangle.fill");
    case LogLine::Kind::error: return QStringLiteral("xmark.octagon.fill");
    }
    // Reached only by a value that no case names. With no default label, a compiler can still warn
    // when a new kind lacks a case.
    return QStringLiteral("info.circle");
}

QColor LogListView::kindColor(LogLine::Kind kind, const QPalette& palette) {
    switch (kind) {
    case LogLine::Kind::info: return Theme::foreground(Emphasis::secondary, palette);
    case LogLine::Kind::copied:
    case LogLine::Kind::created: return Theme::color(SystemColor::blue, palette);
    case LogLine::Kind::deleted:
    case LogLine::Kind::error: return Theme::color(SystemColor::red, palette);
    case LogLine::Kind::link: return Theme::color(SystemColor::purple, palette);
    case LogLine::Kind::warning: return Theme::color(SystemColor::orange, palette);
    }
    return palette.color(QPalette::Text);
}

QString LogListView::kindName(LogLine::Kind kind) {
    // Indexed by the numeric value of the kind, so the order must match the enum's declaration,
    // and a new kind needs an entry here or the lookup reads past the end.
    static const char* const keys[] = {"log.kind.info", "log.kind.copied", "log.kind.deleted", "log.kind.created",
                                       "log.kind.link", "log.kind.warning", "log.kind.error"};
    return localized(QString::fromLatin1(keys[int(kind)]));
}

bool LogListView::setLines(const QList<LogLine>& lines, qint64 firstLine) {
    const LogListUpdate update = planLogListUpdate({renderedFirst_, rendered_.size()}, firstLine, lines.size());
    if (update.kind == LogListUpdate::Kind::unchanged)
        return false;
    // Selection, first visible block and scroll position are all read before the document is
    // edited, since the edits below move them.
    const QTextCursor before = textCursor();
    TextRange selection{before.selectionStart(), before.selectionEnd() - before.selectionStart()};
    const int firstVisible = firstVisibleBlock().blockNumber();
    const bool hadSelection = before.hasSelection();
    const bool wasAtEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    if (update.kind == LogListUpdate::Kind::rebuild) {
        rebuild(lines);
    } else {
        // Measured on the old list, which still matches the document here; rendered_ is replaced
        // only after the edits.
        const qsizetype removed = leadingCharacters(rendered_, update.dropLines);
        dropTop(removed);
        append(lines, update.appendFrom);
        if (removed > 0) {
            selection = shiftedSelection(selection, removed);
            QTextCursor after(document());
            after.setPosition(int(selection.start));
            after.setPosition(int(selection.start + selection.length), QTextCursor::KeepAnchor);
            setTextCursor(after);
            // The same line stays on top: with block 40 first and 15 lines dropped, block 25 is
            // wanted. If the top line itself was dropped, the result is clamped to 0.
            const int target = std::max(0, firstVisible - int(update.dropLines));
            // The scroll bar of a plain text edit counts laid-out lines, not blocks, so a block
            // number would land too high once earlier lines wrap.
            verticalScrollBar()->setValue(document()->findBlockByNumber(target).firstLineNumber());
            if (selection.length > 0)
                ensureCursorVisible();
        }
    }
    rendered_ = lines;
    renderedFirst_ = firstLine;
    // Following the run stops while the user reads further up or holds a selection.
    if (autoScroll_ && !hadSelection && wasAtEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    margin_->update();
    return true;
}

void LogListView::append(const QList<LogLine>& lines, qsizetype from) {
    // The document ends in an empty block, either the one left by clear() or the one opened after
    // the last line. Each pass fills that block and opens the next, so later calls continue
    // without a gap.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    QTextCharFormat plain;
    QTextCharFormat error;
    // The colour is fixed in the text when it is inserted; a later palette change does not
    // recolour lines already there.
    error.setForeground(Theme::color(SystemColor::red, palette()));
    for (qsizetype i = from; i < lines.size(); ++i) {
        const LogLine& line = lines[i];
        // A paragraph break inside a message would split its line and shift every later symbol.
        cursor.block().setUserState(int(line.kind));
        // The format is passed for ordinary lines too, otherwise text after an error would inherit
        // its red.
        cursor.insertText(oneLineText(line.text), line.kind == LogLine::Kind::error ? error : plain);
        cursor.insertBlock();
    }
    cursor.endEditBlock();
}

void LogListView::rebuild(const QList<LogLine>& lines) {
    document()->clear();
    append(lines, 0);
}

// The count must end just behind a paragraph break, and each break takes one position: dropping
// "ab" and "cde" means 3 + 4 = 7 characters. A wrong count would leave part of a line at the top.
void LogListView::dropTop(qsizetype characters) {
    if (characters <= 0)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(0);
    cursor.setPosition(int(characters), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void LogListView::paintMargin(QPaintEvent* event) {
    QPainter painter(margin_);
    painter.fillRect(event->rect(), palette().brush(QPalette::Base));
    // A little smaller than the line, so the symbols of consecutive lines stand apart.
    const int side = std::min(symbolColumn(), fontMetrics().height() - Theme::spacing(3));
    QTextBlock block = firstVisibleBlock();
    // The content offset turns document coordinates into viewport ones, which the margin shares
    // vertically because the viewport has no top margin.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        // The empty block at the end keeps the default state of -1 and gets no symbol.
        if (block.isVisible() && block.userState() >= 0 && top + height >= event->rect().top()) {
            const auto kind = LogLine::Kind(block.userState());
            // Painted, not a pixmap made beforehand, so the symbol is as sharp as the screen.
            const QRect place(symbolInset() + (symbolColumn() - side) / 2,
                              top + (fontMetrics().height() - side) / 2, side, side);
            symbolIcon(kindSymbol(kind), kindColor(kind, palette())).paint(&painter, place);
        }
        top += height;
        block = block.next();
    }
}

void LogListView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect contents = contentsRect();
    margin_->setGeometry(contents.left(), contents.top(), marginWidth(), contents.height());
}

void LogListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QMimeData* LogListView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    // Only plain text is offered, so pasting elsewhere brings neither the font nor the red of
    // error lines.
    data->setText(textCursor().selection().toPlainText());
    return data;
}

} // namespace ordel

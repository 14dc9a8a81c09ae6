/*
 * Presents the log view as read-only text in which a line's kind is spoken before its text.
 * Offsets from assistive technologies go through toView before they reach a text cursor, and
 * cursor positions go back through toSpoken. Both rest on lineStarts, a cache of where each line
 * begins in the spoken text, and on the prefix lengths, so text, characterCount and the two
 * mappings must agree on prefixes and line breaks.
 */
#include "ui/run/LogListAccessible.h"

#include "ui/run/LogListView.h"

#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace ordel {

namespace {

// Null tells Qt that this factory does not serve the class, and Qt goes on to the others.
QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(LogListView::staticMetaObject.className()))
        if (auto* view = qobject_cast<LogListView*>(object))
            return new LogListAccessible(view);
    return nullptr;
}

} // namespace

LogListAccessible::LogListAccessible(LogListView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

void LogListAccessible::install() {
    // The initialiser of a static local runs once, so the factory is registered once however many
    // views call this.
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

LogListView* LogListAccessible::view() const { return static_cast<LogListView*>(widget()); }

// The text interface is a second base class at its own address within the object, so the pointer
// must be cast to it before it becomes a void pointer.
void* LogListAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LogListAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString LogListAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value)
        return text(0, characterCount());
    return QAccessibleWidget::text(kind);
}

// A line's kind is kept in its block's user state. Qt gives -1 for a block where none was set, and
// such a line has no prefix.
QString LogListAccessible::prefix(int block) const {
    const int kind = view()->document()->findBlockByNumber(block).userState();
    return kind < 0 ? QString() : LogListView::kindName(LogLine::Kind(kind)) + QStringLiteral(", ");
}

int LogListAccessible::prefixLength(int block) const { return int(prefix(block).size()); }

// A line starts at its view position plus the prefixes of the lines before it. With "ab" and "cd",
// both spoken with the seven characters "Error, ", the view positions 0 and 3 become 0 and 10.
const std::vector<int>& LogListAccessible::lineStarts() const {
    const QTextDocument* document = view()->document();
    if (builtForRevision_ == document->revision() && int(lineStarts_.size()) == document->blockCount())
        return lineStarts_;
    lineStarts_.clear();
    lineStarts_.reserve(size_t(document->blockCount()));
    int prefixes = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        lineStarts_.push_back(block.position() + prefixes);
        prefixes += prefixLength(block.blockNumber());
    }
    builtForRevision_ = document->revision();
    return lineStarts_;
}

// In the example of lineStarts, view position 4, before the "d", becomes 10 + 7 + 4 - 3 = 18.
int LogListAccessible::toSpoken(int position) const {
    const QTextBlock block = view()->document()->findBlock(position);
    if (!block.isValid())
        return characterCount();
    return lineStarts()[size_t(block.blockNumber())] + prefixLength(block.blockNumber()) + position - block.position();
}

// The line is the last one starting at or before the offset. In the same example 18 falls in the
// second line, 18 - 10 - 7 = 1 character in, which is view position 4. Offset 12 lies in the
// prefix and gives 3. Offsets below zero or past the end are held to the text's limits.
int LogListAccessible::toView(int offset) const {
    const std::vector<int>& starts = lineStarts();
    if (starts.empty())
        return 0;
    const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    const int blockNumber = int(std::max<std::ptrdiff_t>(0, after - starts.begin() - 1));
    const QTextBlock block = view()->document()->findBlockByNumber(blockNumber);
    // An offset within a kind's name stands for the start of its line's text.
    const int within = std::clamp(offset - starts[size_t(blockNumber)] - prefixLength(blockNumber), 0, block.length() - 1);
    return block.position() + within;
}

// A block's length counts its separator, which is not spoken after the last line, hence the 1
// taken off: 10 + 7 + 3 - 1 = 19 in the example. A document has at least one block, so last is not
// negative.
int LogListAccessible::characterCount() const {
    const QTextDocument* document = view()->document();
    const std::vector<int>& starts = lineStarts();
    const int last = document->blockCount() - 1;
    return starts[size_t(last)] + prefixLength(last) + document->lastBlock().length() - 1;
}

QString LogListAccessible::text(int startOffset, int endOffset) const {
    QString spoken;
    for (QTextBlock block = view()->document()->begin(); block.isValid(); block = block.next()) {
        spoken += prefix(block.blockNumber()) + block.text();
        // This line break stands for the block separator that view positions count; without it the
        // offsets of later lines would be wrong.
        if (block.next().isValid())
            spoken += QLatin1Char('\n');
    }
    const int start = std::clamp(startOffset, 0, int(spoken.size()));
    // An end before the start is raised to the start and gives an empty text.
    const int end = std::clamp(endOffset, start, int(spoken.size()));
    return spoken.mid(start, end - start);
}

// The view has at most one selection, so an index other than 0 yields the empty range 0 to 0.
void LogListAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = view()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    *startOffset = toSpoken(cursor.selectionStart());
    *endOffset = toSpoken(cursor.selectionEnd());
}

int LogListAccessible::selectionCount() const { return view()->textCursor().hasSelection() ? 1 : 0; }

// With a single selection to hold, adding one replaces the present one.
void LogListAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void LogListAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex != 0)
        return;
    // textCursor returns a copy, so the change shows only once it is set on the view again.
    QTextCursor cursor = view()->textCursor();
    cursor.clearSelection();
    view()->setTextCursor(cursor);
}

void LogListAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0)
        return;
    QTextCursor cursor(view()->document());
    // The start becomes the anchor and the end the caret.
    cursor.setPosition(toView(startOffset));
    cursor.setPosition(toView(endOffset), QTextCursor::KeepAnchor);
    view()->setTextCursor(cursor);
}

int LogListAccessible::cursorPosition() const { return toSpoken(view()->textCursor().position()); }

void LogListAccessible::setCursorPosition(int position) {
    QTextCursor cursor(view()->document());
    cursor.setPosition(toView(position));
    view()->setTextCursor(cursor);
}

// The caret's rectangle gives the place and height, and the character's advance the width. An
// offset within a prefix gives the rectangle of the line's first character.
QRect LogListAccessible::characterRect(int offset) const {
    QTextCursor cursor(view()->document());
    cursor.setPosition(toView(offset));
    const QRect caret = view()->cursorRect(cursor);
    const QChar character = view()->document()->characterAt(cursor.position());
    const QRect shown(caret.topLeft(), QSize(view()->fontMetrics().horizontalAdvance(character), caret.height()));
    return shown.translated(view()->viewport()->mapToGlobal(QPoint(0, 0)));
}

int LogListAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint inViewport = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(inViewport))
        return -1;
    return toSpoken(view()->cursorForPosition(inViewport).position());
}

void LogListAccessible::scrollToSubstring(int startIndex, int endIndex) {
    Q_UNUSED(endIndex);
    const QTextBlock block = view()->document()->findBlock(toView(startIndex));
    QTextCursor cursor(block);
    // A line whose start is already wholly in view is not moved.
    if (!view()->viewport()->rect().contains(view()->cursorRect(cursor)))
        view()->verticalScrollBar()->setValue(block.firstLineNumber());
}

QString LogListAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}

} // namespace ordel

// The run log view on a real text widget: appends leave the selection alone, a cut at the top
// keeps the selection on the same characters, a new log rebuilds the text, copies are plain
// text without symbols, and Return goes to the window.

#include "TestMain.h"
#include "kit/testing/PointerInput.h"
#include "ui/run/LogListView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace ordel;

namespace {

// Feeds LogListView successive snapshots through setLines and checks the resulting text,
// selection, scroll position, accessible text and clipboard. The second argument of setLines is
// the number of the list's first line: a higher number than before means lines were cut at the
// top, and the same number with a longer list means an append. Its result tells whether anything
// changed. The helpers build the lines and set or read the selection in document offsets, where
// each line takes its length plus one for the break.
QList<LogLine> linesOf(const QStringList& texts, LogLine::Kind kind = LogLine::Kind::copied) {
    QList<LogLine> lines;
    for (const QString& text : texts)
        lines << LogLine{text, kind};
    return lines;
}

void select(LogListView& view, int start, int length) {
    QTextCursor cursor(view.document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    // textCursor-style cursors are separate objects, so the view's selection moves only once the
    // cursor is handed back.
    view.setTextCursor(cursor);
}

QString selected(const LogListView& view) { return view.textCursor().selectedText(); }

} // namespace

class TestLogListView : public QObject {
    Q_OBJECT
private slots:
    void emptyListsChangeNothing() {
        LogListView view(true);
        QVERIFY(!view.setLines({}, 0));
        // An empty QTextDocument still counts its final paragraph separator, hence 1 and not 0.
        QCOMPARE(view.document()->characterCount(), 1);
    }

    void appendKeepsTheSelection() {
        LogListView view(true);
        QVERIFY(view.setLines(linesOf({"alpha", "beta"}), 0));
        QCOMPARE(view.toPlainText(), QStringLiteral("alpha\nbeta\n"));
        // "alpha" and its break fill offsets 0 to 5, so "beta" starts at 6.
        select(view, 6, 4);
        QVERIFY(view.setLines(linesOf({"alpha", "beta", "gamma"}), 0));
        QCOMPARE(view.toPlainText(), QStringLiteral("alpha\nbeta\ngamma\n"));
        QCOMPARE(selected(view), QStringLiteral("beta"));
        QVERIFY(!view.setLines(linesOf({"alpha", "beta", "gamma"}), 0));
    }

    void cutAtTheTopKeepsTheSelection() {
        LogListView view(false);
        view.setLines(linesOf({"a", "b", "cccc", "d"}), 10);
        // "a" and "b" with their breaks take offsets 0 to 3, so "cccc" starts at 4 and the
        // selection covers 5 to 7.
        select(view, 5, 3); // "ccc" of "cccc"
        // Going from 10 to 12 drops "a" and "b" while "e" is appended in the same call. The four
        // characters removed shift the selection to start at 1.
        QVERIFY(view.setLines(linesOf({"cccc", "d", "e"}), 12));
        QCOMPARE(view.toPlainText(), QStringLiteral("cccc\nd\ne\n"));
        QCOMPARE(selected(view), QStringLiteral("ccc"));
    }

    void selectionInsideTheCutBecomesEmpty() {
        LogListView view(false);
        view.setLines(linesOf({"one", "two", "three"}), 0);
        select(view, 1, 2);
        view.setLines(linesOf({"three", "four"}), 2);
        QVERIFY(!view.textCursor().hasSelection());
        // The selected "ne" lay in a removed line, so the cursor collapses to the start of what
        // remains.
        QCOMPARE(view.textCursor().position(), 0);
    }

    void aNewLogRebuilds() {
        LogListView view(false);
        view.setLines(linesOf({"old one", "old two"}), 0);
        // A new log is numbered after the old one, so no line of the old one stays.
        QVERIFY(view.setLines(linesOf({"plan"}, LogLine::Kind::info), 2));
        QCOMPARE(view.toPlainText(), QStringLiteral("plan\n"));
        QVERIFY(view.setLines({}, 3));
        QCOMPARE(view.toPlainText(), QString());
    }

    void followsTheEndUnlessScrolledAway() {
        LogListView view(true);
        view.resize(300, 120);
        view.show();
        // The scroll range depends on the laid-out size, so the window must be shown before the
        // bar is read.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStringList texts;
        for (int i = 0; i < 50; ++i)
            texts << QString::number(i);
        view.setLines(linesOf(texts), 0);
        QScrollBar* bar = view.verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // The << operator changes texts itself, so "50" is still in the list when "51" is added
        // below.
        view.setLines(linesOf(texts << "50"), 0);
        QCOMPARE(bar->value(), bar->maximum());
        bar->setValue(3);
        view.setLines(linesOf(texts << "51"), 0);
        QCOMPARE(bar->value(), 3);
        // A cut at the top keeps the same lines in view.
        view.setLines(linesOf(texts.mid(2)), 2);
        // The bar counts lines here: with two lines gone from the top, the line that was at 3 is
        // now at 1.
        QCOMPARE(bar->value(), 1);
    }

    // A name holding a carriage return or a paragraph separator must not split its line: that
    // would shift every later symbol and every cut at the top.
    void namesThatEndParagraphsStayOneLine() {
        LogListView view(false);
        view.setLines(linesOf({"a\rb", QString("c\u2029d"), "e"}), 0);
        // Three lines plus the empty block after the last break make 4. Left raw, the carriage
        // return and U+2029 would each start another block.
        QCOMPARE(view.document()->blockCount(), 4);
        QCOMPARE(view.document()->firstBlock().text(), QStringLiteral("a\\rb"));
        QCOMPARE(view.document()->firstBlock().next().text(), QStringLiteral("c\\u2029d"));
        // The last block is the empty one, so "e" is in the block before it.
        select(view, view.document()->lastBlock().previous().position(), 1); // "e"
        // The cut must remove the escaped first line, 4 characters plus its break, and not the 3
        // characters of the raw name; otherwise the selection would slip off "e".
        view.setLines(linesOf({QString("c\u2029d"), "e", "f"}), 1);
        QCOMPARE(selected(view), QStringLiteral("e"));
    }

    // Assistive technologies read each line with its kind's name first.
    void linesReadWithTheirKind() {
        LogListView view(false);
        view.setLines({{"Photos/a.jpg", LogLine::Kind::copied}, {"No space left", LogLine::Kind::error}}, 0);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(accessible && accessible->textInterface());
        QAccessibleTextInterface* text = accessible->textInterface();
        const QString copied = LogListView::kindName(LogLine::Kind::copied);
        const QString error = LogListView::kindName(LogLine::Kind::error);
        const QString spoken = copied + ", Photos/a.jpg\n" + error + ", No space left\n";
        // The spoken text is longer than the document by each line's kind name and ", ", so
        // offsets need converting in both directions.
        QCOMPARE(text->characterCount(), spoken.size());
        QCOMPARE(text->text(0, text->characterCount()), spoken);
        int start = 0, end = 0;
        // An offset in the middle of the second line must yield that whole line, kind name and
        // break included.
        QCOMPARE(text->textAtOffset(int(spoken.indexOf("space")), QAccessible::LineBoundary, &start, &end),
                 error + ", No space left\n");
        // The view's selection, in the spoken text's offsets, and back.
        select(view, int(QStringLiteral("Photos/a.jpg\n").size()), 2); // "No"
        text->selection(0, &start, &end);
        QCOMPARE(spoken.mid(start, end - start), QStringLiteral("No"));
        // The end offset is exclusive: the start plus the 5 characters of "a.jpg".
        text->setSelection(0, int(spoken.indexOf("a.jpg")), int(spoken.indexOf("a.jpg")) + 5);
        QCOMPARE(selected(view), QStringLiteral("a.jpg"));
    }

    void kindsAndColours() {
        LogListView view(false);
        view.setLines({{"fine", LogLine::Kind::copied}, {"broken", LogLine::Kind::error}}, 0);
        const QTextBlock first = view.document()->firstBlock();
        // Each block carries its line's kind as its user state.
        QCOMPARE(LogLine::Kind(first.userState()), LogLine::Kind::copied);
        QCOMPARE(LogLine::Kind(first.next().userState()), LogLine::Kind::error);
        const QColor red = first.next().begin().fragment().charFormat().foreground().color();
        QCOMPARE(red, LogListView::kindColor(LogLine::Kind::error, view.palette()));
        // A copied line sets no foreground of its own, so it takes the widget's normal text
        // colour.
        QVERIFY(!first.begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
    }

    void copiesPlainText() {
        LogListView view(false);
        view.setLines({{"first line", LogLine::Kind::info}, {"two\nparts", LogLine::Kind::error}}, 0);
        view.selectAll();
        view.copy();
        const QString copied = QApplication::clipboard()->text();
        QCOMPARE(copied, QStringLiteral("first line\ntwo\\nparts\n")); // as shown: one line each
        QVERIFY(!copied.contains(QChar::ObjectReplacementCharacter));
        QVERIFY(!QApplication::clipboard()->mimeData()->hasHtml());
    }

    void keepsNoUndoHistory() {
        LogListView view(false);
        // First numbers run 0, 2, 4, 6, 8 with two lines each, so every round after the first
        // replaces the whole text, edits that an undo stack would otherwise keep.
        for (int i = 0; i < 5; ++i)
            view.setLines(linesOf({"x", "y"}), i * 2);
        QVERIFY(!view.document()->isUndoRedoEnabled());
        QCOMPARE(view.document()->availableUndoSteps(), 0);
    }

    void returnGoesToTheWindow() {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* log = new LogListView(false, &dialog);
        auto* close = new QPushButton("Close", &dialog);
        // A dialog presses its default button on Return only if the focused widget lets the key
        // through.
        close->setDefault(true);
        layout->addWidget(log);
        layout->addWidget(close);
        log->setLines(linesOf({"a"}), 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(log->focusPolicy(), Qt::ClickFocus);
        // Under ClickFocus the Tab key does not reach the log, so a click gives it the focus
        // before Return is sent.
        ORDEL_CLICK(log->viewport());
        bool pressed = false;
        connect(close, &QPushButton::clicked, this, [&pressed] { pressed = true; });
        QTest::keyClick(log, Qt::Key_Return);
        QVERIFY(pressed);
    }
};

ORDEL_TEST_MAIN(TestLogListView)
#include "TestLogListView.moc"

#pragma once

#include <QAccessibleWidget>

#include <vector>

namespace ordel {

class LogListView;

/// What assistive technologies read of the run log: each line as its kind's name, a comma and
/// a blank before its text ("Error, Could not copy …"), since the kind is drawn as a symbol
/// beside the text and is no character of it. Offsets of this text are mapped to and from the
/// view's own, so the caret, selections and character positions follow the view.
class LogListAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogListAccessible(LogListView* view);

    /// Makes every log view answer with this interface; called by the view.
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    LogListView* view() const;
    /// Where each line begins in the spoken text, and its spoken prefix's length; built again
    /// after every change of the view's text.
    const std::vector<int>& lineStarts() const;
    int prefixLength(int block) const;
    QString prefix(int block) const;
    int toSpoken(int position) const;
    int toView(int offset) const;

    mutable std::vector<int> lineStarts_;
    mutable int builtForRevision_ = -1;
};

} // namespace ordel

#pragma once

#include "app/LogListUpdate.h"
#include "model/LogLine.h"

#include <QList>
#include <QPlainTextEdit>

namespace ordel {

/// The run log as read-only text: one paragraph per line in a monospaced font, error lines in
/// red, and the kind of each line as a small coloured symbol in a margin beside the text, so the
/// symbols are never part of what is selected or copied.
///
/// It follows a list that grows at its end and is cut at its top: the lines that left the top
/// are deleted and the new ones appended, the rest of the text is never touched, and a
/// selection stays on the same characters. Focus comes from a click only; Return and Enter go
/// to the window, so a sheet's default button still answers them. Assistive technologies read
/// each line with its kind's name first (`LogListAccessible`).
class LogListView : public QPlainTextEdit {
    Q_OBJECT
public:
    /// With `autoScroll`, an update that changed the text shows the end, unless text is selected
    /// or the user has scrolled away from the end.
    explicit LogListView(bool autoScroll, QWidget* parent = nullptr);

    /// Shows `lines`, the first of them numbered `firstLine` (`AppState::syncLogFirstLine`).
    /// Returns whether the text changed.
    bool setLines(const QList<LogLine>& lines, qint64 firstLine);
    const QList<LogLine>& lines() const { return rendered_; }

    static QString kindSymbol(LogLine::Kind kind);
    static QColor kindColor(LogLine::Kind kind, const QPalette& palette);
    static QString kindName(LogLine::Kind kind);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    friend class LogKindMargin;
    void append(const QList<LogLine>& lines, qsizetype from);
    void rebuild(const QList<LogLine>& lines);
    void dropTop(qsizetype characters);
    void paintMargin(QPaintEvent* event);

    QWidget* margin_;
    bool autoScroll_;
    QList<LogLine> rendered_;
    qint64 renderedFirst_ = 0;
};

} // namespace ordel

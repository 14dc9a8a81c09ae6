/*
 * Shows a text in the room the label has, cutting it where it is too wide, and keeps the whole of
 * it in `fullText_`. Setters, resizes and font changes all lead to `elide`, which measures the
 * room and sets the label's text from the whole, never from an earlier cut. The size hints read
 * the whole text too, so cutting does not shrink what the label asks for. Copying looks for the
 * cut in the shown text to translate a selection back. The free functions below do the measuring
 * and need no label.
 */
#include "kit/ElidedLabel.h"

#include "model/Texts.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBoundaryFinder>

#include <cmath>
#include <optional>

namespace ordel {

namespace {

/// The whole advance rounded up: a width rounded down would cut the text at its own size.
int naturalWidth(const QFontMetricsF& metrics, const QString& text) {
    return int(std::ceil(metrics.horizontalAdvance(text)));
}

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : ElidedLabel(QString(), parent) {}

ElidedLabel::ElidedLabel(const QString& fullText, QWidget* parent) : QLabel(parent) {
    // A file name such as "<b>notes</b>" is shown as typed, never as markup.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(fullText);
}

void ElidedLabel::setFullText(const QString& text) {
    // A single text drops an earlier pair, which `elide` would otherwise go on showing.
    sides_.reset();
    fullText_ = text;
    setToolTip(text);
    elide();
    updateGeometry();
}

void ElidedLabel::setFullText(const QString& first, const QString& joiner, const QString& second) {
    setFullText(first + joiner + second);
    // Set after the call above, which clears `sides_`; the second `elide` then cuts the text as a
    // pair.
    sides_ = Sides{first, joiner, second};
    elide();
}

void ElidedLabel::setCut(Cut cut) {
    cut_ = cut;
    elide();
    updateGeometry();
}

QStringList ElidedLabel::lines() const {
    // A name keeps the line breaks it was written with; a location is one line.
    return cut_ == Cut::end ? fullText_.split(u'\n') : QStringList{fullText_};
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    int textWidth = 0;
    for (const QString& line : lines())
        textWidth = std::max(textWidth, naturalWidth(metrics, line));
    const QMargins margins = contentsMargins();
    return {textWidth + margins.left() + margins.right() + 2 * margin(), minimumSizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // Counts the lines of the whole text, so the height does not depend on the cut: three lines
    // take one font height and two line spacings.
    const int textHeight = fontMetrics().height() + int(lines().size() - 1) * fontMetrics().lineSpacing();
    return {0, textHeight + margins.top() + margins.bottom() + 2 * margin()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
        updateGeometry();
    }
}

void ElidedLabel::keyPressEvent(QKeyEvent* event) {
    // Caught before `QLabel` sees the key, as it would copy the text that shows.
    if (isSelectable() && event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ElidedLabel::contextMenuEvent(QContextMenuEvent* event) {
    // The label's own menu would copy the text as cut.
    if (!isSelectable())
        return QLabel::contextMenuEvent(event);
    QMenu menu(this);
    menu.addAction(localized("action.copy"), this, &ElidedLabel::copySelection);
    menu.exec(event->globalPos());
}

void ElidedLabel::copySelection() const {
    // Only the place and length of the selection are used; the characters come from
    // `uncutSelection`.
    QGuiApplication::clipboard()->setText(
        hasSelectedText() ? uncutSelection(fullText_, text(), selectionStart(), int(selectedText().size())) : fullText_);
}

void ElidedLabel::elide() {
    const int room = std::max(0, contentsRect().width() - 2 * margin());
    const QFontMetricsF metrics(font());
    // A pair is cut side by side whatever `cut_` says.
    if (sides_) {
        setText(elidedPair(metrics, sides_->first, sides_->joiner, sides_->second, room));
    } else if (cut_ == Cut::end) {
        QStringList cut;
        for (const QString& line : lines())
            cut << metrics.elidedText(line, Qt::ElideRight, room);
        setText(cut.join(u'\n'));
    } else {
        setText(cutInTheMiddle(fullText_, metrics, room));
    }
}

QString cutInTheMiddle(const QString& text, const QFontMetricsF& metrics, qreal room) {
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    const QString ellipsis = QStringLiteral("…");
    if (metrics.horizontalAdvance(ellipsis) > room)
        return {};
    QList<qsizetype> bounds; // of the characters as a reader sees them
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    // Collects every boundary from 0 to the end of the text, after which the finder returns -1.
    // Three characters give four bounds, hence the `- 1` in `count`.
    for (qsizetype at = 0; at >= 0; at = characters.toNextBoundary())
        bounds << at;
    const qsizetype count = bounds.size() - 1;
    const auto keeping = [&](qsizetype kept) {
        // Of 10 characters with 5 kept, the start ends at `bounds[3]` and the end begins at
        // `bounds[8]`: three and two.
        return text.left(bounds[(kept + 1) / 2]) + ellipsis + text.mid(bounds[count - kept / 2]);
    };
    // Keeping more never makes the text narrower, so the most that fit is found by halving.
    // Qt's own cut takes characters off both ends in pairs and can leave two of them unused.
    qsizetype fits = 0, tooMany = count;
    // `fits` is a count known to fit, beginning with the bare "…" checked above; `tooMany` is one
    // that does not, beginning with the whole text. The loop stops when they are neighbours.
    while (tooMany - fits > 1) {
        const qsizetype tried = (fits + tooMany) / 2;
        (metrics.horizontalAdvance(keeping(tried)) <= room ? fits : tooMany) = tried;
    }
    return keeping(fits);
}

namespace {

/// Where the "…" of `shown` stands in for a middle part of `full`; none when `shown` is not cut.
std::optional<int> cutAt(const QString& full, const QString& shown) {
    if (shown == full)
        return std::nullopt;
    // The length without the "…". A cut text keeps fewer characters than `full` has.
    const int kept = int(shown.size()) - 1;
    // The text may contain a "…" of its own, so each one is tried until what stands before it
    // begins `full` and what follows ends it.
    for (int at = int(shown.indexOf(u'…')); at >= 0; at = int(shown.indexOf(u'…', at + 1)))
        if (kept < full.size() && full.startsWith(QStringView(shown).left(at))
            && full.endsWith(QStringView(shown).mid(at + 1)))
            return at;
    return std::nullopt;
}

} // namespace

QString uncutSelection(const QString& full, const QString& shown, int start, int length) {
    if (start < 0 || length <= 0)
        return {};
    const std::optional<int> cut = cutAt(full, shown);
    if (!cut)
        return shown.mid(start, length);
    // For "abcdefgyz" shown as "abc…yz", 9 - 6 + 1 = 4 characters are hidden. Position 3, before
    // the "…", stays 3, and position 4, after it, becomes 7. Selecting "c…" thus gives "cdefg".
    const int hidden = int(full.size() - shown.size()) + 1;
    const auto inFull = [&](int at) { return at <= *cut ? at : at - 1 + hidden; };
    return full.mid(inFull(start), inFull(start + length) - inFull(start));
}

SideWidths shareRoom(int firstNatural, int secondNatural, int room) {
    const int first = std::max(0, firstNatural), second = std::max(0, secondNatural);
    room = std::max(0, room);
    if (first + second <= room)
        return {first, second};
    const int half = room / 2;
    // With 100 pixels, widths of 30 and 200 become 30 and 70.
    if (first <= half)
        return {first, room - first};
    // Compared with the larger half: of 101 pixels the second text may need 51 and still stay
    // whole, leaving 50 to the first.
    if (second <= room - half)
        return {room - second, second};
    return {half, room - half};
}

QString elidedPair(const QFontMetricsF& metrics, const QString& first, const QString& joiner, const QString& second,
                   qreal room) {
    const QString whole = first + joiner + second;
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    // A joiner wider than the room makes this negative; `shareRoom` takes it as 0, and only the
    // joiner is left.
    const SideWidths widths = shareRoom(naturalWidth(metrics, first), naturalWidth(metrics, second),
                                        int(room - metrics.horizontalAdvance(joiner)));
    return cutInTheMiddle(first, metrics, widths.first) + joiner + cutInTheMiddle(second, metrics, widths.second);
}

} // namespace ordel

#pragma once

#include <QLabel>
#include <QStringList>

#include <optional>

class QFontMetricsF;

namespace ordel {

/// The one way to show a path, host or remote name on one line, and a name that may not fit.
/// Where the text is wider than the label a location is cut in the middle ("Pictures/Hol…/2024
/// Summer"), so both the start (the volume, the server) and the end (the folder itself) stay
/// readable; a name is cut at its end (`Cut::end`). The tooltip holds the whole text (a tooltip
/// set afterwards replaces it).
///
/// Give the text with `setFullText`: `text()` is what shows now, `fullText()` the whole. Its
/// natural width (`sizeHint`) fits the whole text, and it can shrink to nothing, so a layout
/// gives it what it needs while there is room and cuts it once there is not. Any text style or
/// emphasis from `Theme::apply` works; the text is re-cut when the font or width changes.
/// Two such texts side by side share their room with `shareRoom`.
///
/// Made selectable (`Qt::TextSelectableByMouse`), Copy — the key or the context menu — gives the
/// text a selection stands for, the part the cut hides included, or the whole text when nothing
/// is selected.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    /// Where a text too wide is cut: in the middle (a location), or at its end (a name, told
    /// apart by its start; each line of it on its own).
    enum class Cut { middle, end };

    explicit ElidedLabel(QWidget* parent = nullptr);
    explicit ElidedLabel(const QString& fullText, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    /// Two locations joined on one line ("Pictures → nas:/backup"): where they do not fit, each
    /// is cut in the middle to its share of the room (`shareRoom`), so the joiner and the ends
    /// of both stay in sight.
    void setFullText(const QString& first, const QString& joiner, const QString& second);
    const QString& fullText() const { return fullText_; }
    void setCut(Cut cut);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void elide();
    /// The lines of the text, each cut on its own.
    QStringList lines() const;
    bool isSelectable() const { return textInteractionFlags() & Qt::TextSelectableByMouse; }
    void copySelection() const;

    struct Sides {
        QString first, joiner, second;
    };

    QString fullText_;
    std::optional<Sides> sides_;
    Cut cut_ = Cut::middle;
};

/// `text` cut in the middle to fit `room` pixels of `metrics`: as many whole characters as fit
/// (never half of a surrogate pair or a letter without its accents), the start keeping one more
/// than the end when their count is odd, joined by "…". The whole text when it fits, nothing
/// when not even the "…" does.
QString cutInTheMiddle(const QString& text, const QFontMetricsF& metrics, qreal room);

/// The part of `full` that a selection of `length` characters from `start` in `shown` stands for,
/// where `shown` is `full` or `full` cut in the middle: a selection across the "…" takes in
/// everything the cut left out. Empty for an empty selection.
QString uncutSelection(const QString& full, const QString& shown, int start, int length);

/// The widths two texts shown side by side get of `room`.
struct SideWidths {
    int first = 0;
    int second = 0;
};

/// Both texts keep their natural widths when they fit together. Otherwise a text that needs at
/// most half the room keeps its width and the other gets the rest; two wide texts get half each
/// (the second the odd pixel). A short text thus never leaves a gap beside a long one that is cut.
SideWidths shareRoom(int firstNatural, int secondNatural, int room);

/// `first`, `joiner` and `second` on one line `room` pixels wide in `metrics`: whole when they
/// fit, else each side cut in the middle (`cutInTheMiddle`) to the width `shareRoom` gives it
/// beside the joiner.
QString elidedPair(const QFontMetricsF& metrics, const QString& first, const QString& joiner, const QString& second,
                   qreal room);

} // namespace ordel

/*
 * Keeps the whole name in `fullText_` and gives the button only as much of it as fits. A resize, a
 * font change or a style change measures the room again and cuts the name anew. The size hints are
 * worked out from the whole name or from none, so a cut text never feeds back into the layout.
 */
#include "kit/ElidedCheckBox.h"

#include "kit/ElidedLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionButton>

namespace ordel {

namespace {

/// A button's text reads "&" as the mark of a mnemonic; a name shows it as written.
QString asButtonText(QString text) {
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

ElidedCheckBox::ElidedCheckBox(const QString& fullText, QWidget* parent) : QCheckBox(parent), fullText_(fullText) {
    setToolTip(fullText);
    setAccessibleName(fullText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    elide();
}

QString ElidedCheckBox::shownText() const {
    // Undoes `asButtonText`: the button's "R&&D" reads "R&D" again.
    return QString(text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QSize ElidedCheckBox::sizeFor(const QString& shown) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style measures the text given here, not the one the button holds now.
    option.text = shown;
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, shown);
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, textSize, this);
}

QSize ElidedCheckBox::sizeHint() const { return sizeFor(fullText_); }

QSize ElidedCheckBox::minimumSizeHint() const { return sizeFor(QString()); }

void ElidedCheckBox::resizeEvent(QResizeEvent* event) {
    QCheckBox::resizeEvent(event);
    elide();
}

void ElidedCheckBox::changeEvent(QEvent* event) {
    QCheckBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedCheckBox::elide() {
    QStyleOptionButton option;
    initStyleOption(&option);
    const int room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).width();
    const QString shown = cutInTheMiddle(fullText_, QFontMetricsF(font()), room);
    // Setting a text asks for a new layout, so an unchanged cut is left alone.
    if (shown != shownText())
        setText(asButtonText(shown));
}

} // namespace ordel

/*
 * Maps a job's optional result to a symbol, tone and tooltip, keeps that outcome, and draws it
 * again whenever the result, the font or the palette changes.
 */
#include "ui/main/JobOutcomeIcon.h"

#include "kit/Labels.h"
#include "kit/ToneColor.h"
#include "model/Texts.h"

#include <QEvent>
#include <QFontMetrics>

namespace ordel {

JobOutcomeIcon::JobOutcomeIcon(QWidget* parent) : QLabel(parent), outcome_(jobOutcome(std::nullopt)) {
    setObjectName(QStringLiteral("job.outcome"));
    redraw();
}

void JobOutcomeIcon::setResult(const std::optional<SyncResult>& result) {
    outcome_ = jobOutcome(result);
    redraw();
}

void JobOutcomeIcon::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Side and colour are computed at each redraw, so a new font or palette shows only after one.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        redraw();
}

void JobOutcomeIcon::redraw() {
    // The symbol takes the height of the text style it stands in.
    const int side = QFontMetrics(font()).height();
    showSymbol(this, outcome_.symbol, toneColor(outcome_.tone, palette()), side);
    setToolTip(localized(outcome_.tooltipKey));
}

} // namespace ordel

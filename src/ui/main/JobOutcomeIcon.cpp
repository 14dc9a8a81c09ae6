#include "ui/main/JobOutcomeIcon.h"

#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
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

QColor JobOutcomeIcon::toneColor(SymbolTone tone, const QPalette& palette) {
    switch (tone) {
    case SymbolTone::secondary: return Theme::foreground(Emphasis::secondary, palette);
    case SymbolTone::tertiary: return Theme::foreground(Emphasis::tertiary, palette);
    case SymbolTone::orange: return Theme::color(SystemColor::orange, palette);
    case SymbolTone::green: return Theme::color(SystemColor::green, palette);
    }
    return Theme::foreground(Emphasis::primary, palette);
}

void JobOutcomeIcon::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        redraw();
}

void JobOutcomeIcon::redraw() {
    // The symbol takes the height of the text style it stands in.
    const int side = QFontMetrics(font()).height();
    setPixmap(symbolIcon(outcome_.symbol, toneColor(outcome_.tone, palette())).pixmap(side, side));
    setToolTip(localized(outcome_.tooltipKey));
}

} // namespace ordel

/*
 * Builds a licence entry whose header folds its details in and out. A left click on the header
 * reaches eventFilter, which calls toggle; toggle starts an animation between 0 and 1, and each of
 * its values goes to showProgress, which turns the chevron and sets the height of the details. A
 * click on the link button only emits linkActivated and leaves opening the address to the
 * listener.
 */
#include "kit/LicenseRow.h"

#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/SymbolIcons.h"
#include "kit/Divider.h"
#include "kit/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace ordel {

LicenseRow::LicenseRow(const License& license, QWidget* parent) : QWidget(parent), id_(license.id) {
    auto* column = columnLayout(this, 0);

    header_ = new QWidget;
    header_->setObjectName(QStringLiteral("license.header"));
    header_->setCursor(Qt::PointingHandCursor);
    header_->installEventFilter(this);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(Theme::spacing(16), Theme::spacing(10), Theme::spacing(16), Theme::spacing(10));
    auto* names = new QVBoxLayout;
    names->setSpacing(Theme::spacing(2));
    names->addWidget(styledLabel(license.name, TextStyle::subheadline, QFont::Medium, Emphasis::primary));
    names->addWidget(styledLabel(license.licenseType, TextStyle::caption, Emphasis::secondary));
    headerRow->addLayout(names);
    headerRow->addStretch(1);
    if (license.url) {
        auto* link = new QToolButton;
        link->setObjectName(QStringLiteral("license.link"));
        link->setAutoRaise(true);
        link->setIcon(symbolIcon("arrow.up.right.square", Theme::foreground(Emphasis::secondary)));
        link->setToolTip(license.url->toString());
        link->setAccessibleName(link->toolTip());
        link->setCursor(Qt::PointingHandCursor);
        // Copied because the lambda runs long after the constructor, when the license reference
        // may no longer be valid.
        const QUrl url = *license.url;
        connect(link, &QToolButton::clicked, this, [this, url] { emit linkActivated(url); });
        headerRow->addWidget(link);
    }
    chevron_ = new QLabel;
    // A pixmap turned part way has a larger bounding box than at rest; the fixed size keeps the
    // header's layout still during the turn.
    chevron_->setFixedSize(12, 12);
    chevron_->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(chevron_);
    column->addWidget(header_);

    details_ = new QWidget;
    details_->setObjectName(QStringLiteral("license.details"));
    auto* detailColumn = new QVBoxLayout(details_);
    detailColumn->setContentsMargins(Theme::spacing(16), 0, Theme::spacing(16), Theme::spacing(12));
    detailColumn->setSpacing(Theme::spacing(4));
    auto* copyright = styledLabel(license.copyright, TextStyle::caption, Emphasis::secondary);
    copyright->setWordWrap(true); // a long line must not widen the row past its list
    detailColumn->addWidget(copyright);
    auto* text = styledLabel(license.licenseText, TextStyle::caption2, Emphasis::secondary);
    text->setObjectName(QStringLiteral("license.text"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(Theme::monospaceFont(Theme::font(TextStyle::caption2).pointSizeF()));
    detailColumn->addWidget(text);
    details_->setVisible(false);
    column->addWidget(details_);

    column->addWidget(new SeparatorLine(Qt::Horizontal));

    animation_ = new QVariantAnimation(this);
    animation_->setDuration(200);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { showProgress(value.toReal()); });
    // Draws the first chevron, which has no pixmap until now, and puts the row in its collapsed
    // state.
    showProgress(0);
}

void LicenseRow::toggle() {
    expanded_ = !expanded_;
    animation_->stop();
    animation_->setStartValue(expanded_ ? 0.0 : 1.0);
    animation_->setEndValue(expanded_ ? 1.0 : 0.0);
    // showProgress does not show the details at 1.0, so they have to be made visible here. While
    // collapsing they stay visible until the progress reaches 0.
    details_->setVisible(true);
    animation_->start();
}

void LicenseRow::showProgress(qreal progress) {
    const QPixmap arrow = symbolIcon("chevron.right", Theme::foreground(Emphasis::tertiary)).pixmap(10, 10);
    chevron_->setPixmap(arrow.transformed(QTransform().rotate(90 * progress), Qt::SmoothTransformation));
    // Fully open, the height limit is lifted, because wrapped text may need more height than the
    // size hint when the row is narrow or resized later. Part way, the limit follows the progress:
    // a hint of 200 at 0.25 allows 50, with the chevron at 22.5 degrees.
    if (progress >= 1.0) {
        details_->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        details_->setMaximumHeight(int(details_->sizeHint().height() * progress));
        details_->setVisible(progress > 0);
    }
}

bool LicenseRow::eventFilter(QObject* watched, QEvent* event) {
    // Only a left release inside the header counts, so pressing and dragging off cancels the
    // click. Releases on the name labels and the chevron pass up to the header, while the link
    // button accepts its own left clicks, so following the link does not toggle the row.
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
        && header_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ordel

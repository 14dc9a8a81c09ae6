#include "kit/Banners.h"

#include "kit/Labels.h"
#include "kit/SymbolButton.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

namespace ordel {

namespace {

constexpr int kCopiedMilliseconds = 1500;

/// A symbol button of a banner, in the secondary colour.
QToolButton* bannerSymbolButton(const QString& symbol, const QString& name, const QString& help) {
    QToolButton* button = symbolButton(symbol, name, help, nullptr, Theme::foreground(Emphasis::secondary));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString closeName() { return localized("action.close"); }

QHBoxLayout* stripLayout(QWidget* strip, Qt::Alignment alignment) {
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(Theme::spacing(16), Theme::spacing(8), Theme::spacing(16), Theme::spacing(8));
    row->setSpacing(Theme::spacing(8));
    row->setAlignment(alignment);
    return row;
}

} // namespace

TintedStrip::TintedStrip(QColor tint, QWidget* parent) : QWidget(parent), tint_(std::move(tint)) {
    // As tall as its wrapped text needs at the width it is given.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TintedStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::withOpacity(tint_, 0.1));
}

ErrorBanner::ErrorBanner(const QString& message, const QString& copyHelp, QWidget* parent)
    : TintedStrip(Theme::color(SystemColor::orange), parent), message_(message) {
    setObjectName(QStringLiteral("banner.error"));
    auto* row = stripLayout(this, Qt::AlignTop);
    auto* warning = symbolLabel("exclamationmark.triangle.fill", Theme::color(SystemColor::orange, palette()),
                                Theme::lineHeight(TextStyle::caption));
    warning->setContentsMargins(0, 1, 0, 0);
    row->addWidget(warning, 0, Qt::AlignTop);
    QLabel* text = styledLabel(message, TextStyle::caption);
    text->setObjectName(QStringLiteral("banner.message"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wrapped text is as tall as its lines at the width it gets, and so is the strip; without
    // height-for-width in its policy it would take the height of a narrow guess.
    QSizePolicy fills(QSizePolicy::Expanding, QSizePolicy::Minimum);
    fills.setHeightForWidth(true);
    text->setSizePolicy(fills);
    row->addWidget(text, 1, Qt::AlignTop);
    copy_ = bannerSymbolButton("doc.on.doc", QStringLiteral("banner.copy"), copyHelp);
    connect(copy_, &QToolButton::clicked, this, &ErrorBanner::copyMessage);
    row->addWidget(copy_, 0, Qt::AlignTop);
    auto* close = bannerSymbolButton("xmark.circle.fill", QStringLiteral("banner.close"), closeName());
    connect(close, &QToolButton::clicked, this, &ErrorBanner::dismissRequested);
    row->addWidget(close, 0, Qt::AlignTop);
}

void ErrorBanner::copyMessage() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(message_);
    showCopied(true);
    // Each copy resets on its own schedule; the timer belongs to the banner and dies with it.
    QTimer::singleShot(kCopiedMilliseconds, this, [this] { showCopied(false); });
}

void ErrorBanner::showCopied(bool copied) {
    copied_ = copied;
    copy_->setIcon(symbolIcon(copied ? "checkmark" : "doc.on.doc", Theme::foreground(Emphasis::secondary)));
}

SuccessBanner::SuccessBanner(const QString& message, QWidget* parent)
    : TintedStrip(Theme::color(SystemColor::green), parent), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("banner.success"));
    auto* row = stripLayout(this, Qt::AlignVCenter);
    row->addWidget(symbolLabel("checkmark.circle.fill", Theme::color(SystemColor::green, palette()),
                                Theme::lineHeight(TextStyle::caption)));
    QLabel* text = styledLabel(message, TextStyle::caption);
    text->setObjectName(QStringLiteral("banner.message"));
    row->addWidget(text);
    row->addStretch(1);
    auto* close = bannerSymbolButton("xmark.circle.fill", QStringLiteral("banner.close"), closeName());
    connect(close, &QToolButton::clicked, this, &SuccessBanner::dismissRequested);
    row->addWidget(close);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    timer_->setInterval(kAutoDismissMilliseconds);
    connect(timer_, &QTimer::timeout, this, &SuccessBanner::dismissRequested);
}

void SuccessBanner::showEvent(QShowEvent* event) {
    // Once per appearance; a change of text while shown does not restart it.
    if (!event->spontaneous())
        timer_->start();
    TintedStrip::showEvent(event);
}

void SuccessBanner::hideEvent(QHideEvent* event) {
    if (!event->spontaneous())
        timer_->stop();
    TintedStrip::hideEvent(event);
}

} // namespace ordel

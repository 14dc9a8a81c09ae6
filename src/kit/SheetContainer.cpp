#include "kit/SheetContainer.h"

#include "kit/Divider.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/Theme.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ordel {

namespace {

/// The desktop's Quit key, bound by the main window (the platform's standard key is not known
/// on every platform plugin).
const QKeySequence kQuitKey(Qt::CTRL | Qt::Key_Q);

} // namespace

SheetHeightBounds sheetHeightBounds(int windowContentHeight, std::optional<int> minHeight) {
    const int minimum = std::max(0, minHeight.value_or(0));
    const int maximum = std::max(windowContentHeight - 40, 320);
    return {minimum, std::max(minimum, maximum)};
}

int sheetHeight(int ideal, SheetHeightBounds bounds, int screenHeight) {
    const int allowed = std::max(bounds.maximum, std::min(ideal, screenHeight));
    return std::clamp(ideal, bounds.minimum, std::max(bounds.minimum, allowed));
}

SheetContainer::SheetContainer(QWidget* parent, SheetOptions options, std::function<void()> onCancel,
                               std::function<void()> onAction)
    : QDialog(parent), options_(std::move(options)), onCancel_(std::move(onCancel)) {
    if (options_.actionLabel && onAction)
        onAction_ = std::move(onAction);
    setWindowTitle(options_.title);

    auto* outer = columnLayout(this, 0);
    QLabel* title = styledLabel(options_.title, TextStyle::headline);
    title->setObjectName(QStringLiteral("sheet.title"));
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, Theme::spacing(16), 0, Theme::spacing(16));
    // Room beyond what a fitting body needs (the user made the sheet taller) stays below the
    // body instead of widening the title's margins.
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    outer->addWidget(title);
    outer->addWidget(new SeparatorLine(Qt::Horizontal));
    body_ = buildBody();
    outer->addWidget(body_, 1);
    outer->addStretch(0);
    outer->addWidget(new SeparatorLine(Qt::Horizontal));
    outer->addLayout(buildFooter());

    setFixedWidth(options_.width);
    if (QWidget* host = hostWindow(parent))
        host->installEventFilter(this);
    updateHeight();
}

QWidget* SheetContainer::buildBody() {
    contentHolder_ = new QWidget;
    auto* holder = columnLayout(contentHolder_);
    content_ = new QVBoxLayout;
    const int padding = Theme::spacing(20);
    content_->setContentsMargins(padding, padding, padding, padding);
    content_->setSpacing(Theme::spacing(12));
    holder->addLayout(content_);
    // The content's height is measured whenever its layout changes (a message that appears).
    contentHolder_->installEventFilter(this);
    // Items take the full width, so wrapped text uses all of it.
    if (!options_.scrollable)
        return contentHolder_;
    // A scrolling body starts at the top. Not by aligning the content: an aligned layout is
    // measured at its natural width, which a line wider than the sheet makes too short.
    holder->addStretch(1);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("sheet.scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(contentHolder_);
    return scroll_;
}

QHBoxLayout* SheetContainer::buildFooter() {
    auto* footer = new QHBoxLayout;
    const int padding = Theme::spacing(16);
    footer->setContentsMargins(padding, padding, padding, padding);
    // Set explicitly: the style's spacing leaves nothing between a button and a nested layout.
    footer->setSpacing(Theme::spacing(8));
    footerLeading_ = new QHBoxLayout;
    footerTrailing_ = new QHBoxLayout;
    if (options_.showsCancel) {
        cancel_ = new QPushButton(options_.cancelLabel);
        cancel_->setObjectName(QStringLiteral("sheet.cancel"));
        connect(cancel_, &QPushButton::clicked, this, [this] { runCancel(); });
    }
    if (onAction_) {
        action_ = new QPushButton(*options_.actionLabel);
        action_->setObjectName(QStringLiteral("sheet.action"));
        action_->setEnabled(!options_.isActionDisabled);
        if (options_.isActionDestructive)
            Theme::setForeground(action_, Theme::color(SystemColor::red, action_->palette()));
        connect(action_, &QPushButton::clicked, this, [this] { runHandler(onAction_); });
        if (cancel_)
            footer->addWidget(cancel_);
    }
    footer->addLayout(footerLeading_);
    footer->addStretch(1);
    footer->addLayout(footerTrailing_);
    if (action_)
        footer->addWidget(action_);
    else if (cancel_)
        footer->addWidget(cancel_);
    for (QPushButton* button : {cancel_, action_})
        if (button)
            button->setAutoDefault(false);
    if (QPushButton* primary = primaryButton())
        primary->setDefault(true);
    return footer;
}

QPushButton* SheetContainer::primaryButton() const {
    if (!options_.returnAnswers)
        return nullptr;
    if (action_)
        return options_.isActionDestructive ? nullptr : action_;
    return cancel_;
}

void SheetContainer::setActionDisabled(bool disabled) {
    options_.isActionDisabled = disabled;
    if (action_)
        action_->setEnabled(!disabled);
}

void SheetContainer::present() {
    setAttribute(Qt::WA_DeleteOnClose);
    open();
}

QWidget* SheetContainer::hostWindow(const QWidget* parent) {
    if (!parent)
        return nullptr;
    QWidget* host = parent->window();
    while (qobject_cast<SheetContainer*>(host) && host->parentWidget())
        host = host->parentWidget()->window();
    return host;
}

int SheetContainer::hostContentHeight(const QWidget* parent) {
    if (const QWidget* host = hostWindow(parent))
        return host->height();
    return screenHeight(parent);
}

int SheetContainer::screenHeight(const QWidget* parent) {
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 800;
}

void SheetContainer::runCancel() { runHandler(onCancel_); }

void SheetContainer::updateHeight() {
    bounds_ = sheetHeightBounds(hostContentHeight(parentWidget()), options_.minHeight);
    // Wrapped text is as tall as the sheet's own width makes it.
    const int forWidth = hasHeightForWidth() ? heightForWidth(options_.width) : -1;
    int ideal = forWidth > 0 ? forWidth : sizeHint().height();
    if (scroll_ && options_.fitsContent) {
        // A fitting body is as tall as its content at the sheet's width (a wide line beside
        // wrapped text would make its own width shorter), up to the cap; beyond it, it scrolls.
        // The frame around it is measured apart: the layout counts a scroll area at least as
        // tall as its scroll bar needs, whatever its content.
        const int contentHeight = contentHolder_->hasHeightForWidth() ? contentHolder_->heightForWidth(options_.width)
                                                                      : contentHolder_->sizeHint().height();
        ideal = frameHeight() + contentHeight;
        scroll_->setMaximumHeight(contentHeight);
    }
    // The window's frame takes its share of the screen too.
    const int frame = frameGeometry().height() - geometry().height();
    const int height = sheetHeight(ideal, bounds_, screenHeight(parentWidget()) - frame);
    setMinimumHeight(bounds_.minimum);
    setMaximumHeight(std::max(bounds_.maximum, height));
    resize(options_.width, height);
    keepOnScreen();
}

void SheetContainer::keepOnScreen() {
    // A sheet opens below its host's title and grows downwards as its content arrives.
    const QScreen* shownOn = screen();
    if (!isVisible() || !shownOn)
        return;
    const QRect room = shownOn->availableGeometry();
    QRect frame = frameGeometry();
    if (frame.bottom() > room.bottom())
        frame.moveBottom(room.bottom());
    if (frame.top() < room.top())
        frame.moveTop(room.top());
    if (frame.topLeft() != frameGeometry().topLeft())
        move(frame.topLeft());
}

int SheetContainer::frameHeight() const {
    int height = 0;
    for (int i = 0; i < layout()->count(); ++i)
        if (QLayoutItem* item = layout()->itemAt(i); item->widget() != body_)
            height += item->sizeHint().height();
    return height;
}

void SheetContainer::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Only the primary button answers Return; a focused button never does.
        if (QPushButton* primary = primaryButton(); primary && primary->isEnabled())
            primary->click();
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        if (cancel_)
            runCancel();
        event->accept();
        return;
    }
    if (QKeySequence(event->keyCombination()) == kQuitKey) {
        quitFromSheet();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SheetContainer::quitFromSheet() {
    // The sheet holds back the window whose Quit command the key stands for: the sheet closes
    // as its cancel button would close it, then the command runs as it would without the sheet.
    const QPointer<QWidget> host = hostWindow(parentWidget());
    runCancel();
    if (isVisible() || !host)
        return;
    for (QAction* action : host->findChildren<QAction*>())
        if (action->shortcuts().contains(kQuitKey) && action->isEnabled()) {
            action->trigger();
            return;
        }
}

void SheetContainer::closeEvent(QCloseEvent* event) {
    if (!inHandler_ && !dismissing_) {
        // The title-bar close is the cancel button; the handler decides whether the sheet goes.
        event->ignore();
        runCancel();
        return;
    }
    QDialog::closeEvent(event);
}

void SheetContainer::dismiss() {
    dismissing_ = true;
    close();
    dismissing_ = false;
}

void SheetContainer::runHandler(const std::function<void()>& handler) {
    if (!handler || inHandler_)
        return;
    inHandler_ = true;
    handler();
    inHandler_ = false;
}

void SheetContainer::showEvent(QShowEvent* event) {
    // Buttons of the caller's content would take Return while focused.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    if (QPushButton* primary = primaryButton())
        primary->setDefault(true);
    updateHeight();
    QDialog::showEvent(event);
    keepOnScreen();
}

bool SheetContainer::eventFilter(QObject* watched, QEvent* event) {
    const bool hostResized = watched != contentHolder_ && event->type() == QEvent::Resize;
    const bool contentChanged = watched == contentHolder_ && event->type() == QEvent::LayoutRequest;
    if (hostResized || contentChanged)
        updateHeight();
    return QDialog::eventFilter(watched, event);
}

} // namespace ordel

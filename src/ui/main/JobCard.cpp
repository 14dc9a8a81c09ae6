/*
 * Draws one job as a dashboard card and keeps it in step with the application state. The
 * constructor builds the widgets once and fills them through refresh, which looks the job up by
 * id, rebuilds the pair rows and goes on to the footer. Run and progress signals take the shorter
 * way to refreshFooter, which picks the footer widgets to show, sets the border colour and updates
 * the actions. paintEvent then draws the background, border, divider and badge from the colour and
 * geometry these steps leave behind.
 */
#include "ui/main/JobCard.h"

#include "app/AppState.h"
#include "app/JobOutcome.h"
#include "app/NetworkVolumes.h"
#include "app/RelativeText.h"
#include "kit/BusySpinner.h"
#include "kit/ElidedLabel.h"
#include "kit/Faded.h"
#include "kit/JobSignals.h"
#include "kit/KeptFocus.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "providers/MountOrigins.h"
#include "ui/compare/CompareWindowManager.h"
#include "ui/main/JobOutcomeIcon.h"
#include "ui/main/SymbolLabel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>

namespace ordel {

namespace {

// Pairs beyond this number are summed up in the label below the rows: a job with 5 pairs shows 2
// rows and counts 3 more.
constexpr int kShownPairs = 2;

/// An endpoint's kind and its short name, the name cut in the middle where it does not fit.
QWidget* endpointLabel(const Endpoint& endpoint, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("card.endpoint"));
    auto* layout = rowLayout(holder, 4);
    auto* title = new ElidedLabel(holder);
    // Styled before the symbol is made, since the symbol's size is taken from this label's font
    // metrics.
    Theme::apply(title, TextStyle::caption);
    title->setFullText(shortDisplayString(endpoint));
    // An SMB endpoint counts as local here: its localPath is put to the same volume check.
    const bool isLocal = endpoint.type == EndpointType::local || endpoint.type == EndpointType::smb;
    // Until the volume check has answered, a local folder shows as an internal drive.
    const bool onNetwork = isLocal && NetworkVolumes::shared().isNetworkVolume(endpoint.localPath()).value_or(false);
    layout->addWidget(symbolLabel(endpointSymbol(endpoint, onNetwork), Theme::foreground(Emphasis::secondary, holder->palette()),
                                  title->fontMetrics().height(), holder));
    layout->addWidget(title, 1);
    return holder;
}

/// A pair's source, arrow and target on one line. Each side gets the width it needs while both
/// fit; once they do not, the room is shared so that a short side stays whole and the long one
/// is cut, rather than both being held to half the line.
class PairRow : public QWidget {
public:
    PairRow(const FolderPair& pair, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("card.pair"));
        // The height stays at the hint, so spare height in the card does not stretch the row.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        source_ = endpointLabel(pair.source, this);
        arrow_ = symbolLabel(QStringLiteral("arrow.right"), Theme::foreground(Emphasis::tertiary, palette()),
                             Theme::lineHeight(TextStyle::caption2), this);
        target_ = endpointLabel(pair.target, this);
        setFaded(this, pair.enabled ? 1.0 : 0.45);
    }

    // The width at which neither side has to be cut.
    QSize sizeHint() const override {
        return {source_->sizeHint().width() + fixedWidth() + target_->sizeHint().width(), lineHeight()};
    }
    // Leaves out both names, so a long path cannot force the card wider; the names are cut
    // instead.
    QSize minimumSizeHint() const override { return {fixedWidth(), lineHeight()}; }

protected:
    // The row has no layout object, so it must place its parts itself, on a resize as well as on a
    // layout request from a child.
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* event) override {
        // A side whose text or font changed asks for a new place.
        if (event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }

private:
    int spacing() const { return Theme::spacing(5); }
    int fixedWidth() const { return arrow_->sizeHint().width() + 2 * spacing(); }
    int lineHeight() const {
        return std::max({source_->sizeHint().height(), arrow_->sizeHint().height(), target_->sizeHint().height()});
    }

    // Shares out the width left after the arrow and its two gaps, then sets the parts from left to
    // right. In a row 200 wide with an arrow of 10 and gaps of 5, the sides share 180; if they get
    // 60 and 120, the arrow starts at 65 and the target at 80, ending at 200.
    void place() {
        const SideWidths widths = shareRoom(source_->sizeHint().width(), target_->sizeHint().width(), width() - fixedWidth());
        const int arrowWidth = arrow_->sizeHint().width();
        auto centred = [this](QWidget* part, int x, int partWidth) {
            // A part taller than the row is held to the row's height, so y does not go negative. A
            // part 14 high in a row of 20 sits at y 3.
            const int partHeight = std::min(height(), part->sizeHint().height());
            part->setGeometry(x, (height() - partHeight) / 2, partWidth, partHeight);
        };
        centred(source_, 0, widths.first);
        centred(arrow_, widths.first + spacing(), arrowWidth);
        centred(target_, widths.first + spacing() + arrowWidth + spacing(), widths.second);
    }

    QWidget* source_;
    QLabel* arrow_;
    QWidget* target_;
};

// Elision is off because a cut count could no longer be read as a number.
SymbolLabel* countLabel(const QString& symbol, const QString& name, QWidget* parent) {
    auto* label = new SymbolLabel(TextStyle::caption, Emphasis::secondary, parent);
    label->setObjectName(name);
    label->setElideMode(Qt::ElideNone);
    label->setSymbol(symbol, Theme::foreground(Emphasis::secondary, label->palette()));
    return label;
}

} // namespace

JobCard::JobCard(AppState& state, const QUuid& jobId, QWidget* parent) : QFrame(parent), state_(state), jobId_(jobId) {
    setObjectName(QStringLiteral("jobCard"));
    setAttribute(Qt::WA_Hover);
    // The height is the same whatever the number of pairs; the stretch below the pairs takes up
    // the difference and keeps the footer at the bottom.
    setFixedHeight(Theme::spacing(190));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    const int padding = Theme::spacing(14);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(Theme::spacing(12));
    buildHeader(column);
    pairs_ = new QVBoxLayout;
    pairs_->setSpacing(Theme::spacing(4));
    column->addLayout(pairs_);
    morePairs_ = styledLabel({}, TextStyle::caption, Emphasis::tertiary, this);
    morePairs_->setObjectName(QStringLiteral("card.morePairs"));
    // This label must stay the last item of pairs_: refreshPairs removes what stands before it and
    // inserts the new rows in front.
    pairs_->addWidget(morePairs_);
    column->addStretch(1);
    // The divider is drawn by paintEvent in the current separator colour.
    divider_ = new QWidget(this);
    divider_->setFixedHeight(1);
    column->addWidget(divider_);
    buildFooter(column);

    // The actions belong to the card, so they outlast the menus that contextMenuEvent makes and
    // deletes.
    compareAction_ = new QAction(localized("action.compare"), this);
    compareAction_->setObjectName(QStringLiteral("card.compare"));
    connect(compareAction_, &QAction::triggered, this, &JobCard::compare);
    duplicateAction_ = new QAction(localized("action.duplicate"), this);
    duplicateAction_->setObjectName(QStringLiteral("card.duplicate"));
    connect(duplicateAction_, &QAction::triggered, this, &JobCard::duplicate);

    // Run and progress changes redraw the footer alone, so the pair rows are not rebuilt at each
    // progress step.
    connectForJob(&state_, &AppState::orchestratorStatesChanged, jobId_, this, &JobCard::refreshFooter);
    connectForJob(&state_, &AppState::syncProgressChanged, jobId_, this, &JobCard::refreshFooter);
    connect(&state_, &AppState::configReadinessChanged, this, &JobCard::refreshActions);
    // An endpoint's symbol can change from internal drive to network once its folder has been
    // checked. A card that does not show the folder ignores the answer.
    connect(&NetworkVolumes::shared(), &NetworkVolumes::resolved, this, [this](const QString& path) {
        if (shownLocalPaths_.contains(path))
            refresh();
    });
    // Comes last: refresh reaches the labels, the Compare button and the Duplicate action, which
    // must exist by now.
    refresh();
}

void JobCard::buildHeader(QVBoxLayout* column) {
    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::spacing(10));
    // Made empty and with size 0; refresh gives it the symbol of the job's mode.
    modeBadge_ = symbolLabel({}, {}, 0, this);
    modeBadge_->setObjectName(QStringLiteral("card.mode"));
    const int badge = Theme::spacing(32);
    modeBadge_->setFixedSize(badge, badge);
    modeBadge_->setAlignment(Qt::AlignCenter);
    // Left unfilled so that the tinted square which paintEvent draws beneath the label shows
    // through.
    modeBadge_->setAutoFillBackground(false);
    header->addWidget(modeBadge_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Theme::spacing(1));
    name_ = new ElidedLabel(this);
    name_->setObjectName(QStringLiteral("card.name"));
    name_->setCut(ElidedLabel::Cut::end);
    Theme::apply(name_, TextStyle::headline);
    subtitle_ = styledLabel({}, TextStyle::caption, Emphasis::secondary, this);
    subtitle_->setObjectName(QStringLiteral("card.subtitle"));
    // The text's own width is ignored, so a long subtitle does not widen the card.
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(name_);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    column->addLayout(header);
}

// Puts the parts for the different footer states side by side. refreshFooter shows one group at a
// time, and a hidden widget takes no room in the layout.
void JobCard::buildFooter(QVBoxLayout* column) {
    auto* footer = new QHBoxLayout;
    footer->setSpacing(Theme::spacing(8));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("card.progress"));
    // A thousand steps let the bar move by a tenth of a percent.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(Theme::spacing(120));
    percent_ = styledLabel({}, TextStyle::caption, Emphasis::secondary, this);
    percent_->setObjectName(QStringLiteral("card.percent"));
    // Digits of equal width keep the text from shifting as the percentage counts up.
    percent_->setFont(Theme::monospaceFont(Theme::font(TextStyle::caption).pointSizeF()));
    spinner_ = new BusySpinner(this);
    spinner_->setObjectName(QStringLiteral("card.spinner"));
    stateLabel_ = styledLabel({}, TextStyle::caption, Emphasis::secondary, this);
    stateLabel_->setObjectName(QStringLiteral("card.state"));
    outcome_ = new JobOutcomeIcon(this);
    outcome_->setFont(Theme::font(TextStyle::caption));
    lastRun_ = styledLabel({}, TextStyle::caption, Emphasis::secondary, this);
    lastRun_->setObjectName(QStringLiteral("card.lastRun"));
    copied_ = countLabel(QStringLiteral("doc.on.doc"), QStringLiteral("card.copied"), this);
    deleted_ = countLabel(QStringLiteral("trash"), QStringLiteral("card.deleted"), this);
    neverRun_ = new SymbolLabel(TextStyle::caption, Emphasis::tertiary, this);
    neverRun_->setObjectName(QStringLiteral("card.neverRun"));
    neverRun_->setElideMode(Qt::ElideNone);
    neverRun_->setSymbol(QStringLiteral("minus.circle"), Theme::foreground(Emphasis::tertiary, palette()));
    neverRun_->setText(localized("job.list.never.run"));
    // The list names its element type because the parts are of different widget classes, which a
    // plain braced list could not deduce.
    for (QWidget* part : std::initializer_list<QWidget*>{progress_, percent_, spinner_, stateLabel_, outcome_, lastRun_,
                                                         copied_, deleted_, neverRun_})
        footer->addWidget(part);
    footer->addStretch(1);
    compareButton_ = new QPushButton(localized("action.compare"), this);
    compareButton_->setObjectName(QStringLiteral("card.compareButton"));
    compareButton_->setAutoDefault(false);
    compareButton_->setFont(Theme::font(TextStyle::caption));
    connect(compareButton_, &QPushButton::clicked, this, &JobCard::compare);
    footer->addWidget(compareButton_);
    column->addLayout(footer);
}

// The height repeats the fixed height set in the constructor, so the two must change together.
QSize JobCard::sizeHint() const { return {Theme::spacing(280), Theme::spacing(190)}; }

// Redraws the whole card from the stored job. If the job is gone, the card stays as it was last
// drawn.
void JobCard::refresh() {
    const std::optional<SyncJob> job = state_.job(jobId_);
    if (!job)
        return;
    // Smaller than the badge's 32, which leaves 6 on each side of the symbol before scaling.
    const int side = Theme::spacing(20);
    showSymbol(modeBadge_, modeSymbol(job->syncMode), Qt::white, side);
    name_->setFullText(job->displayName());
    // The card's own tooltip (the notes, else the name) holds over the title too.
    name_->setToolTip(QString());
    subtitle_->setText(jobCardSubtitle(*job));
    setToolTip(jobCardTooltip(*job));
    refreshPairs(*job);
    refreshFooter();
}

// Replaces the pair rows together with the set of paths that volume answers are compared with.
// Both are filled from the same pairs, so they stay in step.
void JobCard::refreshPairs(const SyncJob& job) {
    // Stops at one item, the label for the hidden pairs. takeAt hands over the layout item without
    // deleting its widget, so both are deleted here.
    while (pairs_->count() > 1) {
        QLayoutItem* item = pairs_->takeAt(0);
        delete item->widget();
        delete item;
    }
    shownLocalPaths_.clear();
    for (int i = 0; i < qMin(kShownPairs, int(job.pairs.size())); ++i) {
        const FolderPair& pair = job.pairs[i];
        // Pairs past the limit add no path, since none of their symbols is on the card to be
        // corrected.
        for (const Endpoint* side : {&pair.source, &pair.target})
            shownLocalPaths_.insert(side->localPath());
        // Inserting at i keeps the job's order and leaves the label behind the rows.
        pairs_->insertWidget(i, new PairRow(pair, this));
    }
    // For a job with one pair this is -1, which hides the label just as 0 does.
    const qsizetype hidden = job.pairs.size() - kShownPairs;
    morePairs_->setVisible(hidden > 0);
    morePairs_->setText(localizedCount("dashboard.more.pairs %lld", qint64(hidden)));
}

// Shows one of four forms: bar and percentage while a sync reports progress; spinner and state
// text at other busy times; icon, date and counts when idle after a run; or the never-run mark.
// The border depends on the job and the pointer, so it is chosen here too.
void JobCard::refreshFooter() {
    const std::optional<SyncJob> job = state_.job(jobId_);
    if (!job)
        return;
    const OrchestratorState runState = state_.orchestratorState(jobId_);
    const bool busy = AppState::isBusyState(runState);
    // A syncing job may have no progress entry; it then shows the spinner and the state text
    // instead of an empty bar.
    const auto progress = state_.syncProgress().constFind(jobId_);
    const bool showsProgress = busy && runState.value == OrchestratorState::Case::syncing
        && progress != state_.syncProgress().constEnd();
    progress_->setVisible(showsProgress);
    percent_->setVisible(showsProgress);
    spinner_->setVisible(busy && !showsProgress);
    stateLabel_->setVisible(busy && !showsProgress);
    if (showsProgress) {
        const double fraction = progress->fraction();
        // A fraction of 0.4567 becomes 456; one outside 0 to 1 is held to the nearer end of the
        // bar.
        progress_->setValue(int(qBound(0.0, fraction, 1.0) * 1000));
        percent_->setText(percentText(fraction));
    } else if (busy) {
        stateLabel_->setText(runState.label());
    }
    const bool showsOutcome = !busy && job->lastRun.has_value();
    outcome_->setVisible(showsOutcome);
    lastRun_->setVisible(showsOutcome);
    // A job can have a last run without a stored result. The icon and the date show then, but
    // there are no counts to give.
    copied_->setVisible(showsOutcome && job->lastResult);
    deleted_->setVisible(showsOutcome && job->lastResult);
    neverRun_->setVisible(!busy && !job->lastRun);
    if (showsOutcome) {
        outcome_->setResult(job->lastResult);
        lastRun_->setText(relativeDateText(*job->lastRun, displayNow()));
    }
    if (showsOutcome && job->lastResult) {
        copied_->setText(compactCountText(job->lastResult->filesCopied));
        copied_->setToolTip(countHelpText(QStringLiteral("report.files.copied"), job->lastResult->filesCopied));
        deleted_->setText(compactCountText(job->lastResult->filesDeleted));
        deleted_->setToolTip(countHelpText(QStringLiteral("report.files.deleted"), job->lastResult->filesDeleted));
    }
    refreshActions();
    // Enter and leave events come through here as well, so the colour follows hovering_.
    switch (cardBorder(*job, hovering_)) {
    case CardBorder::warning: borderColour_ = Theme::withOpacity(Theme::color(SystemColor::orange, palette()), 0.6); break;
    case CardBorder::hover: borderColour_ = Theme::withOpacity(Theme::accent(palette()), 0.6); break;
    case CardBorder::plain: borderColour_ = Theme::withOpacity(Theme::separator(palette()), 0.5); break;
    }
    // The border is painted by the card itself, so a new colour shows only after a repaint is
    // requested.
    update();
}

// Needs no job lookup, so a change of readiness can come straight here without redrawing the
// footer.
void JobCard::refreshActions() {
    const bool canCompare = !state_.isBusy(jobId_);
    // Disabling the focused button would hand the focus on to the next card's Compare, where
    // Space compares that job, and scroll to it: the card keeps the focus instead.
    setEnabledKeepingFocus(compareButton_, canCompare, this);
    duplicateAction_->setEnabled(state_.isConfigSettled());
}

// The card paints before its children, so the labels, the buttons and the badge's symbol land on
// top of these shapes.
void JobCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = Theme::spacing(12);
    // Moved in by half a pixel so that the 1-pixel pen covers whole pixels; on the plain rectangle
    // half of the line would fall outside the card.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    painter.fillPath(shape, palette().color(QPalette::AlternateBase));
    painter.setPen(QPen(borderColour_, 1));
    painter.drawPath(shape);
    // The divider and the badge are direct children of the card, so their geometry is already in
    // the painter's coordinates.
    painter.fillRect(divider_->geometry(), Theme::separator(palette()));
    // The mode badge sits on a rounded square of the tint colour.
    const QRectF badge = QRectF(modeBadge_->geometry());
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badge, Theme::spacing(8), Theme::spacing(8));
    painter.fillPath(badgeShape, Theme::accent(palette()));
}

void JobCard::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    // Must be set before refreshFooter, which chooses the border from it.
    hovering_ = true;
    refreshFooter();
}

void JobCard::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    hovering_ = false;
    refreshFooter();
}

// Selects on release, and not if the pointer has left the card by then, so a press can be called
// off by dragging away. Other buttons select nothing.
void JobCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        state_.selectJob(jobId_);
    QFrame::mouseReleaseEvent(event);
}

// popup returns at once, so the menu has to live on the heap and delete itself when it closes.
void JobCard::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(compareAction_);
    menu->addAction(duplicateAction_);
    menu->popup(event->globalPos());
}

// Serves both the button and the menu action. If the job has been removed in the meantime, no
// window opens.
void JobCard::compare() {
    if (state_.job(jobId_))
        CompareWindowManager::shared().showCompareWindow(state_, jobId_);
}

// Copies the job as it is stored at this moment, not as it was last drawn.
void JobCard::duplicate() {
    if (const std::optional<SyncJob> job = state_.job(jobId_))
        state_.addJob(job->duplicated());
}

} // namespace ordel

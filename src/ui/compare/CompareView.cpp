// The compare view's layout and what it shows for the job's state.
#include "ui/compare/CompareView.h"
#include "ui/run/ScanCountsView.h"

#include "app/AppState.h"
#include "app/CompareSummary.h"
#include "kit/ActionRegistry.h"
#include "kit/Divider.h"
#include "kit/ElidedLabel.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/ProminentButton.h"
#include "kit/SettledWindowState.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "kit/WindowState.h"
#include "model/Texts.h"
#include "ui/compare/ActionDisplay.h"
#include "ui/compare/CompareFiltersPanel.h"
#include "ui/compare/CompareTableModel.h"
#include "ui/compare/CompareTableView.h"
#include "ui/compare/CompareTreeSidebar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ordel {

namespace {

// These are positions in pages_, so buildLayout has to insert the pages in this order.
constexpr int kProgressPage = 0, kComparisonPage = 1, kErrorPage = 2, kPlaceholderPage = 3;
// The limits apply to the sidebar widget itself and to the width that is read back or saved.
constexpr int kSidebarMin = 140, kSidebarMax = 500;

// Minutes do not roll over into hours: 125 gives "2:05" and 3725 gives "62:05". The input must not
// be negative, which updateElapsed ensures.
QString minutesSeconds(qint64 seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// The layout comes first because refreshContent writes into the widgets it creates. That last call
// brings the view up to the job's present state, so a view opened during a running compare starts
// on the progress page.
CompareView::CompareView(AppState& state, const QUuid& jobId, QWidget* parent)
    : QWidget(parent), state_(state), jobId_(jobId), actions_(nullptr) {
    setObjectName(QStringLiteral("compare.view"));
    actions_ = new ActionRegistry(this);
    buildLayout();
    registerActions();
    connectState();
    treesChanged();
    refreshContent();
}

// As a child the registry would be deleted by the base class destructor, after this class's
// members are gone. Deleting it here ends it while they still exist, and it leaves the child list,
// so it is not deleted twice.
CompareView::~CompareView() { delete actions_; }

// Looked up anew on each call and empty when the state has no such job, so callers have to test
// the result.
std::optional<SyncJob> CompareView::job() const { return state_.job(jobId_); }

// Stacks the scope bar, the collapsible filters, the pages and the bottom bar. The builders called
// here also create the widgets that the refresh methods fill, so none of those may run earlier.
void CompareView::buildLayout() {
    auto* layout = columnLayout(this, 0);
    layout->addWidget(buildScopeBar());
    layout->addWidget(new SeparatorLine(Qt::Horizontal, this));

    filtersFrame_ = new QWidget(this);
    auto* filtersLayout = columnLayout(filtersFrame_, 0);
    filtersPanel_ = new CompareFiltersPanel(filtersFrame_);
    filtersLayout->addWidget(filtersPanel_);
    filtersLayout->addWidget(new SeparatorLine(Qt::Horizontal, filtersFrame_));
    // The explicit hide doubles as state: refreshScopeBar reads isHidden on this frame to set the
    // filter button.
    filtersFrame_->hide();
    layout->addWidget(filtersFrame_);

    pages_ = new QStackedWidget(this);
    pages_->insertWidget(kProgressPage, buildProgressPage());
    pages_->insertWidget(kComparisonPage, buildComparisonPage());
    pages_->insertWidget(kErrorPage, buildErrorPage());
    auto* placeholder = styledLabel(localized("compare.no.comparison"), TextStyle::body, Emphasis::secondary, pages_);
    placeholder->setObjectName(QStringLiteral("compare.placeholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    pages_->insertWidget(kPlaceholderPage, placeholder);
    // The stretch gives the pages the spare height, so the bars above and below keep their own.
    layout->addWidget(pages_, 1);
    layout->addWidget(new SeparatorLine(Qt::Horizontal, this));
    layout->addWidget(buildBottomBar());

    connect(filtersPanel_, &CompareFiltersPanel::applyRequested, this, &CompareView::applyFilters);
    // The choice is remembered even when the job is gone; the panel is then left as it is.
    connect(filtersPanel_, &CompareFiltersPanel::pairChosen, this, [this](const QUuid& pairId) {
        chosenFilterPair_ = pairId;
        if (const auto stored = job())
            filtersPanel_->reloadPair(*stored, filterPairId());
    });
}

QWidget* CompareView::buildScopeBar() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(Theme::spacing(12), Theme::spacing(8), Theme::spacing(12), Theme::spacing(8));
    jobName_ = styledLabel({}, TextStyle::headline, Emphasis::primary, bar);
    jobName_->setObjectName(QStringLiteral("compare.jobName"));
    layout->addWidget(jobName_);
    layout->addStretch();

    scopeBadge_ = new QWidget(bar);
    scopeBadge_->setObjectName(QStringLiteral("compare.scope"));
    auto* badge = new QHBoxLayout(scopeBadge_);
    badge->setContentsMargins(Theme::spacing(8), Theme::spacing(2), Theme::spacing(8), Theme::spacing(2));
    badge->setSpacing(Theme::spacing(6));
    scopeText_ = new ElidedLabel(scopeBadge_);
    scopeText_->setObjectName(QStringLiteral("compare.scope.text"));
    Theme::apply(scopeText_, TextStyle::caption, Emphasis::secondary);
    auto* clear = new QPushButton(localized("compare.scope.clear"), scopeBadge_);
    clear->setObjectName(QStringLiteral("compare.scope.clear"));
    clear->setFlat(true);
    clear->setCursor(Qt::PointingHandCursor);
    Theme::apply(clear, TextStyle::caption, Emphasis::primary);
    Theme::setForeground(clear, Theme::accent(palette()));
    // No pair and an empty folder stand for all pairs, the same scope the sidebar sends for its
    // top row.
    connect(clear, &QPushButton::clicked, this, [this] { setScope(std::nullopt, QString()); });
    badge->addWidget(scopeText_);
    badge->addWidget(clear);
    // A plain child widget does not paint its background by itself, so without this the palette
    // colour set below would not show.
    scopeBadge_->setAutoFillBackground(true);
    QPalette badgePalette = scopeBadge_->palette();
    badgePalette.setColor(QPalette::Window, Theme::quaternaryFill(palette()));
    scopeBadge_->setPalette(badgePalette);
    layout->addWidget(scopeBadge_);

    auto* filterLabel = styledLabel(localized("compare.filter.label"), TextStyle::body, Emphasis::primary, bar);
    filterMenu_ = new QComboBox(bar);
    filterMenu_->setObjectName(QStringLiteral("compare.filter"));
    filterMenu_->setFixedWidth(Theme::spacing(170));
    // Counts separators as well, so each item's data is its index in compareFilterChoices(). With
    // a filter, a separator and a filter, the last item stores 2.
    int position = 0;
    for (const CompareFilterChoice& choice : compareFilterChoices()) {
        if (choice.filter) {
            filterMenu_->addItem(localized(choice.titleKey));
            filterMenu_->setItemData(filterMenu_->count() - 1, position);
        } else {
            // A separator gets no item data, and refreshScopeBar knows it by that.
            filterMenu_->insertSeparator(filterMenu_->count());
        }
        ++position;
    }
    // activated comes from the user's choice and not from setCurrentIndex, so refreshScopeBar can
    // move the selection without setting the filter again.
    connect(filterMenu_, &QComboBox::activated, this, [this](int index) {
        const int position = filterMenu_->itemData(index).toInt();
        // The filter can be dereferenced because positions were stored just for choices that have
        // one.
        setCompareFilter(*compareFilterChoices()[size_t(position)].filter);
    });
    filterLabel->setBuddy(filterMenu_);
    layout->addWidget(filterLabel);
    layout->addWidget(filterMenu_);

    filtersButton_ = new QToolButton(bar);
    filtersButton_->setObjectName(QStringLiteral("compare.filters.toggle"));
    filtersButton_->setCheckable(true);
    filtersButton_->setAutoRaise(true);
    filtersButton_->setToolTip(localized("compare.filters"));
    filtersButton_->setAccessibleName(filtersButton_->toolTip());
    filtersButton_->setIcon(symbolIcon(QStringLiteral("line.3.horizontal.decrease.circle")));
    // clicked is not sent for setChecked, so the update in refreshScopeBar does not come back
    // here.
    connect(filtersButton_, &QToolButton::clicked, this, [this](bool shown) { setFiltersShown(shown); });
    layout->addWidget(filtersButton_);
    return bar;
}

// Builds the page shown while the job is busy. Its labels start empty; refreshContent and
// updateElapsed fill them.
QWidget* CompareView::buildProgressPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(Theme::spacing(12));
    layout->addStretch();
    auto* spinner = new QProgressBar(page);
    // An empty range makes the bar a busy indicator, as there is no total to measure against.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(Theme::spacing(160));
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    elapsed_ = styledLabel({}, TextStyle::caption, Emphasis::secondary, page);
    elapsed_->setObjectName(QStringLiteral("compare.elapsed"));
    layout->addWidget(elapsed_, 0, Qt::AlignHCenter);
    stateLabel_ = styledLabel({}, TextStyle::body, Emphasis::secondary, page);
    stateLabel_->setObjectName(QStringLiteral("compare.state"));
    layout->addWidget(stateLabel_, 0, Qt::AlignHCenter);
    auto* scanCounts = new ScanCountsView(page);
    scanCounts->hide();
    layout->addWidget(scanCounts, 0, Qt::AlignHCenter);
    // The signal carries the id of the job it concerns, so news of other jobs is dropped. With
    // scanCounts as the receiver the connection ends when that widget goes.
    connect(&state_, &AppState::scanInfoChanged, scanCounts, [this, scanCounts](const QUuid& jobId) {
        if (jobId != jobId_)
            return;
        const auto info = state_.scanInfo().constFind(jobId_);
        // When the job's entry has been removed, the counts are hidden again instead of keeping
        // old figures.
        scanCounts->setVisible(info != state_.scanInfo().cend());
        if (info != state_.scanInfo().cend())
            scanCounts->setInfo(*info);
    });
    auto* cancel = new QPushButton(localized("action.cancel"), page);
    cancel->setObjectName(QStringLiteral("compare.cancel"));
    // This just asks the state to cancel; the page changes when refreshContent next finds the job
    // no longer busy.
    connect(cancel, &QPushButton::clicked, this, [this] { state_.cancelCompare(jobId_); });
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    layout->addStretch();
    // The timer is only prepared here. refreshContent starts it with the progress page and stops
    // it for the others, so it does not tick unseen behind another page.
    elapsedTimer_ = new QTimer(this);
    elapsedTimer_->setInterval(1000);
    connect(elapsedTimer_, &QTimer::timeout, this, &CompareView::updateElapsed);
    return page;
}

// Builds the page for a failed run that left no trees to show. The message is filled in by
// refreshContent.
QWidget* CompareView::buildErrorPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(Theme::spacing(8));
    layout->addStretch();
    auto* icon = symbolLabel(QStringLiteral("exclamationmark.triangle"), Theme::color(SystemColor::orange, palette()),
                             Theme::spacing(40), page);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    errorMessage_ = styledLabel({}, TextStyle::body, Emphasis::secondary, page);
    errorMessage_->setObjectName(QStringLiteral("compare.error"));
    errorMessage_->setAlignment(Qt::AlignCenter);
    errorMessage_->setWordWrap(true);
    // Lets the user select and copy the message.
    errorMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(errorMessage_);
    auto* retry = new QPushButton(localized("action.compare"), page);
    retry->setObjectName(QStringLiteral("compare.retry"));
    // Starts the compare directly, while the button in the bottom bar goes through compareAgain.
    connect(retry, &QPushButton::clicked, this, [this] { state_.startCompare(jobId_); });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

// Builds the sidebar and the table side by side and wires both to this view. Neither talks to the
// other: a scope, a sort or an exclusion is reported here, and the view acts on it.
QWidget* CompareView::buildComparisonPage() {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("compare.splitter"));
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(Theme::spacing(5));
    sidebar_ = new CompareTreeSidebar(splitter_);
    sidebar_->setMinimumWidth(kSidebarMin);
    sidebar_->setMaximumWidth(kSidebarMax);
    table_ = new CompareTableView(splitter_);
    // An empty list keeps its column header above the notice, so sorting and column widths stay
    // within reach.
    auto* empty = styledLabel(localized("compare.no.files"), TextStyle::body, Emphasis::secondary, table_->viewport());
    empty->setObjectName(QStringLiteral("compare.noFiles"));
    empty->setAlignment(Qt::AlignCenter);
    // The notice covers the rows' area, so without this it would take the clicks and wheel turns
    // meant for the table.
    empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    empty->hide();
    (new QVBoxLayout(table_->viewport()))->addWidget(empty);
    // The order matters: the stretch factor, the sizes and the handle below all address the
    // sidebar as 0 and the table as 1.
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(table_);
    // Extra width goes to the table when the window grows, so the sidebar keeps the width the user
    // gave it.
    splitter_->setStretchFactor(1, 1);
    // A stored width outside the limits is brought back into them: 90 becomes 140 and 900 becomes
    // 500.
    const int width = std::clamp(readWindowState(WindowStateKey::compareSidebarWidth()), kSidebarMin, kSidebarMax);
    splitter_->setSizes({width, 1000});
    // Reads the width through the lambda when it is needed. value(0) gives 0 if there are no
    // sizes, which the clamp turns into the minimum.
    auto* settledWidth = new SettledWindowState(
        WindowStateKey::compareSidebarWidth(),
        [this] { return std::clamp(splitter_->sizes().value(0), kSidebarMin, kSidebarMax); }, splitter_);
    // Handle 1 is the one between sidebar and table; a splitter's handle 0 is always hidden.
    settledWidth->watchDragsOn(splitter_->handle(1));
    connect(splitter_, &QSplitter::splitterMoved, settledWidth, &SettledWindowState::markChanged);

    // The notice is decided once the new rows are in place, so it does not follow a rebuild that
    // is still running.
    connect(table_, &CompareTableView::rowsApplied, this,
            [this, empty] { empty->setVisible(table_->tableModel()->rowCount() == 0); });
    // The sort is kept here as well, because the view issues the rebuild that puts the rows in the
    // new order.
    connect(table_, &CompareTableView::sortChanged, this, [this](SortState sort) {
        sort_ = sort;
        rebuildTable();
    });
    connect(table_, &CompareTableView::changeActionRequested, this, &CompareView::changeAction);
    connect(table_, &CompareTableView::bulkChangeActionRequested, this, &CompareView::bulkChangeAction);
    connect(table_, &CompareTableView::excludeRequested, this, &CompareView::excludeRows);
    connect(table_, &CompareTableView::addFilterPatternRequested, this, &CompareView::addFilterPattern);
    connect(sidebar_, &CompareTreeSidebar::scopeChosen, this, &CompareView::setScope);
    // A folder is excluded the same way as table rows, as a list with a single row id that holds
    // the folder's path.
    connect(sidebar_, &CompareTreeSidebar::excludeRequested, this,
            [this](const QUuid& pairId, const QString& path) { excludeRows({CompareRowID{pairId, path}}); });
    connect(sidebar_, &CompareTreeSidebar::addFilterPatternRequested, this, &CompareView::addFilterPattern);
    return splitter_;
}

// Builds the summary, the notice to compare again and the two main buttons. The summary row stays
// empty here, since refreshBottomBar creates its parts from the current counts.
QWidget* CompareView::buildBottomBar() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(Theme::spacing(12), Theme::spacing(10), Theme::spacing(12), Theme::spacing(10));
    summaryRow_ = new QWidget(bar);
    summaryRow_->setObjectName(QStringLiteral("compare.summary"));
    rowLayout(summaryRow_, 14);
    layout->addWidget(summaryRow_);
    layout->addStretch();
    recompareNotice_ = new QWidget(bar);
    recompareNotice_->setObjectName(QStringLiteral("compare.needsRecompare"));
    auto* notice = rowLayout(recompareNotice_, 4);
    const QColor warning = Theme::color(SystemColor::orange, palette());
    QLabel* triangle = symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), warning,
                                   Theme::lineHeight(TextStyle::caption), recompareNotice_);
    triangle->setObjectName(QStringLiteral("compare.needsRecompare.symbol"));
    notice->addWidget(triangle);
    QLabel* noticeText = styledLabel(localized("compare.needs.recompare"), TextStyle::caption, Emphasis::primary, recompareNotice_);
    Theme::setForeground(noticeText, warning);
    notice->addWidget(noticeText);
    layout->addWidget(recompareNotice_);
    compareButton_ = new QPushButton(localized("action.compare"), bar);
    compareButton_->setObjectName(QStringLiteral("compare.compare"));
    syncButton_ = new ProminentButton(localized("action.sync"), std::nullopt, ControlSize::regular,
                                      [this] { requestSync(); }, bar);
    syncButton_->setObjectName(QStringLiteral("compare.syncButton"));
    connect(compareButton_, &QPushButton::clicked, this, &CompareView::compareAgain);
    layout->addWidget(compareButton_);
    layout->addWidget(syncButton_);
    return bar;
}

// Names the page on show. Anything that is not one of the three cases, the placeholder page
// included, gives "placeholder".
QString CompareView::currentPage() const {
    switch (pages_->currentIndex()) {
    case kProgressPage: return QStringLiteral("progress");
    case kComparisonPage: return QStringLiteral("comparison");
    case kErrorPage: return QStringLiteral("error");
    }
    return QStringLiteral("placeholder");
}

// Chooses the page from the run state and the trees, then refreshes both bars. The order of the
// tests is the rule: a busy job shows progress even if it has trees from an earlier run, and
// existing trees win over an error, so a failed rerun leaves the last comparison on screen.
void CompareView::refreshContent() {
    const OrchestratorState runState = state_.orchestratorState(jobId_);
    const bool hasTrees = !state_.comparisonTrees().value(jobId_).isEmpty();
    int page = kPlaceholderPage;
    if (AppState::isBusyState(runState))
        page = kProgressPage;
    else if (hasTrees)
        page = kComparisonPage;
    else if (runState.value == OrchestratorState::Case::error)
        page = kErrorPage;
    pages_->setCurrentIndex(page);
    // Both texts are set whichever page is chosen, so a page never comes up with the text of an
    // earlier state.
    stateLabel_->setText(runState.label());
    errorMessage_->setText(runState.message);
    if (page == kProgressPage) {
        // Updates the time at once, as the first tick comes a second later. start also restarts a
        // running timer, so this call keeps the display current when refreshes come in quick
        // succession.
        updateElapsed();
        elapsedTimer_->start();
    } else {
        elapsedTimer_->stop();
    }
    refreshScopeBar();
    refreshBottomBar();
}

void CompareView::updateElapsed() {
    const auto start = state_.compareStartTime().constFind(jobId_);
    // Without a start time for the job the label is hidden, not shown as zero.
    elapsed_->setVisible(start != state_.compareStartTime().cend());
    // The wall clock may be set back during a run, which would make the difference negative; it
    // then shows "0:00". After 65 seconds it shows "1:05".
    if (start != state_.compareStartTime().cend())
        elapsed_->setText(minutesSeconds(std::max<qint64>(0, start->secsTo(QDateTime::currentDateTime()))));
}

// Brings the job name, the scope badge, the filter box and the filter button in line with the
// view's state. It can run at any time, because the setters used here do not trigger the handlers
// for user actions.
void CompareView::refreshScopeBar() {
    const std::optional<SyncJob> stored = job();
    jobName_->setText(stored ? stored->displayName() : QString());
    // A missing job gives an empty list, which hides the badge; value(0) below then yields an
    // empty text instead of failing.
    const QStringList scope = stored ? scopeParts(*stored, scopePairId_, selectedFolder_) : QStringList();
    scopeBadge_->setVisible(!scope.isEmpty());
    // The pair and the folder are cut each in its own share, so the folder stays in sight.
    if (scope.size() == 2)
        scopeText_->setFullText(scope[0], kScopeJoiner, scope[1]);
    else
        scopeText_->setFullText(scope.value(0));
    const auto& choices = compareFilterChoices();
    for (int i = 0; i < filterMenu_->count(); ++i) {
        const QVariant position = filterMenu_->itemData(i);
        // The validity test is needed because a separator's missing data would read as 0 and pass
        // for the first choice. If no choice matches, the box stays as it is.
        if (position.isValid() && choices[size_t(position.toInt())].filter == compareFilter_)
            filterMenu_->setCurrentIndex(i);
    }
    // isHidden reports the explicit hide alone, whereas isVisible is also false while the window
    // itself is not shown yet, as during construction.
    filtersButton_->setChecked(!filtersFrame_->isHidden());
    filtersButton_->setIcon(symbolIcon(filtersFrame_->isHidden() ? QStringLiteral("line.3.horizontal.decrease.circle")
                                                                 : QStringLiteral("line.3.horizontal.decrease.circle.fill")));
}

// Rebuilds the summary from scratch, so parts that no longer apply disappear without being
// tracked.
void CompareView::refreshBottomBar() {
    QLayout* layout = summaryRow_->layout();
    // takeAt hands over the item and leaves its widget alive, so both are deleted here. The widget
    // goes first because it is reached through the item.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<SyncJob> stored = job();
    // Needs both trees and a stored job. Without trees the parts below are still created, but the
    // row that holds them is hidden.
    summaryRow_->setVisible(!state_.comparisonTrees().value(jobId_).isEmpty() && stored);
    if (stored) {
        for (const SummaryPart& part : summaryParts(summaryCache_, stored->syncMode)) {
            auto* partWidget = new QWidget(summaryRow_);
            partWidget->setObjectName(QStringLiteral("compare.summary.part"));
            partWidget->setToolTip(part.help);
            auto* partLayout = rowLayout(partWidget, 5);
            if (!part.symbol.isEmpty()) {
                partLayout->addWidget(symbolLabel(part.symbol, actionColor(part.color, palette()), 16, partWidget));
            }
            // A part without a symbol is set in the weaker text colour, so the parts with an
            // action symbol stand out.
            partLayout->addWidget(styledLabel(part.text, TextStyle::callout,
                                              part.symbol.isEmpty() ? Emphasis::secondary : Emphasis::primary, partWidget));
            layout->addWidget(partWidget);
        }
    }
    recompareNotice_->setVisible(needsRecompare_);
    updateActions();
}

} // namespace ordel

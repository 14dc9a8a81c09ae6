/*
 * Shows the jobs as a scrolling page of cards, or an empty or loading page when there are none.
 * Both configuration signals lead to refresh, which picks the page and rebuilds the content from
 * the current configuration. Job cards are the exception: they move from the old grids into
 * spareCards_ and are handed out again through cardFor when a new grid asks for them. Buttons act
 * on the shared state or open a compare window.
 */
#include "ui/main/DashboardView.h"

#include "app/AppState.h"
#include "app/DefaultJob.h"
#include "app/JobOutcome.h"
#include "app/RelativeText.h"
#include "kit/BusySpinner.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "ui/main/CardGrid.h"
#include "ui/compare/CompareWindowManager.h"
#include "ui/main/JobCard.h"
#include "ui/main/JobOutcomeIcon.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace ordel {

DashboardView::DashboardView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("dashboard"));
    pages_ = new QStackedLayout(this);
    emptyState_ = buildEmptyState();
    pages_->addWidget(emptyState_);
    loadingState_ = buildLoadingState();
    pages_->addWidget(loadingState_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("dashboard.scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll_);
    content_ = new QVBoxLayout(body);
    const int margin = Theme::spacing(20);
    content_->setContentsMargins(margin, margin, margin, margin);
    content_->setSpacing(Theme::spacing(24));
    scroll_->setWidget(body);
    pages_->addWidget(scroll_);

    connect(&state_, &AppState::configChanged, this, &DashboardView::refresh);
    connect(&state_, &AppState::configReadinessChanged, this, &DashboardView::refresh);
    // Must come last: refresh uses newJob_, content_, scroll_ and all three pages.
    refresh();
}

QString DashboardView::title() const { return localized("dashboard.title"); }

// Counted from the configuration at each call, not stored; refresh emits titleChanged so that
// listeners can read it again.
QString DashboardView::subtitle() const {
    return localizedCount("job.count %lld", qint64(state_.config().jobs.size()));
}

QWidget* DashboardView::buildEmptyState() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("dashboard.empty"));
    auto* column = new QVBoxLayout(page);
    column->setSpacing(Theme::spacing(8));
    column->addStretch(1);
    column->addWidget(symbolLabel(QStringLiteral("folder.badge.gearshape"), Theme::foreground(Emphasis::secondary, palette()),
                                  Theme::spacing(48), page),
                      0, Qt::AlignHCenter);
    for (QLabel* label : {styledLabel(localized("job.list.empty.title"), TextStyle::title2, Emphasis::primary, page),
                          styledLabel(localized("job.list.empty.subtitle"), TextStyle::body, Emphasis::secondary, page)}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    newJob_ = new QPushButton(localized("job.list.new"), page);
    newJob_->setObjectName(QStringLiteral("dashboard.newJob"));
    newJob_->setAutoDefault(false);
    connect(newJob_, &QPushButton::clicked, this, [this] { state_.addJob(makeDefaultJob()); });
    column->addWidget(newJob_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* DashboardView::buildLoadingState() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("dashboard.loading"));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new BusyLabel(localized("dashboard.loading"), page), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// Returns a row without a parent; the layout of the attention section adopts it. The row is a
// snapshot of the job, replaced at the next refresh.
QWidget* DashboardView::buildAttentionRow(const SyncJob& job) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("dashboard.attentionRow"));
    auto* layout = rowLayout(row, 12);
    auto* outcome = new JobOutcomeIcon(row);
    outcome->setResult(job.lastResult);
    layout->addWidget(outcome);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Theme::spacing(2));
    texts->addWidget(styledLabel(job.displayName(), TextStyle::body, Emphasis::primary, row));
    QLabel* reason = styledLabel(attentionReasonText(job, displayNow()), TextStyle::callout, Emphasis::secondary, row);
    reason->setObjectName(QStringLiteral("dashboard.reason"));
    texts->addWidget(reason);
    layout->addLayout(texts, 1);
    // The handlers keep the id, not the job, because the reference is not valid beyond this call.
    const QUuid jobId = job.id;
    auto* open = new QPushButton(localized("dashboard.open"), row);
    open->setObjectName(QStringLiteral("dashboard.openJob"));
    connect(open, &QPushButton::clicked, this, [this, jobId] { state_.selectJob(jobId); });
    auto* compare = new QPushButton(localized("action.compare"), row);
    compare->setObjectName(QStringLiteral("dashboard.compareJob"));
    connect(compare, &QPushButton::clicked, this, [this, jobId] {
        // The job is looked up again at the click, and nothing opens if it is no longer there.
        if (state_.job(jobId))
            CompareWindowManager::shared().showCompareWindow(state_, jobId);
    });
    for (QPushButton* button : {open, compare}) {
        button->setAutoDefault(false);
        layout->addWidget(button);
    }
    return row;
}

void DashboardView::clearContent() {
    // Cards survive the rebuild; everything else around them is made again.
    for (CardGrid* grid : scroll_->widget()->findChildren<CardGrid*>())
        grid->releaseCards(spareCards_, this);
    while (QLayoutItem* item = content_->takeAt(0)) {
        // The closing stretch has no widget, so this deletes null, which is harmless. For the
        // others, deleting the block also deletes its children.
        delete item->widget();
        delete item;
    }
}

JobCard* DashboardView::cardFor(const QUuid& jobId) {
    // take() removes the card from the pool, so a card is either spare or in a grid, never both. A
    // kept card may show old data, hence the refresh before it is reused.
    if (JobCard* kept = spareCards_.take(jobId)) {
        kept->refresh();
        return kept;
    }
    return new JobCard(state_, jobId);
}

// Runs in a fixed order: choose the page, return the cards to the pool, build the attention rows
// and the groups, then delete spare cards whose job is gone. The grids only receive ids here;
// their cards follow once they are painted.
void DashboardView::refresh() {
    const QList<SyncJob>& jobs = state_.config().jobs;
    emit titleChanged();
    newJob_->setEnabled(state_.isConfigSettled());
    if (jobs.isEmpty()) {
        // An empty list means "no jobs" only when the configuration is ready; before that the
        // loading page is shown.
        pages_->setCurrentWidget(state_.isConfigReady() ? emptyState_ : loadingState_);
        clearContent();
        // With no jobs left, no spare card can be used again, so the whole pool is deleted.
        qDeleteAll(spareCards_);
        spareCards_.clear();
        return;
    }
    pages_->setCurrentWidget(scroll_);
    clearContent();
    QWidget* body = scroll_->widget();

    // These jobs are listed in addition to their cards: the groups below are built from all jobs,
    // not from the remainder.
    const QList<SyncJob> attention = attentionJobs(jobs);
    if (!attention.isEmpty()) {
        auto* section = new QFrame(body);
        section->setObjectName(QStringLiteral("dashboard.attention"));
        section->setFrameShape(QFrame::StyledPanel);
        auto* rows = new QVBoxLayout(section);
        rows->addWidget(styledLabel(localized("dashboard.attention"), TextStyle::headline, Emphasis::secondary, section));
        for (const SyncJob& job : attention)
            rows->addWidget(buildAttentionRow(job));
        content_->addWidget(section);
    }

    // Collects the ids given to the grids, to tell later which spare cards still have a job.
    QSet<QUuid> shown;
    for (const JobGroup& group : JobGroup::groups(jobs)) {
        auto* block = new QWidget(body);
        block->setObjectName(QStringLiteral("dashboard.group"));
        auto* column = columnLayout(block, 8);
        // A group without a name gets the general jobs heading.
        QLabel* header = styledLabel(group.name.value_or(localized("sidebar.jobs")), TextStyle::headline,
                                   Emphasis::primary, block);
        header->setObjectName(QStringLiteral("dashboard.groupTitle"));
        header->setContentsMargins(Theme::spacing(4), 0, Theme::spacing(4), 0);
        column->addWidget(header);
        // The grid calls this after refresh has returned, as places come into view, so the pool
        // must still hold the cards then.
        auto* grid = new CardGrid([this](const QUuid& jobId) { return cardFor(jobId); }, block);
        QList<QUuid> ids;
        for (const SyncJob& job : group.jobs) {
            ids << job.id;
            shown.insert(job.id);
        }
        grid->setJobs(ids);
        column->addWidget(grid);
        content_->addWidget(block);
    }
    // Takes up spare height, so a short list stays at the top.
    content_->addStretch(1);
    // The cards of jobs that are gone.
    for (auto it = spareCards_.begin(); it != spareCards_.end();) {
        // A card whose job is still listed stays in the pool, hidden, until its place is painted.
        // For example, with ten jobs and four in view, up to six cards made earlier can wait here.
        if (shown.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            // erase() returns the next entry, so the iterator is advanced in just one of the two
            // branches.
            it = spareCards_.erase(it);
        }
    }
}

} // namespace ordel

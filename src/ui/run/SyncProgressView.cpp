/*
 * Displays one job's running sync by reading AppState again whenever it signals a change.
 * Progress, the cancel request and the log each have their own refresh method, run once at
 * construction and then by signals. The last progress is kept in shown_, so a one-second timer can
 * move the times on between signals without asking the state again. Cancelling goes the other way:
 * the button only calls the state, and the view changes when the state reports the request.
 */
#include "ui/run/SyncProgressView.h"

#include "app/AppState.h"
#include "app/RunFormatting.h"
#include "kit/Divider.h"
#include "kit/ElidedLabel.h"
#include "kit/JobSignals.h"
#include "kit/Layouts.h"
#include "model/Texts.h"
#include "ui/run/LogListView.h"
#include "kit/Labels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace ordel {

// A caller may supply its own clock; an empty one is replaced by the system time. The start time
// is read through clock_, so the class must declare clock_ before shownSince_, as members are
// initialised in declaration order.
SyncProgressView::SyncProgressView(AppState& state, const QUuid& jobId, QWidget* parent, ViewClock clock)
    : QWidget(parent), state_(state), jobId_(jobId),
      clock_(clock ? std::move(clock) : ViewClock([] { return QDateTime::currentDateTime(); })),
      shownSince_(clock_()), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("run.progress"));
    auto* layout = columnLayout(this, 0);

    auto* header = new QHBoxLayout;
    const int padding = Theme::spacing(12);
    header->setContentsMargins(padding, padding, padding, padding);
    title_ = styledLabel({}, TextStyle::headline);
    title_->setObjectName(QStringLiteral("progress.title"));
    header->addWidget(title_);
    header->addStretch();
    cancelling_ = styledLabel({}, TextStyle::caption, Emphasis::secondary);
    cancelling_->setText(localized("sync.cancelling"));
    header->addWidget(cancelling_);
    cancel_ = new QPushButton(localized("action.cancel"), this);
    cancel_->setObjectName(QStringLiteral("progress.cancel"));
    // Inside a dialog, a push button is otherwise auto-default and Return could trigger it,
    // cancelling the run by accident.
    cancel_->setAutoDefault(false);
    // The shortcut belongs to the button, so it stops working once refreshCancel hides the button.
    // On macOS, Qt::CTRL means the Command key.
    cancel_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    connect(cancel_, &QPushButton::clicked, this, [this] { state_.cancelSync(jobId_); });
    header->addWidget(cancel_);
    layout->addLayout(header);
    layout->addWidget(new SeparatorLine(Qt::Horizontal));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(padding, padding, padding, padding);
    body->setSpacing(Theme::spacing(16));
    auto* figures = new QVBoxLayout;
    figures->setSpacing(Theme::spacing(8));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progress.bar"));
    // The bar takes whole numbers, so the fraction is shown in thousandths, finer than whole
    // percents.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    figures->addWidget(bar_);
    auto* barLabel = rowLayout(nullptr, 6);
    percent_ = styledLabel({}, TextStyle::caption);
    bytes_ = styledLabel({}, TextStyle::caption, Emphasis::secondary);
    barLabel->addWidget(percent_);
    barLabel->addWidget(bytes_);
    barLabel->addStretch();
    figures->addLayout(barLabel);
    auto* times = rowLayout(nullptr, 16);
    elapsed_ = styledLabel({}, TextStyle::caption, Emphasis::secondary);
    remaining_ = styledLabel({}, TextStyle::caption, Emphasis::secondary);
    endsAt_ = styledLabel({}, TextStyle::caption, Emphasis::secondary);
    times->addWidget(elapsed_);
    times->addWidget(remaining_);
    times->addWidget(endsAt_);
    times->addStretch();
    figures->addLayout(times);
    // Caption and file name share one widget so that both can be hidden together.
    fileRow_ = new QWidget(this);
    auto* fileLayout = rowLayout(nullptr, 6);
    fileRow_->setLayout(fileLayout);
    fileLayout->addWidget(styledLabel(localized("progress.file"), TextStyle::caption, Emphasis::secondary));
    file_ = new ElidedLabel(fileRow_);
    file_->setObjectName(QStringLiteral("progress.file"));
    Theme::apply(file_, TextStyle::caption);
    fileLayout->addWidget(file_, 1);
    figures->addWidget(fileRow_);
    auto* counts = rowLayout(nullptr, 6);
    files_ = styledLabel({}, TextStyle::caption, Emphasis::secondary);
    threads_ = styledLabel({}, TextStyle::caption, Emphasis::secondary);
    counts->addWidget(files_);
    counts->addStretch();
    counts->addWidget(threads_);
    figures->addLayout(counts);
    body->addLayout(figures);

    auto* logGroup = new QVBoxLayout;
    logGroup->setSpacing(Theme::spacing(4));
    auto* logTitle = styledLabel(localized("progress.log"), TextStyle::caption, QFont::DemiBold, Emphasis::secondary);
    logGroup->addWidget(logTitle);
    log_ = new LogListView(true, this);
    log_->setAccessibleName(logTitle->text());
    log_->setAutoFillBackground(true);
    QPalette fill = log_->palette();
    // The log's margin is painted with the palette's Base as well, so setting that role keeps text
    // and symbol strip in one colour.
    fill.setColor(QPalette::Base, Theme::quaternaryFill(palette()));
    log_->setPalette(fill);
    logGroup->addWidget(log_, 1);
    body->addLayout(logGroup, 1);
    layout->addLayout(body, 1);
    const std::pair<QLabel*, const char*> figureNames[] = {
        {cancelling_, "progress.cancelling"}, {percent_, "progress.percent"},     {bytes_, "progress.bytes"},
        {elapsed_, "progress.elapsed"},       {remaining_, "progress.remaining"}, {endsAt_, "progress.endsAt"},
        {files_, "progress.files"},           {threads_, "progress.threads"}};
    for (const auto& [label, name] : figureNames)
        label->setObjectName(QLatin1String(name));

    // Only the interval is set here; showEvent starts the timer, so a view that is never shown
    // does not tick.
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &SyncProgressView::refreshTimes);
    connectForJob(&state_, &AppState::syncProgressChanged, jobId_, this, &SyncProgressView::refreshProgress);
    connectForJob(&state_, &AppState::syncCancelRequestedChanged, jobId_, this, &SyncProgressView::refreshCancel);
    connectForJob(&state_, &AppState::syncLogsChanged, jobId_, this, &SyncProgressView::refreshLog);
    // The title comes from the job's configuration, so a rename has to refresh it during the run
    // as well.
    connect(&state_, &AppState::configChanged, this, &SyncProgressView::refreshProgress);
    // Signals report later changes only; these calls bring in whatever the state already holds.
    refreshProgress();
    refreshCancel();
    refreshLog();
}

void SyncProgressView::refreshProgress() {
    // The job may no longer be in the state; the title then receives an empty name.
    const std::optional<SyncJob> job = state_.job(jobId_);
    title_->setText(localized("progress.title %@", {job ? job->displayName() : QString()}));
    SyncProgress zero;
    // Until the state has progress for this job, the elapsed time counts from when this view was
    // created. Converting to UTC keeps the same instant.
    zero.startDate = shownSince_.toUTC();
    showProgress(state_.syncProgress().value(jobId_, zero));
}

void SyncProgressView::showProgress(const SyncProgress& progress) {
    shown_ = progress;
    // The cast cuts off the remainder: 0.4567 becomes 456, so the bar is full only when the
    // fraction reaches 1.
    bar_->setValue(int(progress.fraction() * 1000));
    percent_->setText(percentText(progress.fraction()));
    bytes_->setText(QStringLiteral("(") + formatByteCount(progress.completedBytes) + QStringLiteral(" / ")
                    + formatByteCount(progress.totalBytes) + QStringLiteral(")"));
    // Between files the name is empty, and the row disappears rather than showing a caption alone.
    fileRow_->setVisible(!progress.currentFile.isEmpty());
    file_->setFullText(progress.currentFile);
    files_->setText(localized("progress.files %lld %lld", {qint64(progress.completedFiles), qint64(progress.totalFiles)}));
    threads_->setText(localizedCount("progress.threads %lld", qint64(progress.threads)));
    refreshTimes();
}

void SyncProgressView::refreshTimes() {
    const QDateTime now = clock_();
    // A start later than now, for instance after the clock was set back, counts as 0. Dividing by
    // 1000.0 keeps the fraction, so 2500 ms becomes 2.5 s.
    elapsed_->setText(localized("progress.elapsed %@",
                                {formatDuration(std::max<qint64>(0, shown_.startDate.msecsTo(now)) / 1000.0)}));
    const std::optional<QDateTime>& end = shown_.estimatedEnd;
    remaining_->setVisible(end.has_value());
    endsAt_->setVisible(end.has_value());
    // Without an estimate both labels are already hidden, and end must not be dereferenced below.
    if (!end)
        return;
    remaining_->setText(localized("progress.remaining %@", {formatDuration(remainingSeconds(*end, now))}));
    endsAt_->setText(localized("progress.endsAt %@", {endTimeText(*end, now)}));
}

void SyncProgressView::refreshCancel() {
    // Read from the state instead of remembered from the click, so a request made elsewhere or
    // before this view existed is shown too.
    const bool requested = state_.syncCancelRequested().contains(jobId_);
    cancel_->setVisible(!requested);
    cancelling_->setVisible(requested);
}

void SyncProgressView::refreshLog() {
    // The full list is passed each time together with the number of its first line, from which the
    // log view works out what was dropped and what is new.
    log_->setLines(state_.syncLogs().value(jobId_), state_.syncLogFirstLine(jobId_));
}

void SyncProgressView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Updates the times at once; the first tick comes a second later and old values would stand
    // until then.
    refreshTimes();
    timer_->start();
}

void SyncProgressView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden view needs no ticking times, and showEvent catches up when it returns.
    timer_->stop();
}

} // namespace ordel

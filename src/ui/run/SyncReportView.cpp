/*
 * Draws the report of a job's last sync from what the application state holds. The constructor
 * makes a header, a scrolled body and a bottom bar, then state signals lead either to refresh(),
 * which redraws the outcome and the body, or to showPending(), which sets the way back. Header and
 * bar are made once and updated in place, while the body is built anew for each result. The
 * helpers at the top make the parts of the body and give them object names by which they can be
 * found. The sheet with the run log is made by a free function that needs no report view.
 */
#include "ui/run/SyncReportView.h"

#include "app/AppState.h"
#include "app/RunFormatting.h"
#include "kit/Divider.h"
#include "kit/JobSignals.h"
#include "kit/Layouts.h"
#include "kit/ProminentButton.h"
#include "kit/SheetContainer.h"
#include "kit/SymbolIcons.h"
#include "model/Texts.h"
#include "ui/run/LogListView.h"
#include "kit/Labels.h"
#include "ui/run/SyncErrorList.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace ordel {

namespace {

// `color` is absent where the outcome has no colour of its own; showResult() then draws the symbol
// in the secondary foreground. `titleKey` names a text that takes the job's name as its argument.
struct OutcomeLook {
    const char* symbol;
    std::optional<SystemColor> color;
    const char* titleKey;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out
// one added later. The return after it gives a value outside the list the same look as `none`.
OutcomeLook lookOf(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::none: return {"minus.circle", std::nullopt, "report.title.none %@"};
    case RunOutcome::done: return {"checkmark.circle.fill", SystemColor::green, "report.title.done %@"};
    case RunOutcome::errors: return {"exclamationmark.triangle.fill", SystemColor::orange, "report.title.errors %@"};
    case RunOutcome::cancelled: return {"stop.circle.fill", std::nullopt, "report.title.cancelled %@"};
    }
    return {"minus.circle", std::nullopt, "report.title.none %@"};
}

// Sets a caption above its figure. The figure's object name is derived from the view's:
// "report.duration" holds "report.duration.value". The view starts without a parent and gets one
// from the layout it is added to.
QWidget* statView(const QString& name, const QString& label, const QString& value) {
    auto* view = new QWidget;
    view->setObjectName(name);
    auto* layout = columnLayout(view, 2);
    layout->addWidget(styledLabel(label, TextStyle::caption, Emphasis::secondary));
    auto* figure = styledLabel(value, TextStyle::title3);
    // The label was made without a weight, so the medium one has to be set as a whole font
    // afterwards.
    figure->setFont(Theme::font(TextStyle::title3, QFont::Medium));
    figure->setObjectName(name + QStringLiteral(".value"));
    layout->addWidget(figure);
    return view;
}

/// A symbol in the column the counter rows share, then `text`, so the texts of the rows line up.
QWidget* symbolRow(const QString& symbol, const QColor& color, QLabel* text, const QString& name) {
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* layout = rowLayout(row);
    auto* icon = symbolLabel(symbol, color, Theme::lineHeight(TextStyle::body));
    // A minimum width rather than a fixed one: narrow symbols all take the same column, and a
    // wider one is not cut off.
    icon->setMinimumWidth(Theme::spacing(20));
    layout->addWidget(icon);
    layout->addWidget(text);
    // The stretch comes after the text, so whatever a caller appends to this row lands at its far
    // edge; statRow() relies on that for its figure.
    layout->addStretch();
    return row;
}

// Appends the figure behind the stretch that symbolRow() leaves, which lines the figures up on the
// right. QString::number() puts in no group separators, so 12345 reads "12345".
QWidget* statRow(const QString& name, const QString& symbol, const QColor& color, const QString& label, qint64 value) {
    QWidget* row = symbolRow(symbol, color, styledLabel(label, TextStyle::body), name);
    auto* figure = styledLabel(QString::number(value), TextStyle::body, QFont::Medium, Emphasis::primary);
    figure->setObjectName(name + QStringLiteral(".value"));
    row->layout()->addWidget(figure);
    return row;
}

/// Every label of the report can be selected and copied.
void makeSelectable(QWidget* root) {
    // The search goes through nested widgets but finds only those that exist now, so it has to run
    // once the content is complete. Labels with a pixmap are the symbols and have no text to
    // select.
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->pixmap().isNull())
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

} // namespace

// The order matters: the header, the body and the bar create the widgets that refresh() and
// showPending() write to, so both are called last.
SyncReportView::SyncReportView(AppState& state, const QUuid& jobId, QWidget* parent)
    : QWidget(parent), state_(state), jobId_(jobId) {
    setObjectName(QStringLiteral("run.report"));
    auto* layout = columnLayout(this, 0);
    layout->addWidget(buildHeader());
    layout->addWidget(new SeparatorLine(Qt::Horizontal));
    body_ = new QScrollArea(this);
    body_->setObjectName(QStringLiteral("report.body"));
    body_->setWidgetResizable(true);
    body_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(body_, 1);
    // Without a result the body is hidden, and this spacer then takes the free height and keeps
    // the bar at the lower edge. While the body is visible, its stretch factor of 1 against 0
    // gives it the room instead.
    layout->addStretch();
    layout->addWidget(new SeparatorLine(Qt::Horizontal));
    layout->addWidget(buildBottomBar());

    connectForJob(&state_, &AppState::syncResultsChanged, jobId_, this, &SyncReportView::refresh);
    connectForJob(&state_, &AppState::remainingAfterSyncChanged, jobId_, this, &SyncReportView::showPending);
    // The title shows the job's name, which a change of the configuration can alter. The body is
    // rebuilt along with it.
    connect(&state_, &AppState::configChanged, this, &SyncReportView::refresh);
    // The signals tell only of later changes, so what the state already holds is drawn once here.
    refresh();
    showPending();
}

QWidget* SyncReportView::buildHeader() {
    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    const int padding = Theme::spacing(12);
    layout->setContentsMargins(padding, padding, padding, padding);
    // Made empty on purpose: showResult() sets the symbol, its colour and its size, as it does the
    // text of the title below.
    outcomeIcon_ = symbolLabel({}, {}, 0, header);
    outcomeIcon_->setObjectName(QStringLiteral("report.outcome"));
    layout->addWidget(outcomeIcon_);
    title_ = styledLabel({}, TextStyle::headline, Emphasis::primary, header);
    title_->setObjectName(QStringLiteral("report.title"));
    layout->addWidget(title_);
    layout->addStretch();
    return header;
}

// The way back is governed by two separate conditions: showPending() decides whether it is
// visible, the task check below whether it can be pressed. It starts hidden, as the number of
// pending changes may not be known yet.
QWidget* SyncReportView::buildBottomBar() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    const int padding = Theme::spacing(12);
    layout->setContentsMargins(padding, padding, padding, padding);
    auto* fullLog = new QPushButton(localized("report.log.full"), bar);
    fullLog->setObjectName(QStringLiteral("report.fullLog"));
    // In a dialog a push button is auto-default and would answer Return itself while it has the
    // focus; Return is meant for Close.
    fullLog->setAutoDefault(false);
    connect(fullLog, &QPushButton::clicked, this, &SyncReportView::showFullLog);
    layout->addWidget(fullLog);
    back_ = new QPushButton(bar);
    back_->setObjectName(QStringLiteral("report.back"));
    back_->setAutoDefault(false);
    back_->hide();
    connect(back_, &QPushButton::clicked, this, [this] { state_.returnToComparison(jobId_); });
    // The way back opens once the run has written its result; until then it would do nothing.
    auto followTask = [this] { back_->setEnabled(!state_.hasSyncTask(jobId_)); };
    // The button is the context object, so the connection ends when the button is destroyed.
    connect(&state_, &AppState::syncTasksChanged, back_, followTask);
    followTask();
    layout->addWidget(back_);
    layout->addStretch();
    auto* close = new ProminentButton(localized("action.close"), std::nullopt, ControlSize::regular,
                                      [this] { emit closeRequested(); }, bar);
    close->setObjectName(QStringLiteral("report.close"));
    layout->addWidget(close);
    return bar;
}

// The lookup separates a job without a result from one with an empty result: value() alone would
// return a default SyncResult, and the report would show a run with zero counts.
void SyncReportView::refresh() {
    showResult(state_.syncResults().contains(jobId_) ? std::optional(state_.syncResults().value(jobId_)) : std::nullopt);
}

void SyncReportView::showResult(const std::optional<SyncResult>& result) {
    const OutcomeLook look = lookOf(runOutcome(result));
    const QColor color = look.color ? Theme::color(*look.color) : Theme::foreground(Emphasis::secondary);
    const int side = QFontMetrics(Theme::font(TextStyle::title2)).height();
    showSymbol(outcomeIcon_, QString::fromLatin1(look.symbol), color, side);
    const std::optional<SyncJob> job = state_.job(jobId_);
    title_->setText(localized(QString::fromLatin1(look.titleKey), {job ? job->displayName() : QString()}));
    // With no result only the header and the bar remain. A body built earlier stays in the scroll
    // area, hidden, until the next result replaces it.
    body_->setVisible(result.has_value());
    // The scroll area takes ownership of the new content and deletes the one it held, so no
    // pointer into the body may be kept across a redraw.
    if (result)
        body_->setWidget(buildBody(*result));
}

// Builds the whole content for one result and hands it over without a parent; the caller passes it
// to the scroll area. Sections that have nothing to say are left out, each together with the line
// above it.
QWidget* SyncReportView::buildBody(const SyncResult& result) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    const int padding = Theme::spacing(12);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(Theme::spacing(16));

    auto* stats = new QHBoxLayout;
    stats->setSpacing(Theme::spacing(24));
    // The division is done in double, so 1500 ms become 1.5 seconds and short runs keep their
    // fraction.
    const double seconds = double(result.startDate.msecsTo(result.endDate)) / 1000.0;
    stats->addWidget(statView(QStringLiteral("report.duration"), localized("report.duration"),
                              formatDuration(seconds)));
    stats->addWidget(statView(QStringLiteral("report.volume"), localized("report.volume"),
                              formatByteCount(result.bytesTransferred)));
    // The speed is left out when speedText() gives none for these bytes and seconds.
    if (const std::optional<QString> speed = speedText(result.bytesTransferred, seconds))
        stats->addWidget(statView(QStringLiteral("report.speed"), localized("report.speed"), *speed));
    stats->addStretch();
    layout->addLayout(stats);
    layout->addWidget(new SeparatorLine(Qt::Horizontal));

    auto* counters = new QVBoxLayout;
    counters->setSpacing(Theme::spacing(8));
    counters->addWidget(statRow(QStringLiteral("report.copied"), QStringLiteral("checkmark"), Theme::color(SystemColor::green),
                                localized("report.files.copied"), result.filesCopied));
    counters->addWidget(statRow(QStringLiteral("report.deleted"), QStringLiteral("trash"), Theme::color(SystemColor::red),
                                localized("report.files.deleted"), result.filesDeleted));
    counters->addWidget(statRow(QStringLiteral("report.identical"), QStringLiteral("equal.circle"),
                                Theme::foreground(Emphasis::secondary), localized("report.files.identical"),
                                result.filesIdentical));
    // The rows above are shown even at zero; this one appears only when there are errors to count.
    if (!result.errors.empty())
        counters->addWidget(statRow(QStringLiteral("report.errorCount"), QStringLiteral("exclamationmark.triangle"),
                                    Theme::color(SystemColor::orange), localized("report.errors"),
                                    qint64(result.errors.size())));
    layout->addLayout(counters);

    // `cancelled` is optional, and an absent value counts as not cancelled.
    if (result.cancelled.value_or(false)) {
        layout->addWidget(new SeparatorLine(Qt::Horizontal));
        auto* text = styledLabel(localized("sync.cancelled"), TextStyle::body, Emphasis::secondary);
        text->setObjectName(QStringLiteral("report.cancelledNote"));
        layout->addWidget(symbolRow(QStringLiteral("info.circle"), Theme::foreground(Emphasis::secondary), text,
                                    QStringLiteral("report.cancelled")));
    }
    if (!result.errors.empty()) {
        layout->addWidget(new SeparatorLine(Qt::Horizontal));
        auto* section = new QVBoxLayout;
        section->setSpacing(Theme::spacing(4));
        auto* heading = new QHBoxLayout;
        auto* title = styledLabel(localized("report.errors"), TextStyle::headline);
        heading->addWidget(title);
        heading->addStretch();
        auto* copy = new QToolButton;
        copy->setObjectName(QStringLiteral("report.copyErrors"));
        copy->setAutoRaise(true);
        copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        copy->setIcon(symbolIcon(QStringLiteral("doc.on.doc")));
        copy->setText(localized("action.copy"));
        copy->setToolTip(localized("report.errors.copy.help"));
        copy->setFont(Theme::font(TextStyle::caption));
        // The text is put together now and held by the lambda, because `result` is a reference
        // that need not outlive this call. The connection goes with the button when the body is
        // replaced.
        connect(copy, &QToolButton::clicked, this,
                [text = errorListText(result.errors)] { QGuiApplication::clipboard()->setText(text); });
        heading->addWidget(copy);
        section->addLayout(heading);
        section->addWidget(new SyncErrorList(result.errors));
        layout->addLayout(section);
    }
    // The scroll area stretches the content to at least its own height; this spacer takes the
    // surplus, so a short report stays at the top.
    layout->addStretch();
    makeSelectable(content);
    return content;
}

// Adds copies and deletions: 3 to copy and 2 to delete give 5. A job without an entry gives no
// value, which differs from a counted zero.
std::optional<qint64> SyncReportView::pendingCount() const {
    const auto remaining = state_.remainingAfterSync().constFind(jobId_);
    if (remaining == state_.remainingAfterSync().constEnd())
        return std::nullopt;
    return remaining->toCopy + remaining->toDelete;
}

// An unknown count and a count of zero both hide the button. The text is set only for a known
// count, so the number on a visible button is the one just read.
void SyncReportView::showPending() {
    const std::optional<qint64> pending = pendingCount();
    if (pending)
        back_->setText(localized("report.remaining %lld", {*pending}));
    back_->setVisible(pending.value_or(0) >= 1);
}

// A job without a log gives an empty list, and the sheet then opens with no lines.
void SyncReportView::showFullLog() {
    makeRunLogSheet(this, state_.syncLogs().value(jobId_), state_.syncLogFirstLine(jobId_))->present();
}

// Returns the sheet without showing it; the caller presents it, as showFullLog() does.
SheetContainer* makeRunLogSheet(QWidget* parent, const QList<LogLine>& lines, qint64 firstLine) {
    const SheetOptions options{.title = localized("report.log.title"),
                               .cancelLabel = localized("action.close"),
                               .width = Theme::spacing(600),
                               .minHeight = Theme::spacing(400)};
    // The close handler needs the sheet, but has to be passed to the sheet's constructor. Both
    // sides therefore share a pointer that is filled in right after construction. It is a
    // QPointer, so it turns null when the sheet is destroyed and a later call does nothing.
    auto self = std::make_shared<QPointer<SheetContainer>>();
    auto* sheet = new SheetContainer(parent, options, [self] {
        if (*self)
            (*self)->close();
    });
    *self = sheet;
    sheet->setObjectName(QStringLiteral("report.logSheet"));
    auto* log = new LogListView(false, sheet);
    log->setAccessibleName(options.title);
    log->setLines(lines, firstLine);
    sheet->contentLayout()->addWidget(log, 1);
    return sheet;
}

} // namespace ordel

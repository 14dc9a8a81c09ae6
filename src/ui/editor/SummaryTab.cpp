/*
 * Builds a read-only form for one stored job: heading, mode and comparison, then its folder pairs,
 * then the outcome of the last run. Data enters through showJob, which compares the job with
 * shown_ and, on a difference, clears the form and builds all three sections anew instead of
 * updating widgets in place. A signal from NetworkVolumes forces the same rebuild, so a drive
 * symbol can change although the job has not. The edit button only emits editPairsRequested;
 * acting on it is left to the listener.
 */
#include "ui/editor/SummaryTab.h"

#include "app/EditorFormatting.h"
#include "app/JobOutcome.h"
#include "app/NetworkVolumes.h"
#include "app/RelativeText.h"
#include "kit/ElidedLabel.h"
#include "kit/Faded.h"
#include "kit/FormLayout.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "kit/ToneColor.h"
#include "model/Texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ordel {

namespace {

QLabel* countLabel(qint64 count) { return styledLabel(countText(count), TextStyle::body); }

/// One side of a pair: its kind of place, then its location, cut in the middle and selectable.
QWidget* endpointLine(const Endpoint& endpoint) {
    // Made without a parent: adding it to the grid of its pair row hands over ownership.
    auto* line = new QWidget;
    auto* row = rowLayout(line, 8);
    // An SMB side counts as local here, so its localPath() is looked up among the volumes as well.
    // For other types the && below stops before the lookup and network stays false.
    const bool local = endpoint.type == EndpointType::local || endpoint.type == EndpointType::smb;
    // The volume answer comes from a cache filled off the UI thread; until it is known, a drive.
    const bool network = local && NetworkVolumes::shared().isNetworkVolume(endpoint.localPath()).value_or(false);
    const QColor secondary = Theme::foreground(Emphasis::secondary, line->palette());
    row->addWidget(symbolLabel(endpointSymbol(endpoint, network), secondary, Theme::spacing(16)));
    auto* location = new ElidedLabel(endpoint.displayString());
    location->setObjectName(QStringLiteral("summary.location"));
    location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(location, 1);
    return line;
}

// Puts source above target in one shared grid, so both locations start at the same x even when the
// two translated labels differ in width.
QWidget* pairSummaryRow(const FolderPair& pair) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("summary.pair"));
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, Theme::spacing(2), 0, Theme::spacing(2));
    grid->setHorizontalSpacing(Theme::spacing(16));
    grid->setVerticalSpacing(Theme::spacing(6));
    auto side = [](const char* key) {
        return styledLabel(localized(key), TextStyle::body, Emphasis::secondary);
    };
    grid->addWidget(side("pairs.source"), 0, 0);
    grid->addWidget(endpointLine(pair.source), 0, 1);
    grid->addWidget(side("pairs.target"), 1, 0);
    grid->addWidget(endpointLine(pair.target), 1, 1);
    // Spare width goes to the location column, which leaves the elided paths as much room as
    // possible.
    grid->setColumnStretch(1, 1);
    // A disabled pair stays listed but faded to 0.45, with a tooltip that gives the reason. An
    // enabled one gets an empty tooltip, which Qt does not show.
    setFaded(row, pair.enabled ? 1.0 : 0.45);
    row->setToolTip(pair.enabled ? QString() : localized("pairs.disabled"));
    return row;
}

} // namespace

SummaryTab::SummaryTab(QWidget* parent) : QWidget(parent) {
    auto* column = columnLayout(this);
    page_ = new FormPage(this);
    column->addWidget(page_);
    // Drive symbols follow the volume answers as they arrive.
    connect(&NetworkVolumes::shared(), &NetworkVolumes::resolved, this, [this] {
        // The copy is needed because showJob takes a reference and returns early when the job
        // equals shown_. Resetting shown_ makes the two differ, so the form is rebuilt; passing
        // shown_ itself would hand over the value just emptied. With no job shown both are empty
        // and nothing happens.
        const std::optional<SyncJob> job = shown_;
        shown_.reset();
        showJob(job);
    });
}

void SummaryTab::showJob(const std::optional<SyncJob>& job) {
    // Equality covers the empty case too: a fresh tab asked to show no job returns here, with
    // nothing to clear.
    if (job == shown_)
        return;
    shown_ = job;
    page_->form()->clear();
    // The button was part of the form just cleared, so the pointer must not outlive it.
    // pairsSection sets it again; until then editPairsButton() returns null, as it does whenever
    // no job is shown.
    editPairs_ = nullptr;
    if (!job)
        return;
    page_->form()->addSection(jobSection(*job));
    page_->form()->addSection(pairsSection(*job));
    page_->form()->addSection(lastRunSection(*job));
}

// The mode's symbol appears twice, large in the accent colour beside the name and small in the
// text colour beside the mode's own name, so both follow job.syncMode.
FormSection* SummaryTab::jobSection(const SyncJob& job) {
    auto* section = new FormSection(QString(), descriptionText(job.syncMode));
    auto* heading = new QWidget;
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, Theme::spacing(4), 0, Theme::spacing(4));
    row->setSpacing(Theme::spacing(12));
    row->addWidget(symbolLabel(modeSymbol(job.syncMode), Theme::accent(palette()), Theme::spacing(28)));
    auto* names = new QVBoxLayout;
    names->setSpacing(Theme::spacing(2));
    // A long name is cut at its end instead of widening the page past the tab.
    auto* title = new ElidedLabel(job.displayName());
    title->setCut(ElidedLabel::Cut::end);
    Theme::apply(title, TextStyle::title3, QFont::DemiBold, Emphasis::primary);
    title->setObjectName(QStringLiteral("summary.title"));
    names->addWidget(title);
    // Notes can be absent or present but empty; both leave the label out, so no blank line appears
    // under the title.
    if (job.notes && !job.notes->isEmpty()) {
        QLabel* notes = styledLabel(*job.notes, TextStyle::body, Emphasis::secondary);
        notes->setObjectName(QStringLiteral("summary.notes"));
        notes->setWordWrap(true);
        names->addWidget(notes);
    }
    // The stretch gives the names all width left by the symbol, which the eliding title and the
    // wrapping notes then fill.
    row->addLayout(names, 1);
    section->addRow(heading);

    auto* mode = new QWidget;
    auto* modeRow = rowLayout(mode);
    modeRow->addWidget(symbolLabel(modeSymbol(job.syncMode), palette().color(QPalette::WindowText), Theme::spacing(14)));
    modeRow->addWidget(styledLabel(displayName(job.syncMode), TextStyle::body));
    section->addField(localized("editor.mode"), mode, {.placement = FieldPlacement::farEnd});
    section->addField(localized("editor.comparison"), styledLabel(displayName(job.comparison), TextStyle::body), {.placement = FieldPlacement::farEnd});
    return section;
}

// Besides returning the section, this sets editPairs_, so it must run after showJob has cleared
// the old form. Pairs keep the order they have in the job.
FormSection* SummaryTab::pairsSection(const SyncJob& job) {
    auto* header = new QWidget;
    auto* row = rowLayout(header);
    row->addWidget(styledLabel(localized("pairs.title"), TextStyle::headline));
    row->addStretch(1);
    editPairs_ = new QPushButton(localized("action.edit"));
    editPairs_->setObjectName(QStringLiteral("summary.editPairs"));
    editPairs_->setFlat(true);
    editPairs_->setAutoDefault(false);
    // Set before the width is measured below, because the measurement reads the button's own font.
    editPairs_->setFont(Theme::font(TextStyle::callout));
    // As wide as its word, so it ends in line with the values in the rows below.
    editPairs_->setMaximumWidth(QFontMetrics(editPairs_->font()).horizontalAdvance(editPairs_->text()) +
                                Theme::spacing(16));
    Theme::setForeground(editPairs_, Theme::accent(palette()));
    connect(editPairs_, &QPushButton::clicked, this, &SummaryTab::editPairsRequested);
    row->addWidget(editPairs_);
    auto* section = new FormSection(header);
    for (const FolderPair& pair : job.pairs)
        section->addRow(pairSummaryRow(pair));
    return section;
}

FormSection* SummaryTab::lastRunSection(const SyncJob& job) {
    auto* section = new FormSection(localized("job.summary.lastRun"));
    section->setObjectName(QStringLiteral("summary.lastRun"));
    // The rows below need both the date and the result, so a job that has just one of them is
    // shown as never run.
    if (!job.lastRun || !job.lastResult) {
        QLabel* never = styledLabel(localized("job.list.never.run"), TextStyle::body, Emphasis::secondary);
        never->setObjectName(QStringLiteral("summary.neverRun"));
        section->addRow(never);
        return section;
    }
    const SyncResult& result = *job.lastResult;
    auto* date = new QWidget;
    auto* dateRow = rowLayout(date, 6);
    const OutcomeSymbol outcome = jobOutcome(result);
    QLabel* icon = symbolLabel(outcome.symbol, toneColor(outcome.tone, palette()), Theme::spacing(16));
    icon->setToolTip(localized(outcome.tooltipKey));
    dateRow->addWidget(icon);
    dateRow->addWidget(styledLabel(shortDateTimeFormatter().string(*job.lastRun), TextStyle::body));
    section->addField(localized("job.summary.date"), date, {.placement = FieldPlacement::farEnd});
    // Dividing as double keeps fractions of a second: 1500 ms becomes 1.5, where integer division
    // would give 1.
    const double seconds = double(result.startDate.msecsTo(result.endDate)) / 1000.0;
    section->addField(localized("report.duration"), styledLabel(formatDuration(seconds), TextStyle::body), {.placement = FieldPlacement::farEnd});
    section->addField(localized("report.files.copied"), countLabel(result.filesCopied), {.placement = FieldPlacement::farEnd});
    section->addField(localized("report.files.deleted"), countLabel(result.filesDeleted), {.placement = FieldPlacement::farEnd});
    // The error row exists only when there is something to count; a run without errors has no such
    // row, not a zero.
    if (!result.errors.empty()) {
        QLabel* errors = countLabel(qint64(result.errors.size()));
        errors->setObjectName(QStringLiteral("summary.errors"));
        Theme::setForeground(errors, Theme::color(SystemColor::orange, palette()));
        section->addField(localized("report.errors"), errors, {.placement = FieldPlacement::farEnd});
    }
    return section;
}

} // namespace ordel

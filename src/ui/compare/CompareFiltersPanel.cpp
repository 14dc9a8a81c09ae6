/*
 * Edits the exclude and include patterns of a job and of one of its folder pairs. The editors show
 * a working copy held in `copy_`: loading fills it and then the editors, and each edit is written
 * straight back into it. The panel does not change the job itself; it emits a signal when the user
 * applies or picks another pair, and its owner acts on that. The copy has to be set before the
 * pair controls are refreshed, because they read the chosen pair from it.
 */
#include "ui/compare/CompareFiltersPanel.h"

#include "app/CompareSummary.h"
#include "kit/Divider.h"
#include "kit/FilterEditor.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/Theme.h"
#include "model/Texts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ordel {

namespace {

FilterEditor* patternEditor(QWidget* parent, const QString& name, const QString& titleKey) {
    auto* editor = new FilterEditor(localized(titleKey), false, parent);
    editor->setObjectName(name);
    return editor;
}

// The layouts reparent the header and both editors to the new box, so hiding or deleting an
// enclosing widget takes them along, whatever parent they were created with.
QWidget* section(QWidget* parent, QWidget* header, FilterEditor* excludes, FilterEditor* includes) {
    auto* box = new QWidget(parent);
    auto* layout = columnLayout(box, 4);
    layout->addWidget(header);
    auto* editors = new QHBoxLayout;
    editors->setSpacing(Theme::spacing(8));
    editors->addWidget(excludes);
    editors->addWidget(includes);
    layout->addLayout(editors);
    return box;
}

} // namespace

CompareFiltersPanel::CompareFiltersPanel(QWidget* parent)
    : QWidget(parent),
      globalExcludes_(patternEditor(this, QStringLiteral("compare.filters.job.excludes"), QStringLiteral("filters.excludes"))),
      globalIncludes_(patternEditor(this, QStringLiteral("compare.filters.job.includes"), QStringLiteral("filters.includes"))),
      pairExcludes_(patternEditor(this, QStringLiteral("compare.filters.pair.excludes"), QStringLiteral("filters.excludes"))),
      pairIncludes_(patternEditor(this, QStringLiteral("compare.filters.pair.includes"), QStringLiteral("filters.includes"))),
      pairTitle_(styledLabel({}, TextStyle::caption, QFont::DemiBold, Emphasis::primary, this)), picker_(new QComboBox(this)),
      apply_(new QPushButton(localized("compare.filters.apply"), this)) {
    setObjectName(QStringLiteral("compare.filters"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(Theme::spacing(8));

    auto* jobTitle = styledLabel(localized("filters.job.title"), TextStyle::caption, QFont::DemiBold, Emphasis::primary, this);
    picker_->setObjectName(QStringLiteral("compare.filters.pair"));
    auto* pairHeader = new QWidget(this);
    auto* pairHeaderLayout = rowLayout(pairHeader, 6);
    pairHeaderLayout->addWidget(pairTitle_);
    pairHeaderLayout->addWidget(picker_);
    pairHeaderLayout->addStretch();
    // Both titles are as high as the picker, shown or not, so the four boxes stand level.
    for (QWidget* header : {static_cast<QWidget*>(jobTitle), pairHeader})
        header->setMinimumHeight(picker_->sizeHint().height());

    auto* editors = new QHBoxLayout;
    editors->setSpacing(Theme::spacing(16));
    // Equal stretch gives the job and pair halves the same width. When the pair half is hidden,
    // the job half takes the whole row.
    editors->addWidget(section(this, jobTitle, globalExcludes_, globalIncludes_), 1);
    // The divider lives inside the pair section so that both appear and vanish together.
    pairSection_ = new QWidget(this);
    auto* pairLayout = rowLayout(pairSection_, 16);
    auto* divider = new SeparatorLine(Qt::Vertical, pairSection_);
    divider->setFixedHeight(Theme::spacing(120));
    pairLayout->addWidget(divider);
    pairLayout->addWidget(section(pairSection_, pairHeader, pairExcludes_, pairIncludes_), 1);
    editors->addWidget(pairSection_, 1);
    layout->addLayout(editors);

    auto* applyRow = new QHBoxLayout;
    auto* rule = styledLabel(localized("filters.pair.rule"), TextStyle::caption2, Emphasis::tertiary, this);
    apply_->setObjectName(QStringLiteral("compare.filters.apply"));
    applyRow->addWidget(rule);
    applyRow->addStretch();
    applyRow->addWidget(apply_);
    layout->addLayout(applyRow);

    // Each of the four editors is tied to its list by the two captured flags. The list is looked
    // up when the edit arrives, so the connections stay right after another job or pair is loaded.
    for (const bool pair : {false, true})
        for (const bool excludes : {true, false})
            connect(editor(pair, excludes), &FilterEditor::patternsEdited, this,
                    [this, pair, excludes](const QStringList& patterns) { listOf(pair, excludes) = patterns; });
    connect(apply_, &QPushButton::clicked, this, &CompareFiltersPanel::applyRequested);
    // `activated` fires only for a choice by the user, so selecting an entry from code in
    // `showPairs` does not ask for a pair change.
    connect(picker_, &QComboBox::activated, this, [this](int index) { emit pairChosen(picker_->itemData(index).toUuid()); });
}

void CompareFiltersPanel::showPairs(const SyncJob& job) {
    const QList<FolderPair> active = job.activePairs();
    // Clearing and refilling moves the current index; the picker stays silent about that until
    // this function returns.
    const QSignalBlocker blocker(picker_);
    picker_->clear();
    for (const FolderPair& pair : active)
        picker_->addItem(pairLabel(pair).joined(), pair.id);
    // With two or more active pairs the picker names the pair and the title's label stays empty.
    // With a single one the picker is hidden and the title carries the pair's label instead.
    picker_->setVisible(active.size() >= 2);
    pairSection_->setVisible(copy_.pairId.has_value());
    QString label;
    if (copy_.pairId && active.size() < 2)
        for (const FolderPair& pair : active)
            if (pair.id == *copy_.pairId)
                label = pairLabel(pair).joined();
    pairTitle_->setText(localized("filters.pair.title %@", {label}));
    // If the chosen pair is not among the active ones, `findData` gives -1 and the picker shows no
    // selection.
    if (copy_.pairId)
        picker_->setCurrentIndex(picker_->findData(*copy_.pairId));
}

// Replaces the whole working copy, including edits not yet applied.
void CompareFiltersPanel::load(const SyncJob& job, const std::optional<QUuid>& pairId) {
    copy_ = FilterWorkingCopy::loadedFrom(job, pairId);
    showCopy();
    showPairs(job);
}

// Keeps the existing working copy and lets it take in the pair, where `load` would build a new
// one. All four editors are then refilled from it.
void CompareFiltersPanel::reloadPair(const SyncJob& job, const std::optional<QUuid>& pairId) {
    copy_.reloadPair(job, pairId);
    showCopy();
    showPairs(job);
}

// Takes in a pattern added elsewhere without reloading, so other pending edits survive. It goes
// into both the loaded state and the edited one: with loaded excludes "a" and edited "a, b",
// adding "c" gives "a, c" and "a, b, c". A pattern for a pair that is not shown is ignored.
void CompareFiltersPanel::appendPattern(const QUuid& pairId, const QString& pattern, bool exclude) {
    if (copy_.pairId != pairId)
        return;
    (exclude ? copy_.loadedPair.excludes : copy_.loadedPair.includes).append(pattern);
    QStringList& patterns = listOf(true, exclude);
    patterns.append(pattern);
    editor(true, exclude)->setPatterns(patterns);
}

void CompareFiltersPanel::showCopy() {
    for (const bool pair : {false, true})
        for (const bool excludes : {true, false})
            editor(pair, excludes)->setPatterns(listOf(pair, excludes));
}

// Returns a reference into `copy_`, so assigning or appending to the result changes the working
// copy itself.
QStringList& CompareFiltersPanel::listOf(bool pair, bool excludes) {
    FilterSet& set = pair ? copy_.pair : copy_.global;
    return excludes ? set.excludes : set.includes;
}

// Must pair the flags with the same lists as `listOf`, or an edit in one box would land in another
// list.
FilterEditor* CompareFiltersPanel::editor(bool pair, bool excludes) const {
    if (pair)
        return excludes ? pairExcludes_ : pairIncludes_;
    return excludes ? globalExcludes_ : globalIncludes_;
}

} // namespace ordel

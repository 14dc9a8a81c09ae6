#include "ui/compare/CompareFiltersPanel.h"

#include "app/CompareSummary.h"
#include "kit/Theme.h"
#include "model/Texts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ordel {

namespace {

/// One pattern per line, as typed (an empty line is a pattern too).
QStringList patternsOf(const QPlainTextEdit* editor) {
    const QString text = editor->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QPlainTextEdit* patternEditor(QWidget* parent, const QString& name) {
    auto* editor = new QPlainTextEdit(parent);
    editor->setObjectName(name);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor->setTabChangesFocus(true);
    editor->setFixedHeight(Theme::spacing(96));
    return editor;
}

QWidget* editorColumn(QWidget* parent, const QString& titleKey, QPlainTextEdit* editor) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Theme::spacing(2));
    auto* title = new QLabel(localized(titleKey), column);
    Theme::apply(title, TextStyle::caption, Emphasis::secondary);
    layout->addWidget(title);
    layout->addWidget(editor);
    return column;
}

QWidget* section(QWidget* parent, QWidget* header, QPlainTextEdit* excludes, QPlainTextEdit* includes) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Theme::spacing(4));
    layout->addWidget(header);
    auto* editors = new QHBoxLayout;
    editors->setSpacing(Theme::spacing(8));
    editors->addWidget(editorColumn(box, QStringLiteral("filters.excludes"), excludes));
    editors->addWidget(editorColumn(box, QStringLiteral("filters.includes"), includes));
    layout->addLayout(editors);
    return box;
}

} // namespace

CompareFiltersPanel::CompareFiltersPanel(QWidget* parent)
    : QWidget(parent),
      globalExcludes_(patternEditor(this, QStringLiteral("compare.filters.job.excludes"))),
      globalIncludes_(patternEditor(this, QStringLiteral("compare.filters.job.includes"))),
      pairExcludes_(patternEditor(this, QStringLiteral("compare.filters.pair.excludes"))),
      pairIncludes_(patternEditor(this, QStringLiteral("compare.filters.pair.includes"))),
      pairTitle_(new QLabel(this)), picker_(new QComboBox(this)),
      apply_(new QPushButton(localized(QStringLiteral("compare.filters.apply")), this)) {
    setObjectName(QStringLiteral("compare.filters"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(Theme::spacing(8));

    auto* jobTitle = new QLabel(localized(QStringLiteral("filters.job.title")), this);
    Theme::apply(jobTitle, TextStyle::caption, QFont::DemiBold, Emphasis::primary);
    Theme::apply(pairTitle_, TextStyle::caption, QFont::DemiBold, Emphasis::primary);
    picker_->setObjectName(QStringLiteral("compare.filters.pair"));
    auto* pairHeader = new QWidget(this);
    auto* pairHeaderLayout = new QHBoxLayout(pairHeader);
    pairHeaderLayout->setContentsMargins(0, 0, 0, 0);
    pairHeaderLayout->setSpacing(Theme::spacing(6));
    pairHeaderLayout->addWidget(pairTitle_);
    pairHeaderLayout->addWidget(picker_);
    pairHeaderLayout->addStretch();

    auto* editors = new QHBoxLayout;
    editors->setSpacing(Theme::spacing(16));
    editors->addWidget(section(this, jobTitle, globalExcludes_, globalIncludes_), 1);
    pairSection_ = new QWidget(this);
    auto* pairLayout = new QHBoxLayout(pairSection_);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    pairLayout->setSpacing(Theme::spacing(16));
    auto* divider = new QFrame(pairSection_);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(Theme::spacing(120));
    pairLayout->addWidget(divider);
    pairLayout->addWidget(section(pairSection_, pairHeader, pairExcludes_, pairIncludes_), 1);
    editors->addWidget(pairSection_, 1);
    layout->addLayout(editors);

    auto* applyRow = new QHBoxLayout;
    auto* rule = new QLabel(localized(QStringLiteral("filters.pair.rule")), this);
    Theme::apply(rule, TextStyle::caption2, Emphasis::tertiary);
    apply_->setObjectName(QStringLiteral("compare.filters.apply"));
    applyRow->addWidget(rule);
    applyRow->addStretch();
    applyRow->addWidget(apply_);
    layout->addLayout(applyRow);

    connect(apply_, &QPushButton::clicked, this, &CompareFiltersPanel::applyRequested);
    connect(picker_, &QComboBox::activated, this, [this](int index) { emit pairChosen(picker_->itemData(index).toUuid()); });
}

void CompareFiltersPanel::showPairs(const SyncJob& job) {
    const QList<FolderPair> active = job.activePairs();
    const QSignalBlocker blocker(picker_);
    picker_->clear();
    for (const FolderPair& pair : active)
        picker_->addItem(pairLabel(pair), pair.id);
    picker_->setVisible(active.size() >= 2);
    pairSection_->setVisible(copy_.pairId.has_value());
    QString label;
    if (copy_.pairId && active.size() < 2)
        for (const FolderPair& pair : active)
            if (pair.id == *copy_.pairId)
                label = pairLabel(pair);
    pairTitle_->setText(localized(QStringLiteral("filters.pair.title %@"), {label}));
    if (copy_.pairId)
        picker_->setCurrentIndex(picker_->findData(*copy_.pairId));
}

void CompareFiltersPanel::load(const SyncJob& job, const std::optional<QUuid>& pairId) {
    copy_ = FilterWorkingCopy::loadedFrom(job, pairId);
    showCopy();
    showPairs(job);
}

void CompareFiltersPanel::reloadPair(const SyncJob& job, const std::optional<QUuid>& pairId) {
    copy_.global = workingCopy().global;
    copy_.reloadPair(job, pairId);
    showCopy();
    showPairs(job);
}

void CompareFiltersPanel::appendPattern(const QUuid& pairId, const QString& pattern, bool exclude) {
    if (copy_.pairId != pairId)
        return;
    (exclude ? copy_.loadedPair.excludes : copy_.loadedPair.includes).append(pattern);
    QPlainTextEdit* target = editor(true, exclude);
    QStringList patterns = patternsOf(target);
    patterns.append(pattern);
    target->setPlainText(patterns.join(u'\n'));
}

void CompareFiltersPanel::showCopy() {
    globalExcludes_->setPlainText(copy_.global.excludes.join(u'\n'));
    globalIncludes_->setPlainText(copy_.global.includes.join(u'\n'));
    pairExcludes_->setPlainText(copy_.pair.excludes.join(u'\n'));
    pairIncludes_->setPlainText(copy_.pair.includes.join(u'\n'));
}

FilterWorkingCopy CompareFiltersPanel::workingCopy() const {
    FilterWorkingCopy copy = copy_;
    copy.global.excludes = patternsOf(globalExcludes_);
    copy.global.includes = patternsOf(globalIncludes_);
    copy.pair.excludes = patternsOf(pairExcludes_);
    copy.pair.includes = patternsOf(pairIncludes_);
    return copy;
}

QPlainTextEdit* CompareFiltersPanel::editor(bool pair, bool excludes) const {
    if (pair)
        return excludes ? pairExcludes_ : pairIncludes_;
    return excludes ? globalExcludes_ : globalIncludes_;
}

} // namespace ordel

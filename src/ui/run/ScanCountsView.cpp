/*
 * Lays out the counts of a running scan once and afterwards changes only their texts and
 * visibility. The constructor builds the labels and a grid with one row per side, keeping pointers
 * to the labels that vary. Every later state passes through setInfo, which rewrites all of them
 * from a single ScanInfo, so nothing from an earlier state lingers.
 */
#include "ui/run/ScanCountsView.h"

#include "app/CompareSummary.h"
#include "app/RunFormatting.h"
#include "kit/ElidedLabel.h"
#include "kit/Layouts.h"
#include "kit/SymbolIcons.h"
#include "model/Texts.h"
#include "kit/Labels.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ordel {

namespace {

/// A count beside its symbol ("doc" for files, "folder" for folders).
QWidget* countCell(const QString& symbol, QLabel*& value) {
    auto* cell = new QWidget;
    auto* layout = rowLayout(cell, 4);
    layout->addWidget(symbolLabel(symbol, Theme::foreground(Emphasis::primary), Theme::lineHeight(TextStyle::callout)));
    // Handed back through the reference so the caller can update the number later; the cell's
    // layout takes the label in.
    value = styledLabel({}, TextStyle::callout);
    layout->addWidget(value);
    return cell;
}

} // namespace

ScanCountsView::ScanCountsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scan.counts"));
    setMaximumWidth(Theme::spacing(420));
    auto* layout = columnLayout(this, 10);

    position_ = styledLabel({}, TextStyle::callout);
    position_->setObjectName(QStringLiteral("scan.position"));
    position_->setFont(Theme::font(TextStyle::callout, QFont::Medium));
    layout->addWidget(position_, 0, Qt::AlignHCenter);

    labels_ = new ElidedLabel;
    labels_->setObjectName(QStringLiteral("scan.labels"));
    Theme::apply(labels_, TextStyle::callout, Emphasis::secondary);
    labels_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(labels_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(Theme::spacing(16));
    grid->setVerticalSpacing(Theme::spacing(4));
    const char* const sides[] = {"pairs.source", "pairs.target"};
    // Row 0 is the source and row 1 the target, with files before folders; setInfo relies on the
    // same indices.
    for (int side = 0; side < 2; ++side) {
        grid->addWidget(styledLabel(localized(QString::fromLatin1(sides[side])), TextStyle::callout, Emphasis::secondary),
                        side, 0, Qt::AlignRight);
        grid->addWidget(countCell(QStringLiteral("doc"), counts_[side][0]), side, 1);
        grid->addWidget(countCell(QStringLiteral("folder"), counts_[side][1]), side, 2);
    }
    layout->addLayout(grid);
    layout->setAlignment(grid, Qt::AlignHCenter);

    totals_ = styledLabel({}, TextStyle::caption, Emphasis::secondary);
    totals_->setObjectName(QStringLiteral("scan.total"));
    layout->addWidget(totals_, 0, Qt::AlignHCenter);
    // An empty state gives every label a defined text and visibility before the first real one
    // arrives.
    setInfo({});
}

void ScanCountsView::setInfo(const ScanInfo& info) {
    const bool several = info.pairCount >= 2;
    position_->setVisible(several);
    // The index counts from 0 and is shown from 1: index 0 of 3 pairs passes 1 and 3.
    position_->setText(localized("scan.pair.position %lld %lld", {info.pairIndex + 1, info.pairCount}));
    // The source label alone decides whether this line is shown, even if a target label is set.
    labels_->setVisible(!info.sourceLabel.isEmpty());
    labels_->setFullText(info.sourceLabel, kPairJoiner, info.targetLabel);
    const ScanCount* sides[] = {&info.source, &info.target};
    for (int side = 0; side < 2; ++side) {
        counts_[side][0]->setText(countText(sides[side]->files));
        counts_[side][1]->setText(countText(sides[side]->folders));
    }
    totals_->setVisible(several);
    // Files and folders are added into one figure per side: 120 files and 8 folders count as 128
    // items.
    totals_->setText(localized("scan.total %@ %@",
                               {countText(qint64(info.totalSource.files + info.totalSource.folders)),
                                countText(qint64(info.totalTarget.files + info.totalTarget.folders))}));
}

} // namespace ordel

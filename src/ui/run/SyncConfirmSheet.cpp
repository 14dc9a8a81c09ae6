/*
 * Turns a sync plan into a table inside a sheet with a cancel and a sync action. The sync mode
 * selects a list of candidate columns, and the plan's totals decide which of them remain. That one
 * filtered list then drives the header, the pair rows and the totals row, which keeps the figures
 * under their titles. Each column holds a pointer to a member of ComparisonSummary, so the same
 * code reads a count from a single pair or from the totals.
 */
#include "ui/run/SyncConfirmSheet.h"

#include "app/CompareSummary.h"
#include "app/RunFormatting.h"
#include "kit/Divider.h"
#include "kit/ElidedLabel.h"
#include "kit/Layouts.h"
#include "kit/SheetContainer.h"
#include "model/Texts.h"
#include "providers/MountOrigins.h"
#include "kit/Labels.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>

namespace ordel {

namespace {

// The lists are static, so the returned reference stays valid. The one-way list reads the same
// target members as the two-way list under different titles, and it leaves out both source counts.
const QList<SyncConfirmColumn>& columnsOf(SyncMode mode) {
    static const QList<SyncConfirmColumn> twoWay = {
        {"toTarget", "sync.confirm.col.toTarget", "arrow.right.circle.fill", SystemColor::blue, &ComparisonSummary::toTarget},
        {"toSource", "sync.confirm.col.toSource", "arrow.left.circle.fill", SystemColor::green, &ComparisonSummary::toSource},
        {"deleteTarget", "sync.confirm.col.deleteTarget", "minus.circle.fill", SystemColor::red,
         &ComparisonSummary::deleteOnTarget},
        {"deleteSource", "sync.confirm.col.deleteSource", "minus.circle.fill", SystemColor::red,
         &ComparisonSummary::deleteOnSource},
    };
    static const QList<SyncConfirmColumn> oneWay = {
        {"copy", "sync.confirm.col.copy", "arrow.right.circle.fill", SystemColor::blue, &ComparisonSummary::toTarget},
        {"delete", "sync.confirm.col.delete", "minus.circle.fill", SystemColor::red, &ComparisonSummary::deleteOnTarget},
    };
    // Every mode other than twoWay gets the one-way columns.
    return mode == SyncMode::twoWay ? twoWay : oneWay;
}

/// A figure of the table: the number (or size) in the primary colour, an em dash when zero.
QLabel* cell(qint64 value, const QString& text, QFont::Weight weight) {
    // The value only chooses between figure and dash; the text is already formatted by the caller,
    // which lets counts and byte sizes share this function.
    auto* label = value > 0 ? styledLabel(text, TextStyle::body) : styledLabel(QStringLiteral("—"), TextStyle::body, Emphasis::tertiary);
    label->setFont(Theme::font(TextStyle::body, weight));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

void addFigures(QGridLayout* grid, int row, const QList<SyncConfirmColumn>& columns, const ComparisonSummary& summary,
                QFont::Weight weight) {
    // Column 0 belongs to the pair's name.
    int column = 1;
    for (const SyncConfirmColumn& shown : columns) {
        const qint64 value = summary.*shown.value;
        grid->addWidget(cell(value, countText(value), weight), row, column++, Qt::AlignRight);
    }
    // After the loop, column is one past the last count, the place planTable calls lastColumn. The
    // size is written in every row, even when no count column remains.
    grid->addWidget(cell(summary.bytesToTransfer, formatByteCount(summary.bytesToTransfer), weight), row, column, Qt::AlignRight);
}

QWidget* headerTitle(const SyncConfirmColumn& column) {
    auto* holder = new QWidget;
    auto* layout = rowLayout(holder, 4);
    layout->addWidget(styledLabel(localized(column.titleKey), TextStyle::callout, Emphasis::secondary));
    layout->addWidget(symbolLabel(column.symbol, Theme::color(column.color), Theme::lineHeight(TextStyle::callout)));
    return holder;
}

QWidget* pairText(const FolderPair& pair) {
    auto* label = new ElidedLabel;
    label->setObjectName(QStringLiteral("sync.confirm.pair"));
    const PairLabel sides = pairLabel(pair);
    label->setFullText(sides.source, kPairJoiner, sides.target);
    // The label may be shortened to fit, so the tooltip carries the full display strings of both
    // sides.
    label->setToolTip(pair.source.displayString() + kPairJoiner + pair.target.displayString());
    label->setMinimumWidth(Theme::spacing(120));
    return label;
}

QWidget* planTable(const SyncPlan& plan) {
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("sync.confirm.table"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(Theme::spacing(18));
    grid->setVerticalSpacing(Theme::spacing(6));
    // Only the pair column takes up spare width; the figures stay as narrow as their content.
    grid->setColumnStretch(0, 1);
    const QList<SyncConfirmColumn> columns = shownColumns(plan);
    // With two count columns the pair is in column 0, the counts in 1 and 2 and the size in 3, so
    // a separator has to span 4 columns.
    const int lastColumn = int(columns.size()) + 1;

    auto header = [](const QString& text) {
        auto* label = styledLabel(text, TextStyle::callout, Emphasis::secondary);
        label->setFont(Theme::font(TextStyle::callout, QFont::Medium));
        return label;
    };
    // Holds the row last filled and is raised before each new one. Two pairs give header 0,
    // separator 1, pairs 2 and 3, separator 4 and total 5.
    int row = 0;
    grid->addWidget(header(localized("sync.confirm.col.pair")), row, 0);
    for (qsizetype i = 0; i < columns.size(); ++i)
        grid->addWidget(headerTitle(columns[i]), row, int(i) + 1, Qt::AlignRight);
    grid->addWidget(header(localized("sync.confirm.col.size")), row, lastColumn, Qt::AlignRight);
    grid->addWidget(new SeparatorLine(Qt::Horizontal), ++row, 0, 1, lastColumn + 1);
    for (const SyncPlan::Row& planRow : plan.rows) {
        grid->addWidget(pairText(planRow.pair), ++row, 0);
        // Uses the row that the line above has just advanced to, so these two statements must keep
        // their order.
        addFigures(grid, row, columns, planRow.summary, QFont::Normal);
    }
    // For a single pair the totals would only repeat its row.
    if (plan.rows.size() >= 2) {
        grid->addWidget(new SeparatorLine(Qt::Horizontal), ++row, 0, 1, lastColumn + 1);
        auto* total = styledLabel(localized("sync.confirm.total"), TextStyle::body);
        total->setObjectName(QStringLiteral("sync.confirm.total"));
        total->setFont(Theme::font(TextStyle::body, QFont::DemiBold));
        grid->addWidget(total, ++row, 0);
        addFigures(grid, row, columns, plan.totals(), QFont::DemiBold);
    }
    return table;
}

} // namespace

QList<SyncConfirmColumn> shownColumns(const SyncPlan& plan) {
    const ComparisonSummary totals = plan.totals();
    QList<SyncConfirmColumn> shown;
    // The test is on the sum over all pairs: if one pair deletes 3 items and another none, the
    // column stays and the second pair shows a dash.
    for (const SyncConfirmColumn& column : columnsOf(plan.syncMode))
        if (totals.*column.value > 0)
            shown << column;
    return shown;
}

SheetContainer* makeSyncConfirmSheet(QWidget* parent, const SyncPlan& plan, std::function<void()> onCancel,
                                     std::function<void()> onSync) {
    // Designated initialisers must follow the order in which SheetOptions declares its members, so
    // a new option cannot be put just anywhere.
    const SheetOptions options{.title = localized("sync.confirm.sheet.title %@", {plan.jobName}),
                               .cancelLabel = localized("action.cancel"),
                               .actionLabel = localized("action.sync"),
                               .isActionDestructive = true,
                               .scrollable = true,
                               .fitsContent = true,
                               .width = Theme::spacing(600)};
    // Both callbacks are moved into the sheet and are empty here afterwards.
    auto* sheet = new SheetContainer(parent, options, std::move(onCancel), std::move(onSync));
    sheet->setObjectName(QStringLiteral("sync.confirm"));
    sheet->contentLayout()->addWidget(planTable(plan));
    return sheet;
}

} // namespace ordel

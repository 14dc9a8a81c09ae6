#pragma once

#include "app/CompareRows.h"
#include "app/CompareSummary.h"
#include "app/CompareSelection.h"
#include "kit/BackgroundTask.h"

#include <QTableView>

#include <memory>

class QMenu;

namespace ordel {

class CompareTableModel;

/// The compare table: a flat model of pair headers, directory rows and file rows, rebuilt off
/// the UI thread, with its own selection set (the view's selection model is not used).
class CompareTableView : public QTableView {
    Q_OBJECT
public:
    explicit CompareTableView(QWidget* parent = nullptr);

    CompareTableModel* tableModel() const { return model_; }
    const CompareSelection& selection() const { return selection_; }
    SortState sortState() const { return sort_; }
    /// The height of every row, which the folder sidebar beside the table takes too.
    static int rowHeight();

    /// Builds the rows of the request on a worker; a newer request supersedes it. When applied,
    /// the selection is reduced to the files still listed and the list starts at the top.
    void rebuild(CompareRowRequest request);
    bool isRebuilding() const { return rebuilds_.isRunning(); }

    void setSyncMode(SyncMode mode);
    void setPairLabels(QHash<QUuid, PairLabel> labels);
    void setSortState(SortState sort);

    bool isFileRowSelected(int row) const;
    bool isDirectoryRowSelected(int row) const;

    /// The menu a secondary click on the row opens (the row's own or the selection's);
    /// the caller owns it. Tests read and trigger its actions.
    QMenu* contextMenuForRow(int row);
    /// A click as the mouse gives it, on a row and column.
    void clickRow(int row, int column, Qt::KeyboardModifiers modifiers);

signals:
    void sortChanged(SortState sort);
    void changeActionRequested(const QUuid& pairId, const QString& path, FileAction action);
    void bulkChangeActionRequested(const CompareRowSet& rows, FileAction action);
    void excludeRequested(const QList<CompareRowID>& rows);
    void addFilterPatternRequested(const QUuid& pairId, const QString& pattern, bool exclude);
    /// A rebuild was applied.
    void rowsApplied();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void apply(std::shared_ptr<const CompareRowList> rows);
    void headerClicked(int section);
    void showSortIndicator();
    QMenu* fileMenu(int row, const ComparisonEntry& entry);
    QMenu* bulkMenu();

    CompareTableModel* model_;
    CompareSelection selection_;
    SortState sort_;
    BackgroundTask<std::shared_ptr<const CompareRowList>> rebuilds_;
};

} // namespace ordel

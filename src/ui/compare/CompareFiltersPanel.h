#pragma once

#include "app/CompareFilterEdits.h"
#include "model/SyncJob.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace ordel {

class FilterEditor;

/// The job's and one pair's include and exclude patterns, edited in working copies inside the
/// compare window and written to the job by Apply.
class CompareFiltersPanel : public QWidget {
    Q_OBJECT
public:
    explicit CompareFiltersPanel(QWidget* parent = nullptr);

    /// Loads both working copies from the job for the pair (none without an active pair).
    void load(const SyncJob& job, const std::optional<QUuid>& pairId);
    /// Loads the pair's copy only, for another pair.
    void reloadPair(const SyncJob& job, const std::optional<QUuid>& pairId);
    /// Shows the job's active pairs in the picker without touching the copies.
    void showPairs(const SyncJob& job);
    /// A pattern the user added to a pair from a row: appended to the stored list the copy was
    /// loaded from and to the working copy, when the panel edits that pair.
    void appendPattern(const QUuid& pairId, const QString& pattern, bool exclude);
    /// The working copies as the editors hold them now.
    const FilterWorkingCopy& workingCopy() const { return copy_; }
    std::optional<QUuid> pairId() const { return copy_.pairId; }

    FilterEditor* editor(bool pair, bool excludes) const;
    QPushButton* applyButton() const { return apply_; }
    QComboBox* pairPicker() const { return picker_; }

signals:
    void applyRequested();
    /// The user chose another pair in the picker.
    void pairChosen(const QUuid& pairId);

private:
    void showCopy();
    /// The list of the working copy that an editor edits.
    QStringList& listOf(bool pair, bool excludes);

    FilterWorkingCopy copy_;
    FilterEditor* globalExcludes_;
    FilterEditor* globalIncludes_;
    FilterEditor* pairExcludes_;
    FilterEditor* pairIncludes_;
    QWidget* pairSection_;
    QLabel* pairTitle_;
    QComboBox* picker_;
    QPushButton* apply_;
};

} // namespace ordel

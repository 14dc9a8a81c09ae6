#pragma once

#include "app/FilterListEditing.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ordel {

class ElidedLabel;
class FilterEditor;
class JobEditState;

/// The Filters tab: the scopes (the job, then each pair with its pattern count) beside the
/// three pattern editors of the chosen scope, its notes and presets, and for a pair the buttons
/// that give it lists of its own or remove them.
class FiltersTab : public QWidget {
    Q_OBJECT
public:
    explicit FiltersTab(JobEditState& edit, QWidget* parent = nullptr);

    /// The scope: none for the job, else a pair's id (which may name no pair: empty detail).
    void setScope(const std::optional<QUuid>& pairId);
    std::optional<QUuid> scope() const { return scope_; }

    QListWidget* scopeList() const { return scopes_; }
    /// The editor of a list in the detail shown now; null when the detail has none.
    FilterEditor* editor(FilterList which) const;
    QPushButton* addPairFiltersButton() const { return addPair_; }
    QPushButton* removePairFiltersButton() const { return removePair_; }
    QToolButton* presetsButton() const { return presets_; }

    void applyPreset(FilterPreset preset);
    void addPairFilters();
    void requestRemovePairFilters();

    void refresh();

private:
    void refreshScopes();
    void showScopeRow(QListWidgetItem* item, const QVariant& id, const QString& title, const QStringList& locations,
                      int count, bool enabled);
    void rebuildDetail();
    void buildJobDetail(QVBoxLayout* column);
    void buildPairDetail(QVBoxLayout* column, bool hasOwnLists);
    void refreshDetail();
    /// Writes one list of the scope shown.
    void writeList(FilterList which, const QStringList& patterns);
    QWidget* editorsBlock();
    QToolButton* presetsMenu();

    JobEditState& edit_;
    QListWidget* scopes_;
    /// The padded frame of the detail, and the detail built for the scope now in it.
    QWidget* detail_;
    QWidget* content_ = nullptr;
    std::optional<QUuid> scope_;
    /// What the detail was built for: the scope and whether the pair had lists of its own.
    std::optional<std::pair<std::optional<QUuid>, int>> builtFor_;
    FilterEditor* excludes_ = nullptr;
    FilterEditor* includes_ = nullptr;
    FilterEditor* newestOnly_ = nullptr;
    QLabel* pairHeader_ = nullptr;
    ElidedLabel* pairLocations_ = nullptr;
    QPushButton* addPair_ = nullptr;
    QPushButton* removePair_ = nullptr;
    QToolButton* presets_ = nullptr;
};

} // namespace ordel

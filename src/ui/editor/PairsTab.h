#pragma once

#include "model/SyncJob.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace ordel {

class AppState;
class EndpointField;
class FormLabelColumn;
class FormPage;
class JobEditState;

/// One folder pair of the Pairs tab: number, switch, swap, filters and delete buttons over the
/// two endpoint fields. Drawn faded while the pair is switched off, and still editable.
class PairSection : public QWidget {
    Q_OBJECT
public:
    /// `labels` is the label column of the page the section stands on.
    PairSection(AppState& state, const FolderPair& pair, FormLabelColumn* labels, QWidget* parent = nullptr);

    void showPair(const FolderPair& pair, int number, bool canDelete);
    QUuid pairId() const { return pair_.id; }

    QLabel* title() const { return title_; }
    QCheckBox* enabledSwitch() const { return enabled_; }
    QToolButton* swapButton() const { return swap_; }
    QToolButton* filtersButton() const { return filters_; }
    QToolButton* deleteButton() const { return delete_; }
    EndpointField* sourceField() const { return source_; }
    EndpointField* targetField() const { return target_; }

signals:
    void pairEdited(const FolderPair& pair);
    void deleteRequested(const QUuid& pairId);
    void filtersRequested(const QUuid& pairId);

private:
    FolderPair pair_;
    QLabel* title_;
    QCheckBox* enabled_;
    QToolButton* swap_;
    QToolButton* filters_;
    QToolButton* delete_;
    EndpointField* source_;
    EndpointField* target_;
};

/// The Pairs tab: one section per pair of the working copy, the add button, and the question
/// before a pair is deleted.
class PairsTab : public QWidget {
    Q_OBJECT
public:
    PairsTab(AppState& state, JobEditState& edit, QWidget* parent = nullptr);

    QList<PairSection*> sections() const { return sections_; }
    QPushButton* addButton() const { return add_; }
    std::optional<QUuid> pairToDelete() const { return pairToDelete_; }

    void addPair();
    void requestDelete(const QUuid& pairId);
    void refresh();

signals:
    void filtersRequested(const QUuid& pairId);

private:
    void rebuild();
    void writePair(const FolderPair& pair);

    AppState& state_;
    JobEditState& edit_;
    FormPage* page_;
    QList<PairSection*> sections_;
    QPushButton* add_;
    std::optional<QUuid> pairToDelete_;
};

} // namespace ordel

#pragma once

#include "model/SyncJob.h"

#include <QWidget>

#include <optional>

class QPushButton;

namespace ordel {

class FormPage;
class FormSection;

/// The Summary tab: the job as last saved (never the working copy), its pairs and its last run.
/// Read-only; its one button leads to the Pairs tab.
class SummaryTab : public QWidget {
    Q_OBJECT
public:
    explicit SummaryTab(QWidget* parent = nullptr);

    /// Draws the stored job; none draws nothing (the job was removed).
    void showJob(const std::optional<SyncJob>& job);
    QPushButton* editPairsButton() const { return editPairs_; }
    FormPage* page() const { return page_; }

signals:
    void editPairsRequested();

private:
    FormSection* jobSection(const SyncJob& job);
    FormSection* pairsSection(const SyncJob& job);
    FormSection* lastRunSection(const SyncJob& job);

    FormPage* page_;
    QPushButton* editPairs_ = nullptr;
    std::optional<SyncJob> shown_;
};

} // namespace ordel

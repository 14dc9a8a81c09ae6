#pragma once

#include "kit/ActionRegistry.h"
#include "model/SyncJob.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QTabWidget;
class QToolBar;

namespace ordel {

class AppState;
class ElidedLabel;
class FiltersTab;
class GeneralTab;
class JobEditState;
class PairsTab;
class SummaryTab;

/// The job editor in the main window's detail column: a working copy of one job in four tabs,
/// with Revert, Save and Compare. It alone decides whether the job has unsaved changes, and
/// publishes the working copy to the application state while it has.
class JobDetailView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { summary, general, filters, pairs };

    JobDetailView(AppState& state, const SyncJob& job, QWidget* parent = nullptr);
    ~JobDetailView() override;

    QUuid jobId() const { return jobId_; }
    JobEditState& editState() const { return *edit_; }
    /// The working copy's display name.
    QString title() const;
    /// "<mode> · <n pairs>", with " · Edited" while dirty.
    QString subtitle() const;

    void selectTab(Tab tab);
    Tab currentTab() const;
    QTabWidget* tabs() const { return tabs_; }
    SummaryTab* summaryTab() const { return summary_; }
    GeneralTab* generalTab() const { return general_; }
    FiltersTab* filtersTab() const { return filters_; }
    PairsTab* pairsTab() const { return pairs_; }
    ActionRegistry& actions() { return actions_; }

    /// Stores the working copy; false when there was nothing to save.
    bool save();
    void revert();
    /// Saves pending edits, then, once they are written, opens the job's compare window.
    void compare();

    /// The stored tab text names the tab, or the summary for an unknown text.
    static Tab tabFromText(const QString& text);
    static QString tabText(Tab tab);

signals:
    void titleChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void storedJobChanged();
    void workingCopyChanged();
    void updateActions();

    AppState& state_;
    QUuid jobId_;
    JobEditState* edit_;
    std::optional<SyncJob> lastStored_;
    std::optional<QUuid> filterFocusPair_;
    ActionRegistry actions_;
    ElidedLabel* title_;
    QLabel* subtitle_;
    QToolBar* toolbar_;
    QTabWidget* tabs_;
    SummaryTab* summary_;
    GeneralTab* general_;
    FiltersTab* filters_;
    PairsTab* pairs_;
};

} // namespace ordel

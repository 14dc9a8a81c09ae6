#pragma once

#include "sync/OrchestratorState.h"

#include <QTimer>
#include <QUuid>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace ordel {

class AppState;
class CompareView;

/// The top-level compare window of one job. Its frame is kept per job, stored shortly after
/// every move and resize; closing it asks while the job syncs and cancels a running comparison.
class CompareWindow : public QWidget {
    Q_OBJECT
public:
    CompareWindow(AppState& state, const QUuid& jobId, QWidget* parent = nullptr);

    const QUuid& jobId() const { return jobId_; }
    /// The comparison view; null while the job is gone.
    CompareView* compareView() const { return view_; }
    /// Closes at once, also during a sync (the report's close): the frame is kept and a running
    /// comparison cancelled as for any close.
    void closeWithoutAsking();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void route();
    QWidget* makeRunView(OrchestratorState::Case runState);
    void askToClose();
    void saveFrame();

    AppState& state_;
    QUuid jobId_;
    QStackedWidget* pages_;
    QWidget* missing_;
    CompareView* view_ = nullptr;
    /// The sync's progress while it runs and its report after it, each made anew when shown.
    QWidget* runView_ = nullptr;
    OrchestratorState::Case runViewCase_ = OrchestratorState::Case::idle;
    bool asking_ = false;
    /// Restarted by every move and resize.
    QTimer frameSave_;
};

} // namespace ordel

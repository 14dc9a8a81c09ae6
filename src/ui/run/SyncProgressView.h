#pragma once

#include "sync/SyncProgress.h"

#include <QDateTime>
#include <QUuid>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace ordel {

class AppState;
class ElidedLabel;
class LogListView;

/// The current time, as views read it; tests pass a fixed one.
using ViewClock = std::function<QDateTime()>;

/// Fills a job's compare window while its sync runs: the title with Cancel (Ctrl+.), the
/// progress bar with percent and bytes, elapsed and remaining time with the estimated end,
/// the file being transferred, the file counts, the parallel transfers and the run log as it
/// grows. Reads everything from the application state; the only change it makes is the
/// cancel request. The times are redrawn every second while the view is shown.
class SyncProgressView : public QWidget {
    Q_OBJECT
public:
    SyncProgressView(AppState& state, const QUuid& jobId, QWidget* parent = nullptr, ViewClock clock = {});

    /// Redraws the times as of the clock's present.
    void refreshTimes();
    /// Draws a progress record; the state's next report of the job replaces it.
    void showProgress(const SyncProgress& progress);
    LogListView* log() const { return log_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshProgress();
    void refreshCancel();
    void refreshLog();

    AppState& state_;
    QUuid jobId_;
    ViewClock clock_;
    /// The start of the zero record shown before the first progress arrives.
    QDateTime shownSince_;
    QLabel* title_;
    QPushButton* cancel_;
    QLabel* cancelling_;
    QProgressBar* bar_;
    QLabel* percent_;
    QLabel* bytes_;
    QLabel* elapsed_;
    QLabel* remaining_;
    QLabel* endsAt_;
    QWidget* fileRow_;
    ElidedLabel* file_;
    QLabel* files_;
    QLabel* threads_;
    LogListView* log_;
    QTimer* timer_;
    /// What the bar and the times show.
    SyncProgress shown_;
};

} // namespace ordel

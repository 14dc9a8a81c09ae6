#pragma once

#include "model/SyncResult.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace ordel {

class AppState;
class SheetContainer;
struct LogLine;

/// The sheet with a whole run log (lines numbered from `firstLine`); its one button, Close, also
/// answers Return while the log has the focus.
SheetContainer* makeRunLogSheet(QWidget* parent, const QList<LogLine>& lines, qint64 firstLine);

/// Fills a job's compare window after its sync: the outcome in a header, the duration, volume
/// and speed, the counters, a note when cancelled, the errors with a button that copies them,
/// and a bottom bar with the full run log, the way back to the comparison while changes are
/// pending, and Close (also on Return). Reads the application state only.
class SyncReportView : public QWidget {
    Q_OBJECT
public:
    SyncReportView(AppState& state, const QUuid& jobId, QWidget* parent = nullptr);

    /// What the comparison still holds after the sync; absent until counted.
    std::optional<qint64> pendingCount() const;
    /// Opens the sheet with the whole run log.
    void showFullLog();
    /// Draws a result (none: nothing is known of the run); the state's next result replaces it.
    void showResult(const std::optional<SyncResult>& result);

signals:
    /// Close was pressed: the compare window closes.
    void closeRequested();

private:
    void refresh();
    void showPending();
    QWidget* buildHeader();
    QWidget* buildBody(const SyncResult& result);
    QWidget* buildBottomBar();

    AppState& state_;
    QUuid jobId_;
    QLabel* outcomeIcon_;
    QLabel* title_;
    QScrollArea* body_;
    QPushButton* back_;
};

} // namespace ordel

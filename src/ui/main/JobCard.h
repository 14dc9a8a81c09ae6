#pragma once

#include <QFrame>
#include <QSet>
#include <QUuid>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace ordel {

class AppState;
class BusySpinner;
class ElidedLabel;
class JobOutcomeIcon;
class SymbolLabel;
struct SyncJob;

/// One job on the dashboard: mode, name and pairs above, the running compare or sync or the
/// last stored outcome below. It keeps the job's id and looks the job up on every redraw and
/// action, so an action never works on a stale copy.
class JobCard : public QFrame {
    Q_OBJECT
public:
    JobCard(AppState& state, const QUuid& jobId, QWidget* parent = nullptr);

    QUuid jobId() const { return jobId_; }
    /// Redraws from the stored job (the dashboard calls it when the configuration changed).
    void refresh();
    bool isHovering() const { return hovering_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildFooter(QVBoxLayout* column);
    void refreshPairs(const SyncJob& job);
    void refreshFooter();
    /// Compare follows the job's run, Duplicate the state's readiness for list changes.
    void refreshActions();
    void compare();
    void duplicate();

    AppState& state_;
    const QUuid jobId_;
    bool hovering_ = false;
    /// The folders whose volume check redraws this card when it answers.
    QSet<QString> shownLocalPaths_;
    QColor borderColour_;

    QLabel* modeBadge_;
    ElidedLabel* name_;
    QLabel* subtitle_;
    QVBoxLayout* pairs_;
    QWidget* divider_;
    QLabel* morePairs_;
    QProgressBar* progress_;
    QLabel* percent_;
    BusySpinner* spinner_;
    QLabel* stateLabel_;
    JobOutcomeIcon* outcome_;
    QLabel* lastRun_;
    SymbolLabel* copied_;
    SymbolLabel* deleted_;
    SymbolLabel* neverRun_;
    QPushButton* compareButton_;
    QAction* compareAction_;
    QAction* duplicateAction_;
};

} // namespace ordel

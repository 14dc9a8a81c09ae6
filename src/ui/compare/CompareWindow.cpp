/*
 * Shows one job in a top-level window whose page follows the job's state. A stack holds a page for
 * a missing job, the comparison, and a progress or report page while a sync runs or has completed;
 * route() picks among them at construction and after each configuration or orchestrator change.
 * The comparison page is made once and kept, while run pages are replaced. The window's frame is
 * stored per job after a short delay. Closing during a sync is refused and turned into a question,
 * except through closeWithoutAsking.
 */
#include "ui/compare/CompareWindow.h"

#include "app/AppState.h"
#include "kit/JobSignals.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/MessageBox.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "kit/WindowState.h"
#include "model/Texts.h"
#include "ui/compare/CompareView.h"
#include "ui/compare/CompareWindowManager.h"
#include "ui/run/SyncProgressView.h"
#include "ui/run/SyncReportView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ordel {

namespace {

/// How long a frame must stay put before it is stored: a drag stores it once.
constexpr int kFrameSaveDelayMs = 300;

// The stretches above and below the symbol and title keep them in the vertical middle.
QWidget* missingJobPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("compare.missingJob"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(symbolLabel(QStringLiteral("questionmark.folder"), QColor(), Theme::spacing(48), page), 0,
                      Qt::AlignHCenter);
    auto* title = styledLabel(localized("compare.no.comparison"), TextStyle::title3, QFont::DemiBold, Emphasis::secondary, page);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

} // namespace

CompareWindow::CompareWindow(AppState& state, const QUuid& jobId, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state), jobId_(jobId), pages_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("compare.window"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The title is set once: a rename shows the next time the window opens.
    const std::optional<SyncJob> job = state.job(jobId);
    setWindowTitle(job ? job->displayName() : localized("job.list.new"));
    setMinimumSize(Theme::spacing(700), Theme::spacing(450));

    auto* layout = columnLayout(this);
    layout->addWidget(pages_);
    missing_ = missingJobPage(pages_);
    pages_->addWidget(missing_);

    // The program may quit with the window open: a frame is stored once it has settled, and
    // one still waiting is stored on the way out.
    frameSave_.setSingleShot(true);
    frameSave_.setInterval(kFrameSaveDelayMs);
    connect(&frameSave_, &QTimer::timeout, this, &CompareWindow::saveFrame);
    // An active timer means a frame not yet stored; without one the last frame is already saved.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (frameSave_.isActive())
            saveFrame();
    });
    const QByteArray frame = readWindowState(WindowStateKey::compareFrame(jobId));
    // Falls back to a centred default when no frame is stored or Qt rejects it. The resize comes
    // first because rect().center() depends on it: at 1000 by 650 it is (499, 324), so a screen
    // centre of (959, 539) puts the window at (460, 215).
    if (frame.isEmpty() || !restoreGeometry(frame)) {
        resize(Theme::spacing(1000), Theme::spacing(650));
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    connect(&state, &AppState::configChanged, this, &CompareWindow::route);
    connectForJob(&state, &AppState::orchestratorStatesChanged, jobId_, this, &CompareWindow::route);
    // The signals report later changes only, so the first page has to be chosen here.
    route();
}

// May be called any number of times: it creates a page only when it is needed and absent. For a
// missing job it returns before touching the other pages, which stay in the stack.
void CompareWindow::route() {
    if (!state_.job(jobId_)) {
        pages_->setCurrentWidget(missing_);
        return;
    }
    if (!view_) {
        view_ = new CompareView(state_, jobId_, pages_);
        pages_->addWidget(view_);
    }
    const OrchestratorState::Case runState = state_.orchestratorState(jobId_).value;
    const bool showsRun = runState == OrchestratorState::Case::syncing || runState == OrchestratorState::Case::completed;
    // Going from syncing to completed also ends up here: runViewCase_ still says syncing, so the
    // progress page goes and the report is made below. deleteLater() lets a page finish a signal
    // of its own that led to this call.
    if (runView_ && (!showsRun || runState != runViewCase_)) {
        runView_->deleteLater();
        runView_ = nullptr;
    }
    if (showsRun && !runView_) {
        runView_ = makeRunView(runState);
        runViewCase_ = runState;
        pages_->addWidget(runView_);
    }
    pages_->setCurrentWidget(runView_ ? runView_ : static_cast<QWidget*>(view_));
}

// Everything but syncing gives the report, so callers must pass syncing or completed, as route()
// does. Closing goes through the window manager, by job id.
QWidget* CompareWindow::makeRunView(OrchestratorState::Case runState) {
    if (runState == OrchestratorState::Case::syncing)
        return new SyncProgressView(state_, jobId_, pages_);
    auto* report = new SyncReportView(state_, jobId_, pages_);
    connect(report, &SyncReportView::closeRequested, this, [jobId = jobId_] { CompareWindowManager::shared().close(jobId); });
    return report;
}

void CompareWindow::saveFrame() {
    // Stopping the timer keeps a frame saved here from being stored again by the timeout or on
    // quit.
    frameSave_.stop();
    writeWindowState(WindowStateKey::compareFrame(jobId_), saveGeometry());
}

bool CompareWindow::event(QEvent* event) {
    // Each move or resize restarts the wait: events at 0, 100 and 200 ms lead to one save at about
    // 500 ms. Placement before the window is shown is not counted as a change by the user.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible())
        frameSave_.start();
    return QWidget::event(event);
}

// Goes around close(), whose closeEvent would refuse while a sync task exists. The task itself is
// not cancelled here.
void CompareWindow::closeWithoutAsking() {
    saveFrame();
    state_.compareWindowClosed(jobId_);
    hide();
    deleteLater();
}

void CompareWindow::closeEvent(QCloseEvent* event) {
    if (state_.hasSyncTask(jobId_)) {
        event->ignore();
        // The question is asked once: not while it is already open, nor after a cancel was
        // requested and the sync is still winding down.
        if (!state_.syncCancelRequested().contains(jobId_) && !asking_)
            askToClose();
        return;
    }
    saveFrame();
    state_.compareWindowClosed(jobId_);
    event->accept();
}

void CompareWindow::askToClose() {
    asking_ = true;
    const Alert alert{localized("sync.close.title"), localized("sync.close.message"),
                      QMessageBox::Warning,
                      {{localized("sync.close.stop"), AlertButton::Role::destructive},
                       {localized("sync.close.continue"), AlertButton::Role::cancel}},
                      -1};
    MessageBox::show(this, alert, [this](int answer) {
        asking_ = false;
        // The sync may have ended while the question was open: then the window just closes.
        if (!state_.hasSyncTask(jobId_)) {
            close();
            return;
        }
        // Answers are button positions: 0 is the stop button, and any other value lets the sync go
        // on. Stopping only requests the cancel; the window stays open.
        if (answer == 0)
            state_.cancelSync(jobId_);
    });
}

} // namespace ordel

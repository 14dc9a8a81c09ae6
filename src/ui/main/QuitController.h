#pragma once

#include "app/QuitGuard.h"

#include <QObject>

namespace ordel {

class AppState;
class MainAlerts;

/// The one way the application quits: the Quit command, closing the main window, the session
/// manager and SIGTERM/SIGINT all come here. The questions (an unsaved edit, running syncs) are
/// asked through the main window's alerts without blocking; the answers then go to the quit
/// guard, which stops the syncs, waits for them and for queued saves, and signals `quitNow`.
class QuitController : public QObject {
    Q_OBJECT
public:
    QuitController(AppState& state, MainAlerts& alerts, QObject* parent = nullptr);

    /// `interactive` false (a signal, or a session manager that allows no questions): running
    /// syncs are stopped without asking and an unsaved edit is discarded, so the file on disk
    /// keeps the job as last saved. Such a request also takes over a question still open: it
    /// is closed unanswered and the quit goes on.
    void requestQuit(bool interactive = true);
    bool isStopping() const { return guard_.isStopping(); }

signals:
    void quitNow();

private:
    void askAboutEdit();
    void askAboutSyncs();
    void takeOverQuestion();
    /// The syncs asked about have all ended: the question no longer stands, and the quit goes on.
    void syncsEnded();
    void runGuard();

    AppState& state_;
    MainAlerts& alerts_;
    QuitGuard guard_;
    QuitGuard::EditAnswer editAnswer_ = QuitGuard::EditAnswer::cancel;
    bool stopSyncs_ = false;
    bool asking_ = false;
    /// Whether the question asked is the one about running syncs.
    bool askingAboutSyncs_ = false;
    /// The question on screen or queued while `asking_`.
    int question_ = 0;
};

} // namespace ordel

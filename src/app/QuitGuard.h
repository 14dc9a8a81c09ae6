#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace ordel {

class AppState;

/// Decides what a quit request does. Running syncs are asked about once, then stopped; the
/// application quits when they have ended (at the latest after `passes` waits of `interval`,
/// with a cancelled result stored for each sync still under way) and every queued configuration
/// save is written. Running compares never delay a quit. An
/// unsaved editor edit is asked about first, as before another job is selected.
/// UI thread only.
class QuitGuard : public QObject {
    Q_OBJECT
public:
    /// What the application does with the request now.
    enum class Reply { cancel, now, later };
    enum class EditAnswer { save, discard, cancel };

    struct Questions {
        /// "quit.sync.title" with "quit.sync.stop" (true) and "action.cancel" (false).
        std::function<bool()> stopSyncs;
        /// The unsaved-edit question of the main window.
        std::function<EditAnswer()> unsavedEdit;
    };

    QuitGuard(AppState& state, Questions questions, QObject* parent = nullptr,
              std::chrono::milliseconds interval = std::chrono::milliseconds(100), int passes = 150);

    /// After `later`, `readyToQuit` follows once. While a quit is under way every further
    /// request answers `later` and asks nothing.
    Reply requestQuit();
    bool isStopping() const { return stopping_; }

signals:
    /// The application may quit now.
    void readyToQuit();

private:
    void waitForSyncs();
    void finish();

    AppState& state_;
    Questions questions_;
    QTimer poll_;
    int passes_;
    int passesLeft_ = 0;
    bool stopping_ = false;
};

} // namespace ordel

#include "app/QuitGuard.h"

#include "app/AppState.h"

namespace ordel {

QuitGuard::QuitGuard(AppState& state, Questions questions, QObject* parent, std::chrono::milliseconds interval,
                     int passes)
    : QObject(parent), state_(state), questions_(std::move(questions)), passes_(passes) {
    poll_.setInterval(interval);
    connect(&poll_, &QTimer::timeout, this, &QuitGuard::waitForSyncs);
}

QuitGuard::Reply QuitGuard::requestQuit() {
    if (stopping_)
        return Reply::later;
    if (const std::optional<SyncJob> edit = state_.unsavedEdit()) {
        const EditAnswer answer = questions_.unsavedEdit();
        if (answer == EditAnswer::cancel)
            return Reply::cancel;
        if (answer == EditAnswer::save)
            state_.saveEditedJob(*edit);
        state_.setUnsavedEdit(std::nullopt);
    }
    if (!state_.syncTasks().isEmpty()) {
        if (!questions_.stopSyncs())
            return Reply::cancel;
        stopping_ = true;
        state_.cancelAllSyncs();
        passesLeft_ = passes_;
        poll_.start();
        return Reply::later;
    }
    if (!state_.hasPendingSaves())
        return Reply::now;
    stopping_ = true;
    finish();
    return Reply::later;
}

void QuitGuard::waitForSyncs() {
    // A sync that ignores the stop must not keep the application from quitting, nor take its
    // run's record with it.
    if (!state_.syncTasks().isEmpty() && --passesLeft_ > 0)
        return;
    poll_.stop();
    state_.storeUnfinishedSyncs();
    finish();
}

void QuitGuard::finish() {
    // A stopped sync stores its result: written before the process ends.
    state_.afterPendingSaves(this, [this] { emit readyToQuit(); });
}

} // namespace ordel

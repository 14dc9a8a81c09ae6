#include "ui/main/QuitController.h"

#include "app/AppState.h"
#include "model/Texts.h"
#include "ui/main/MainAlerts.h"

namespace ordel {

QuitController::QuitController(AppState& state, MainAlerts& alerts, QObject* parent)
    : QObject(parent), state_(state), alerts_(alerts),
      guard_(state, {[this] { return stopSyncs_; }, [this] { return editAnswer_; }}, this) {
    connect(&guard_, &QuitGuard::readyToQuit, this, &QuitController::quitNow);
    connect(&state_, &AppState::syncTasksChanged, this, &QuitController::syncsEnded);
}

void QuitController::syncsEnded() {
    if (!asking_ || !askingAboutSyncs_ || !state_.syncTasks().isEmpty())
        return;
    alerts_.withdraw(question_);
    asking_ = askingAboutSyncs_ = false;
    runGuard();
}

void QuitController::requestQuit(bool interactive) {
    if (guard_.isStopping())
        return; // a quit is under way
    if (asking_) {
        // An interactive request finds its question on screen already; one that allows no
        // questions (a logout) cannot wait for the answer, or the runs are killed unsaved.
        if (!interactive)
            takeOverQuestion();
        return;
    }
    // Answers belong to one request; an edit made after the question is not saved on its behalf.
    editAnswer_ = QuitGuard::EditAnswer::cancel;
    stopSyncs_ = false;
    if (!interactive) {
        editAnswer_ = QuitGuard::EditAnswer::discard;
        stopSyncs_ = true;
        runGuard();
        return;
    }
    askAboutEdit();
}

void QuitController::takeOverQuestion() {
    alerts_.withdraw(question_);
    asking_ = askingAboutSyncs_ = false;
    // An edit the user already chose to save is saved; an unanswered one is dropped.
    if (editAnswer_ != QuitGuard::EditAnswer::save)
        editAnswer_ = QuitGuard::EditAnswer::discard;
    stopSyncs_ = true;
    runGuard();
}

void QuitController::askAboutEdit() {
    if (!state_.unsavedEdit()) {
        askAboutSyncs();
        return;
    }
    asking_ = true;
    question_ = alerts_.ask(unsavedEditAlert(state_.unsavedEdit()->displayName()), [this](int answer) {
        if (answer == unsavedCancel) {
            asking_ = false;
            return;
        }
        editAnswer_ = answer == unsavedSave ? QuitGuard::EditAnswer::save : QuitGuard::EditAnswer::discard;
        askAboutSyncs();
    });
}

void QuitController::askAboutSyncs() {
    stopSyncs_ = false;
    if (state_.syncTasks().isEmpty()) {
        asking_ = false;
        runGuard();
        return;
    }
    asking_ = askingAboutSyncs_ = true;
    const Alert alert{localized("quit.sync.title"), localized("sync.close.message"),
                      QMessageBox::Warning,
                      {{localized("quit.sync.stop")},
                       {localized("action.cancel"), AlertButton::Role::cancel}},
                      0};
    question_ = alerts_.ask(alert, [this](int answer) {
        asking_ = askingAboutSyncs_ = false;
        stopSyncs_ = answer == 0;
        if (stopSyncs_)
            runGuard();
    });
}

void QuitController::runGuard() {
    // A sync that started while a question was open is asked about by the guard's answer:
    // no stop was agreed, so the quit is called off.
    if (guard_.requestQuit() == QuitGuard::Reply::now)
        emit quitNow();
}

} // namespace ordel

/*
 * Shows the main window's message boxes one at a time. Requests are kept as queued questions, a
 * job to delete, or conditions read from AppState; scheduleNext has one picked from the event
 * loop, present shows it, and its answer schedules the next. The flags showing_ and scheduled_
 * keep two alerts from overlapping. The number returned by ask lets withdraw take a question back,
 * whether it is still queued or already shown.
 */
#include "ui/main/MainAlerts.h"

#include "app/AppState.h"
#include "model/ConfigService.h"
#include "model/Texts.h"
#include "platform/FileManagerReveal.h"

#include <QTimer>

namespace ordel {

Alert unsavedEditAlert(const QString& jobName) {
    return {localized("edit.unsaved.title"), localized("edit.unsaved.message %@", {jobName}), QMessageBox::Warning,
            {{localized("action.save")},
             {localized("edit.unsaved.discard"), AlertButton::Role::destructive},
             {localized("action.cancel"), AlertButton::Role::cancel}},
            unsavedSave};
}

Alert unreadableConfigAlert(const QString& error) {
    return {localized("config.unreadable.title"), localized("config.unreadable.message %@", {asSentence(error)}), QMessageBox::Critical,
            {{localized("config.unreadable.reveal")}, {localized("action.close"), AlertButton::Role::cancel}},
            1};
}

MainAlerts::MainAlerts(AppState& state, QWidget* window) : QObject(window), state_(state), window_(window) {
    connect(&state_, &AppState::pendingSelectionChanged, this, [this] {
        // Each new parked request may be asked about again, even if the last one was answered.
        unsavedAnswered_ = false;
        scheduleNext();
    });
    connect(&state_, &AppState::configLoadErrorChanged, this, &MainAlerts::scheduleNext);
    scheduleNext();
}

void MainAlerts::confirmDelete(const SyncJob& job) {
    jobToDelete_ = job;
    scheduleNext();
}

// The caller has the number before the answer can arrive, since the alert opens only from a later
// turn of the event loop.
int MainAlerts::ask(const Alert& alert, std::function<void(int)> onAnswer) {
    questions_.push_back({++lastQuestion_, alert, std::move(onAnswer)});
    scheduleNext();
    return lastQuestion_;
}

void MainAlerts::withdraw(int question) {
    std::erase_if(questions_, [question](const Question& queued) { return queued.number == question; });
    if (!showing_ || shownQuestion_ != question)
        return;
    // Cleared before the box is hidden, so an answer caused by the closing is taken as withdrawn
    // and onAnswer is not called.
    showing_ = false;
    shownQuestion_ = 0;
    if (shownBox_) {
        shownBox_->hide();
        shownBox_->deleteLater();
    }
    scheduleNext();
}

void MainAlerts::scheduleNext() {
    // From the event loop, so an alert never opens inside the handler of another.
    if (showing_ || scheduled_)
        return;
    // Several calls in one handler share a single timer.
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        showNext();
    });
}

void MainAlerts::showNext() {
    if (showing_)
        return;
    // Questions go first in the order asked, then the deletion, the parked selection and the
    // unreadable config; the others wait for the answer.
    if (!questions_.empty()) {
        Question next = std::move(questions_.front());
        questions_.pop_front();
        present(next.alert, std::move(next.onAnswer), next.number);
    } else if (jobToDelete_) {
        showDeleteConfirmation();
    } else if (state_.pendingSelection() && !unsavedAnswered_) {
        showUnsavedEdit();
    } else if (state_.configLoadError() && !configAlertDismissed_) {
        showUnreadableConfiguration();
    }
}

void MainAlerts::present(const Alert& alert, std::function<void(int)> onAnswer, int question) {
    showing_ = true;
    shownQuestion_ = question;
    shownBox_ = MessageBox::show(window_, alert, [this, question, onAnswer = std::move(onAnswer)](int answer) {
        if (!showing_ || shownQuestion_ != question)
            return; // withdrawn
        // Released before the callback, so that a request made inside it can already be scheduled.
        showing_ = false;
        shownQuestion_ = 0;
        if (onAnswer)
            onAnswer(answer);
        scheduleNext();
    });
}

void MainAlerts::showDeleteConfirmation() {
    const SyncJob job = *jobToDelete_;
    const Alert alert{localized("delete.confirm.title"), localized("delete.confirm.message %@", {job.displayName()}), QMessageBox::Warning,
                      {{localized("action.cancel"), AlertButton::Role::cancel},
                       {localized("action.delete"), AlertButton::Role::destructive}},
                      0};
    present(alert, [this, jobId = job.id](int answer) {
        // Cleared on either answer, or showNext would ask the same again.
        jobToDelete_.reset();
        if (answer == 1)
            state_.deleteJob(jobId);
    });
}

void MainAlerts::showUnsavedEdit() {
    const QString name = state_.unsavedEdit() ? state_.unsavedEdit()->displayName() : QString();
    present(unsavedEditAlert(name), [this](int answer) {
        // Set before the state is changed: a pendingSelectionChanged raised by the calls below can
        // then clear it for a new request.
        unsavedAnswered_ = true;
        // The parked request as it is at the moment of the answer.
        const PendingSelection target = state_.pendingSelection();
        const std::optional<SyncJob> newJob = state_.pendingNewJob();
        if (answer == unsavedSave || answer == unsavedDiscard)
            state_.resolvePendingSelection(answer == unsavedSave, target, newJob);
        else
            state_.dropPendingSelection();
    });
}

void MainAlerts::showUnreadableConfiguration() {
    present(unreadableConfigAlert(state_.configLoadError().value_or(QString())), [this](int answer) {
        // Set whichever button was pressed, or the scheduleNext after the answer would show the
        // alert again while the error lasts.
        configAlertDismissed_ = true;
        if (answer != 0)
            return;
        revealInFileManager(state_.configBackupPath().value_or(ConfigService::defaultConfigDir()
                                                               + QStringLiteral("/config.json")));
    });
}

} // namespace ordel

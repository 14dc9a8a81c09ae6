#pragma once

#include "kit/MessageBox.h"
#include "model/SyncJob.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <optional>

class QWidget;

namespace ordel {

class AppState;

/// The unsaved-edit alert's texts and buttons (Save, Discard, Cancel), also asked at quit.
Alert unsavedEditAlert(const QString& jobName);
enum UnsavedEditButton { unsavedSave = 0, unsavedDiscard = 1, unsavedCancel = 2 };
/// The unreadable-configuration alert (Show in File Manager, Close) for the load error's text.
Alert unreadableConfigAlert(const QString& error);

/// The main window's alerts, one at a time and never blocking: the delete confirmation, the
/// unsaved edit (while a request is parked), the unreadable configuration (once per window),
/// and questions others queue (the quit questions). Each shows while its condition holds and
/// is re-examined whenever the state changes or an alert was answered.
class MainAlerts : public QObject {
    Q_OBJECT
public:
    MainAlerts(AppState& state, QWidget* window);

    /// Asks to confirm deleting the job.
    void confirmDelete(const SyncJob& job);
    /// Shows the question after the alert on screen, if any; the number names it for `withdraw`.
    int ask(const Alert& alert, std::function<void(int)> onAnswer);
    /// Takes the question back unanswered: closed when it is on screen, else dropped from the
    /// queue. Its answer never arrives.
    void withdraw(int question);

    bool isShowing() const { return showing_; }
    const std::optional<SyncJob>& jobToDelete() const { return jobToDelete_; }
    bool configAlertDismissed() const { return configAlertDismissed_; }

private:
    void scheduleNext();
    void showNext();
    void present(const Alert& alert, std::function<void(int)> onAnswer, int question = 0);
    void showDeleteConfirmation();
    void showUnsavedEdit();
    void showUnreadableConfiguration();

    AppState& state_;
    QWidget* window_;
    bool showing_ = false;
    bool scheduled_ = false;
    /// The unsaved-edit alert was answered; it waits for the parked request to change.
    bool unsavedAnswered_ = false;
    bool configAlertDismissed_ = false;
    std::optional<SyncJob> jobToDelete_;
    struct Question {
        int number;
        Alert alert;
        std::function<void(int)> onAnswer;
    };
    std::deque<Question> questions_;
    int lastQuestion_ = 0;
    /// The alert on screen: its question's number (0 for the window's own alerts) and its box.
    int shownQuestion_ = 0;
    QPointer<QMessageBox> shownBox_;
};

} // namespace ordel

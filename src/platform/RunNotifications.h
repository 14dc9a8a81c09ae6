#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

namespace ordel {

struct SyncJob;
struct SyncResult;

// End-of-run notifications through org.freedesktop.Notifications on the session bus.
// A reachable notification service counts as the user's permission; without one nothing is
// posted. Neither call ever fails or throws. Both block briefly on the bus, so the application
// calls them off its main thread.

/// Nothing to ask for on this desktop: there is no permission prompt before a notification.
void prepareNotifications();

/// Posts the notification for a finished run of `job`. A later run of the same job replaces it.
void postRunNotification(const SyncJob& job, const SyncResult& result);

/// What the notification of a run says.
struct RunNotificationContent {
    /// "sync-" followed by the job's UUID: the same for every run of a job.
    QString identifier;
    QString title;
    QString body;
    /// The job's UUID text (upper case, hyphenated), carried with the "default" action.
    QString jobId;
};
RunNotificationContent runNotificationContent(const SyncJob& job, const SyncResult& result);

/// Turns a click on a posted notification (its "default" action) into the job it was posted for.
/// Create it on a thread with an event loop, after the bus is available.
class RunNotificationResponses : public QObject {
    Q_OBJECT
public:
    explicit RunNotificationResponses(QObject* parent = nullptr);

signals:
    void jobActivated(QUuid jobId);

private slots:
    void onActionInvoked(uint notificationId, const QString& actionKey);
};

} // namespace ordel

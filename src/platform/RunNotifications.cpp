/*
 * Composes the end-of-run notification, posts it over D-Bus and maps a later click back to its
 * job. postRunNotification takes its text from runNotificationContent and records the id the
 * server returns in PostedNotifications; RunNotificationResponses looks that id up when the action
 * signal arrives. Posting and receiving may happen on different threads, so both take the record's
 * mutex. The record lives in memory only, so ids from an earlier process are unknown here.
 */
#include "platform/RunNotifications.h"

#include "model/SyncJob.h"
#include "model/SyncResult.h"
#include "model/Texts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QHash>
#include <QLocale>
#include <QVariantMap>

#include <mutex>

namespace ordel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
constexpr int kCallTimeoutMs = 5000;

/// The server's ids of the notifications this process posted, so a later run replaces its
/// predecessor and a click finds its job. Guarded by mutex.
struct PostedNotifications {
    std::mutex mutex;
    QHash<QString, uint> idByIdentifier;
    QHash<uint, QUuid> jobById;

    static PostedNotifications& shared() {
        static PostedNotifications posted;
        return posted;
    }
};

bool serviceReachable(const QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kService).value())
        return true;
    // Not running yet, but the bus can start an activatable service on the first call, so it
    // counts as reachable.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

QString countText(const char* labelKey, qint64 count) {
    return localized("dashboard.count.help %@ %@",
                     {localized(QString::fromLatin1(labelKey)), QLocale().toString(count)});
}

QString titleKey(const SyncResult& result) {
    // Cancellation wins: a cancelled run that also has errors gets the cancelled title, while its
    // error count still appears in the body.
    if (result.cancelled.value_or(false))
        return QStringLiteral("report.title.cancelled %@");
    return result.errors.empty() ? QStringLiteral("report.title.done %@") : QStringLiteral("report.title.errors %@");
}

} // namespace

void prepareNotifications() {}

RunNotificationContent runNotificationContent(const SyncJob& job, const SyncResult& result) {
    QStringList counts{countText("report.files.copied", result.filesCopied),
                       countText("report.files.deleted", result.filesDeleted)};
    if (!result.errors.empty())
        counts << countText("report.errors", qint64(result.errors.size()));
    const QString jobId = job.id.toString(QUuid::WithoutBraces).toUpper();
    return {QStringLiteral("sync-") + jobId, localized(titleKey(result), {job.displayName()}),
            counts.join(QStringLiteral(" \u00B7 ")), jobId};
}

void postRunNotification(const SyncJob& job, const SyncResult& result) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!serviceReachable(bus))
        return;
    const RunNotificationContent content = runNotificationContent(job, result);
    auto& posted = PostedNotifications::shared();
    uint replacesId = 0;
    {
        // Held for the lookup only: the bus call below can block for up to five seconds, and
        // onActionInvoked needs the same mutex.
        std::lock_guard lock(posted.mutex);
        replacesId = posted.idByIdentifier.value(content.identifier, 0);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("jobId"), content.jobId}};
    // Order and types are fixed by the Notify method: a replaced id of 0 asks for a new
    // notification, and the closing -1 leaves the expiry time to the server.
    call << QStringLiteral("Ordel") << replacesId << QString() << content.title << content.body
         << QStringList{kDefaultAction, localized("notification.action.show")} << hints
         << int(-1);
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid())
        return; // A failed post is dropped: it never touches the run's outcome.
    std::lock_guard lock(posted.mutex);
    // The server may answer with a different id, so the old one is dropped first; when both ids
    // are equal, removing it after the insert would delete the fresh entry.
    posted.jobById.remove(replacesId);
    posted.idByIdentifier.insert(content.identifier, reply.value());
    posted.jobById.insert(reply.value(), job.id);
}

RunNotificationResponses::RunNotificationResponses(QObject* parent) : QObject(parent) {
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                          SLOT(onActionInvoked(uint, QString)));
}

void RunNotificationResponses::onActionInvoked(uint notificationId, const QString& actionKey) {
    if (actionKey != kDefaultAction)
        return;
    QUuid jobId;
    {
        auto& posted = PostedNotifications::shared();
        std::lock_guard lock(posted.mutex);
        jobId = posted.jobById.value(notificationId);
    }
    // An id that this process did not post, such as another program's, was looked up as a null
    // UUID and is ignored. The lock is already released, so a slot may use the record again
    // without a deadlock.
    if (!jobId.isNull())
        emit jobActivated(jobId);
}

} // namespace ordel

#pragma once
// A recording org.freedesktop.Notifications on the private session bus, for tests of what the
// app posts at the end of a run and of what a click on a notification does.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <mutex>
#include <vector>

namespace ordel::test {

/// What the server was sent by one Notify call, and the id it answered with.
struct ReceivedNotification {
    uint id = 0;
    uint replacesId = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

/// The smallest notification server: records each Notify and answers with an id.
class RecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    std::vector<ReceivedNotification> received();

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    QStringList GetCapabilities();

private:
    std::mutex mutex_;
    std::vector<ReceivedNotification> received_;
    uint lastId_ = 0;
};

/// Runs the server on a thread and a bus connection of its own, so a blocking Notify call
/// made by the code under test is answered. The service name is owned while this lives.
class NotificationService {
public:
    static constexpr auto kService = "org.freedesktop.Notifications";
    static constexpr auto kPath = "/org/freedesktop/Notifications";

    NotificationService();
    ~NotificationService();

    /// Whether the object and the service name were both registered.
    bool isRegistered() const { return registered_; }
    RecordingNotificationServer& server() { return server_; }

    /// The user clicked the notification.
    bool click(uint id);

private:
    QThread thread_;
    RecordingNotificationServer server_;
    QDBusConnection bus_;
    bool registered_ = false;
};

} // namespace ordel::test

#pragma once
// Recorders on the private session bus: a notification server that keeps what it is sent and
// can report a click, and a listener for the launcher entry's Update signal.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QThread>
#include <QVariantMap>

#include <mutex>
#include <vector>

namespace ordel::test {

struct ReceivedNotification {
    uint id = 0;
    QString summary;
    QVariantMap hints;
};

/// The smallest org.freedesktop.Notifications: records each Notify and answers with an id.
class RecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    std::vector<ReceivedNotification> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

public slots:
    uint Notify(const QString&, uint replacesId, const QString&, const QString& summary, const QString&,
                const QStringList&, const QVariantMap& hints, int) {
        std::lock_guard lock(mutex_);
        const uint id = replacesId != 0 ? replacesId : ++lastId_;
        received_.push_back({id, summary, hints});
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }

private:
    std::mutex mutex_;
    std::vector<ReceivedNotification> received_;
    uint lastId_ = 0;
};

/// Runs the server on a thread and a bus connection of its own, so a blocking Notify call
/// made by the code under test is answered.
class NotificationService {
public:
    static constexpr auto kService = "org.freedesktop.Notifications";
    static constexpr auto kPath = "/org/freedesktop/Notifications";

    NotificationService() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifications"))) {
        server_.moveToThread(&thread_);
        thread_.start();
        bus_.registerObject(QString::fromLatin1(kPath), &server_, QDBusConnection::ExportAllSlots);
        bus_.registerService(QString::fromLatin1(kService));
    }
    ~NotificationService() {
        bus_.unregisterService(QString::fromLatin1(kService));
        bus_.unregisterObject(QString::fromLatin1(kPath));
        thread_.quit();
        thread_.wait();
    }

    RecordingNotificationServer& server() { return server_; }

    /// The user clicked the notification.
    bool click(uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kService),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        return bus_.send(signal);
    }

private:
    QThread thread_;
    RecordingNotificationServer server_;
    QDBusConnection bus_;
};

/// Keeps the properties of every launcher entry Update seen on the bus.
class LauncherListener : public QObject {
    Q_OBJECT

public:
    LauncherListener() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("launcher-listener"))) {
        bus_.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"),
                     this, SLOT(onUpdate(QString, QVariantMap)));
    }

    QStringList uris;
    std::vector<QVariantMap> updates;

private slots:
    void onUpdate(const QString& uri, const QVariantMap& properties) {
        uris << uri;
        updates.push_back(properties);
    }

private:
    QDBusConnection bus_;
};

} // namespace ordel::test

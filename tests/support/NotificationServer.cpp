/*
 * Plays the desktop's notification service on a session bus and keeps what it was sent. Calls
 * arrive on the service's own thread while the test reads through received, so a mutex guards the
 * list and the id counter.
 */
#include "NotificationServer.h"

#include <QDBusMessage>

namespace ordel::test {

std::vector<ReceivedNotification> RecordingNotificationServer::received() {
    std::lock_guard lock(mutex_);
    return received_;
}

uint RecordingNotificationServer::Notify(const QString&, uint replacesId, const QString&, const QString& summary,
                                         const QString& body, const QStringList& actions, const QVariantMap& hints,
                                         int) {
    std::lock_guard lock(mutex_);
    // A replacement keeps its id: after ids 1 and 2, a call replacing 1 answers 1, and the next
    // new one gets 3.
    const uint id = replacesId != 0 ? replacesId : ++lastId_;
    received_.push_back({id, replacesId, summary, body, actions, hints});
    return id;
}

QStringList RecordingNotificationServer::GetCapabilities() {
    return {QStringLiteral("body"), QStringLiteral("actions")};
}

NotificationService::NotificationService()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-server"))) {
    server_.moveToThread(&thread_);
    thread_.start();
    // The object is registered before the name, so a client that sees the name finds the object
    // behind it.
    registered_ = bus_.registerObject(QString::fromLatin1(kPath), &server_, QDBusConnection::ExportAllSlots)
                  && bus_.registerService(QString::fromLatin1(kService));
}

NotificationService::~NotificationService() {
    bus_.unregisterService(QString::fromLatin1(kService));
    bus_.unregisterObject(QString::fromLatin1(kPath));
    thread_.quit();
    thread_.wait();
}

bool NotificationService::click(uint id) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kService),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    return bus_.send(signal);
}

} // namespace ordel::test

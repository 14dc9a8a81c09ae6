#pragma once
// Recorders on the private session bus: the notification server of tests/support, and a
// listener for the launcher entry's Update signal.

#include "NotificationServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QVariantMap>

#include <vector>

namespace ordel::test {

/// Keeps the properties of every launcher entry Update seen on the bus.
class LauncherListener : public QObject {
    Q_OBJECT

public:
    LauncherListener() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("launcher-listener"))) {
        bus_.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"),
                     this, SLOT(onUpdate(QString, QVariantMap)));
        // The match rule goes out without waiting for the bus; a call answered after it means
        // the bus has it, so no update sent from now on is missed.
        bus_.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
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

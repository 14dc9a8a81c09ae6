#pragma once
// Recorders on the private session bus: the notification server of tests/support, and a
// listener for the launcher entry's Update signal.

#include "NotificationServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QTest>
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
        bus_.connect(QString(), QString(), QString::fromLatin1(kMarkInterface), QStringLiteral("Mark"), this,
                     SLOT(onMark()));
        // The match rules go out without waiting for the bus; a call answered after them means
        // the bus has them, so no update sent from now on is missed.
        bus_.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    }

    QStringList uris;
    std::vector<QVariantMap> updates;

    /// Waits until every update sent on the session bus so far has arrived: the bus keeps the
    /// order of one sender's messages, so a mark sent now arrives after them.
    bool heardAllSentSoFar() {
        const int awaited = ++marksSent_;
        QDBusConnection::sessionBus().send(
            QDBusMessage::createSignal(QStringLiteral("/"), QString::fromLatin1(kMarkInterface), QStringLiteral("Mark")));
        return QTest::qWaitFor([this, awaited] { return marksHeard_ >= awaited; }, 10000);
    }

private slots:
    void onUpdate(const QString& uri, const QVariantMap& properties) {
        uris << uri;
        updates.push_back(properties);
    }
    void onMark() { ++marksHeard_; }

private:
    static constexpr const char* kMarkInterface = "org.ordel.test.LauncherListener";
    QDBusConnection bus_;
    int marksSent_ = 0;
    int marksHeard_ = 0;
};

} // namespace ordel::test

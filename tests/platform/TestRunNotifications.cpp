// End-of-run notifications against a small notification server on the private session bus.

#include "model/SyncJob.h"
#include "model/SyncResult.h"
#include "model/Texts.h"
#include "platform/RunNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <mutex>

using namespace ordel;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

/// What the server was sent by one Notify call.
struct Received {
    uint replacesId = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

} // namespace

/// The smallest notification server: records each Notify and answers with an id.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

public slots:
    uint Notify(const QString&, uint replacesId, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        std::lock_guard lock(mutex_);
        received_.push_back({replacesId, summary, body, actions, hints});
        return replacesId != 0 ? replacesId : ++lastId_;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }

private:
    std::mutex mutex_;
    std::vector<Received> received_;
    uint lastId_ = 0;
};

class TestRunNotifications : public QObject {
    Q_OBJECT

private:
    QThread serverThread_;
    FakeNotificationServer* server_ = nullptr;
    QDBusConnection serverBus_ = QDBusConnection(QStringLiteral("unset"));

    SyncJob job() const {
        SyncJob job;
        job.id = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
        job.name = QStringLiteral("Photos");
        return job;
    }

    void startServer() {
        server_ = new FakeNotificationServer;
        server_->moveToThread(&serverThread_);
        serverThread_.start();
        serverBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-server"));
        QVERIFY(serverBus_.registerObject(kPath, server_, QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus_.registerService(kService));
    }

private slots:
    void cleanupTestCase() {
        serverThread_.quit();
        serverThread_.wait();
        delete server_;
    }

    void withoutServiceNothingFails() {
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());
        prepareNotifications();
        postRunNotification(job(), SyncResult{});
    }

    void postsTitleBodyAndJob() {
        startServer();
        SyncResult result;
        result.filesCopied = 1234;
        result.filesDeleted = 2;
        postRunNotification(job(), result);
        const std::vector<Received> received = server_->received();
        QCOMPARE(received.size(), std::size_t(1));
        QCOMPARE(received[0].summary, localized("report.title.done %@", {job().displayName()}));
        const QString copied = localized("dashboard.count.help %@ %@", {localized("report.files.copied"), QLocale().toString(1234)});
        const QString deleted = localized("dashboard.count.help %@ %@", {localized("report.files.deleted"), "2"});
        QCOMPARE(received[0].body, copied + QStringLiteral(" \u00B7 ") + deleted);
        QCOMPARE(received[0].actions.value(0), QString("default"));
        QCOMPARE(received[0].hints.value("jobId").toString(), QString("0F8FAD5B-D9CB-469F-A165-70867728950E"));
        QCOMPARE(received[0].replacesId, 0u);
    }

    void secondRunReplacesTheFirst() {
        SyncResult result;
        result.cancelled = true;
        result.errors.push_back(SyncError{QUuid::createUuid(), "a", "broken", QDateTime::currentDateTimeUtc()});
        postRunNotification(job(), result);
        const std::vector<Received> received = server_->received();
        QCOMPARE(received.size(), std::size_t(2));
        QVERIFY(received[1].replacesId != 0);
        QCOMPARE(received[1].summary, localized("report.title.cancelled %@", {job().displayName()}));
        QVERIFY(received[1].body.endsWith(localized("dashboard.count.help %@ %@", {localized("report.errors"), "1"})));
    }

    void clickSelectsTheJob() {
        RunNotificationResponses responses;
        QSignalSpy activated(&responses, &RunNotificationResponses::jobActivated);
        const uint id = server_->received().back().replacesId;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        QVERIFY(serverBus_.send(signal));
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.at(0).at(0).value<QUuid>(), job().id);
    }
};

QTEST_GUILESS_MAIN(TestRunNotifications)
#include "TestRunNotifications.moc"

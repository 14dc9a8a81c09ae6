// End-of-run notifications against a small notification server on the private session bus.

#include "model/SyncJob.h"
#include "model/SyncResult.h"
#include "model/Texts.h"
#include "platform/RunNotifications.h"

#include "NotificationServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace ordel;

using ordel::test::NotificationService;
using ordel::test::ReceivedNotification;

// Posts end-of-run notifications and checks what a NotificationService on the session bus
// received. The test functions depend on their order: the first needs a bus without the service,
// the second starts it and leaves it running in notifications_, the third replaces the
// notification posted by the second, and the click test uses the last one received.
// cleanupTestCase then takes the service down.
class TestRunNotifications : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<NotificationService> notifications_;

    SyncJob job() const {
        SyncJob job;
        // The id is fixed so that separate calls describe the same job, which the replacement and
        // click checks rely on.
        job.id = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
        job.name = QStringLiteral("Photos");
        return job;
    }

    void startServer() {
        notifications_ = std::make_unique<NotificationService>();
        QVERIFY(notifications_->isRegistered());
    }

private slots:
    void cleanupTestCase() { notifications_.reset(); }

    void withoutServiceNothingFails() {
        const QString service = QString::fromLatin1(NotificationService::kService);
        // With a service already on the bus, the two calls below would prove nothing.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value());
        prepareNotifications();
        postRunNotification(job(), SyncResult{});
    }

    void postsTitleBodyAndJob() {
        startServer();
        SyncResult result;
        result.filesCopied = 1234;
        result.filesDeleted = 2;
        postRunNotification(job(), result);
        // Read without waiting, so the notification must have reached the server by the time the
        // post returns.
        const std::vector<ReceivedNotification> received = notifications_->server().received();
        QCOMPARE(received.size(), std::size_t(1));
        QCOMPARE(received[0].summary, localized("report.title.done %@", {job().displayName()}));
        // The number is formatted by the current locale, for example 1,234 in English, so the
        // expected text is built the same way.
        const QString copied = localized("dashboard.count.help %@ %@", {localized("report.files.copied"), QLocale().toString(1234)});
        const QString deleted = localized("dashboard.count.help %@ %@", {localized("report.files.deleted"), "2"});
        QCOMPARE(received[0].body, copied + QStringLiteral(" \u00B7 ") + deleted);
        QCOMPARE(received[0].actions.value(0), QString("default"));
        // The hint carries the id in upper case and without the braces used in job().
        QCOMPARE(received[0].hints.value("jobId").toString(), QString("0F8FAD5B-D9CB-469F-A165-70867728950E"));
        // Zero means that no earlier notification is replaced.
        QCOMPARE(received[0].replacesId, 0u);
    }

    void secondRunReplacesTheFirst() {
        SyncResult result;
        result.cancelled = true;
        result.errors.push_back(SyncError{QUuid::createUuid(), "a", "broken", QDateTime::currentDateTimeUtc()});
        postRunNotification(job(), result);
        const std::vector<ReceivedNotification> received = notifications_->server().received();
        // Counts the notification of the previous test as well.
        QCOMPARE(received.size(), std::size_t(2));
        QVERIFY(received[1].replacesId != 0);
        QCOMPARE(received[1].summary, localized("report.title.cancelled %@", {job().displayName()}));
        QVERIFY(received[1].body.endsWith(localized("dashboard.count.help %@ %@", {localized("report.errors"), "1"})));
    }

    void clickSelectsTheJob() {
        RunNotificationResponses responses;
        QSignalSpy activated(&responses, &RunNotificationResponses::jobActivated);
        // A replacing notification keeps the id of the one it replaces, so replacesId names the
        // notification now showing.
        QVERIFY(notifications_->click(notifications_->server().received().back().replacesId));
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.at(0).at(0).value<QUuid>(), job().id);
    }
};

QTEST_GUILESS_MAIN(TestRunNotifications)
#include "TestRunNotifications.moc"

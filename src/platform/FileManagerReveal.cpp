/*
 * Asks the desktop's file manager over D-Bus to select a file, and opens the containing folder
 * when there is no session bus or the call fails.
 */
#include "platform/FileManagerReveal.h"

#include "platform/OpenUrl.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

namespace ordel {

namespace {

void openContainingFolder(const QString& filePath) {
    openUrlInBackground(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

} // namespace

void revealInFileManager(const QString& filePath) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(filePath);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    // The wait for an answer is limited to 5000 ms, after which the call counts as failed.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The path is captured by copy, since the lambda runs after this function has returned.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [filePath](QDBusPendingCallWatcher* finished) {
        if (QDBusPendingReply<>(*finished).isError())
            openContainingFolder(filePath);
        // The watcher has no parent and is still emitting its signal here, so it is deleted later
        // from the event loop.
        finished->deleteLater();
    });
}

} // namespace ordel

// Revealing a file: a file-manager service on the private session bus, and the folder fallback
// through an xdg-open stand-in on PATH when no file manager answers.

#include "platform/FileManagerReveal.h"

#include "TestHome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace ordel;

class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;
    QString startupId;

public slots:
    void ShowItems(const QStringList& uris, const QString& startup) {
        shown = uris;
        startupId = startup;
    }
};

class TestFileManagerReveal : public QObject {
    Q_OBJECT

    QTemporaryDir tools;
    QString openedLog;

    void expectNoFileManager() {
        QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    }

private slots:
    void initTestCase() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // An xdg-open that only records what it was asked to open.
        openedLog = tools.filePath(QStringLiteral("opened.txt"));
        test::writeFile(tools.filePath(QStringLiteral("xdg-open")),
                        QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(openedLog).toUtf8());
        QFile::setPermissions(tools.filePath(QStringLiteral("xdg-open")), QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", tools.path().toUtf8() + ":" + qgetenv("PATH"));
    }

    void asksTheFileManagerToSelectTheFile() {
        FileManagerService service;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &service, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        const QString file = QStringLiteral("/home/someone/.config/ordel/config unreadable.json");
        revealInFileManager(file);
        QTRY_COMPARE(service.shown, QStringList{QUrl::fromLocalFile(file).toString()});
        // Time for a folder opened as well, on the answer, to show in the log.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(openedLog));

        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        expectNoFileManager();
    }

    void opensTheFolderWhenNoFileManagerAnswers() {
        expectNoFileManager();
        QFile::remove(openedLog);
        revealInFileManager(QStringLiteral("/tmp/some folder/config.json"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(openedLog), 10000);
        QTRY_COMPARE(test::readFile(openedLog), QByteArray("file:///tmp/some%20folder"));
    }
};

QTEST_GUILESS_MAIN(TestFileManagerReveal)
#include "TestFileManagerReveal.moc"

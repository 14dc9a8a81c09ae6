#pragma once

#include "SftpServerProcess.h"
#include "TestHome.h"

#include "model/Endpoint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace ordel::test {

/// An SFTP server other than sshd (SftpServerProcess) that lets `keyPath` log in, its host key
/// added to the known_hosts of the current HOME, serving a folder of its own that the tests
/// fill and read directly.
class OtherSftpFixture {
public:
    using Kind = SftpServerProcess::Kind;

    OtherSftpFixture(Kind kind, const QString& keyPath) : server_(kind, root_.path(), keyPath + ".pub"), keyPath_(keyPath) {
        if (!server_.isRunning())
            return;
        QDir().mkpath(QDir::homePath() + "/.ssh");
        QFile knownHosts(QDir::homePath() + "/.ssh/known_hosts");
        if (knownHosts.open(QIODevice::Append))
            knownHosts.write(("[" + server_.host() + "]:" + QString::number(server_.port()) + " " + server_.hostPublicKey() +
                              "\n")
                                 .toUtf8());
    }

    bool isRunning() const { return server_.isRunning(); }
    SftpServerProcess& server() { return server_; }
    /// The served folder on disk.
    QString root() const { return root_.path(); }
    QString path(const QString& relative) const { return root_.filePath(relative); }
    void write(const QString& relative, const QByteArray& content) const { writeFile(path(relative), content); }

    /// An endpoint on the folder `relative` below the served one.
    Endpoint endpoint(const QString& relative = {}) const {
        Endpoint endpoint;
        endpoint.type = EndpointType::sftp;
        endpoint.path = server_.remotePath(relative);
        endpoint.sftpHost = server_.host();
        endpoint.sftpPort = server_.port();
        endpoint.sftpUsername = QStringLiteral("tester");
        endpoint.sftpAuthMethod = SFTPAuth::keyFile(keyPath_);
        return endpoint;
    }

private:
    QTemporaryDir root_;
    SftpServerProcess server_;
    QString keyPath_;
};

} // namespace ordel::test

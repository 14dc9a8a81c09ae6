#pragma once

#include "ProviderContract.h"
#include "ScriptedHostKeyPrompter.h"
#include "SshKeys.h"
#include "SshServer.h"
#include "TestHome.h"

#include "model/Endpoint.h"
#include "providers/SyncProvider.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

namespace ordel::test {

/// A real sshd on loopback with a key-file login, its host key on record, and a folder owned by
/// the login user that the tests fill (the server runs on this machine, so tests look at the
/// files directly).
class SftpFixture {
public:
    explicit SftpFixture(const QStringList& extraConfig = {}) : server_(extraConfig) {
        generateSshKey(keyPath(), QStringLiteral("ed25519"));
        server_.setAuthorizedKeys({publicKeyLine(keyPath())});
        trustServerHostKey(server_);
        QDir().mkpath(root());
        handOver(root());
    }

    /// Starts a test with an empty folder.
    void emptyRoot() const {
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        handOver(root());
    }

    bool isRunning() const { return server_.isRunning(); }
    SshServer& server() { return server_; }
    const SshServer& server() const { return server_; }
    QString keyPath() const { return home_.file(QStringLiteral("id_ed25519")); }
    /// The folder the tests work in, below the login user's home.
    QString root() const { return server_.loginHome() + QStringLiteral("/data"); }
    QString path(const QString& relative) const { return root() + u'/' + relative; }

    Endpoint endpoint(const QString& basePath) const {
        Endpoint endpoint;
        endpoint.type = EndpointType::sftp;
        endpoint.path = basePath;
        endpoint.sftpHost = server_.host();
        endpoint.sftpPort = server_.port();
        endpoint.sftpUsername = server_.loginUser();
        endpoint.sftpAuthMethod = SFTPAuth::keyFile(keyPath());
        return endpoint;
    }
    Endpoint endpoint() const { return endpoint(root()); }

    /// Files made by the tests belong to the login user, as if it had made them.
    void handOver(const QString& path) const {
        if (::geteuid() == 0)
            runTool(QStringLiteral("chown"), {QStringLiteral("-R"), server_.loginUser() + u':', path});
    }
    void write(const QString& relative, const QByteArray& content) const {
        writeFile(path(relative), content);
        handOver(root());
    }

private:
    TestHome home_;
    SshServer server_;
};

/// Names in a folder that are temporary files of a write.
inline QStringList temporaryFilesIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".ordel-*.tmp")}, QDir::Hidden | QDir::Files | QDir::System);
}

} // namespace ordel::test

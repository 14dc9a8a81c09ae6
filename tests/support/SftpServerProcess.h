#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace ordel::test {

/// An SFTP server other than sshd on 127.0.0.1, serving the folder `root` to the one public key
/// in `authorizedKeyPath`: the tests' Go server over pkg/sftp's plain Server (tests/support/gosftp,
/// which runs a handle's writes on several workers beside its other requests), or
/// `rclone serve sftp`. Both replace an existing target on rename, and neither has a shell.
/// They run as the user running the tests.
class SftpServerProcess {
public:
    enum class Kind { goSftp, rclone };

    SftpServerProcess(Kind kind, const QString& root, const QString& authorizedKeyPath);
    ~SftpServerProcess();
    SftpServerProcess(const SftpServerProcess&) = delete;
    SftpServerProcess& operator=(const SftpServerProcess&) = delete;

    /// False when the server could not be started; `errorText()` says why.
    bool isRunning() const { return process_.state() == QProcess::Running && port_ > 0; }
    /// Why it could not start, or what it wrote to its error output.
    QString errorText() { return error_.isEmpty() ? QString::fromUtf8(process_.readAllStandardError()) : error_; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return port_; }
    /// The host's public-key line ("ssh-ed25519 AAAA…").
    QString hostPublicKey() const { return hostKey_; }
    /// The server's absolute SFTP path of the folder `relative` below `root` (rclone shows
    /// `root` as "/", the Go server the file system as it is).
    QString remotePath(const QString& relative) const;
    /// For tests that stall the server with SIGSTOP.
    qint64 processId() const { return process_.processId(); }

private:
    bool startGoSftp(const QString& authorizedKeyPath);
    bool startRclone(const QString& authorizedKeyPath);
    /// Waits until the port takes connections.
    bool waitUntilListening();

    const Kind kind_;
    const QString root_;
    QTemporaryDir dir_;
    QProcess process_;
    QString error_;
    QString hostKey_;
    int port_ = 0;
};

} // namespace ordel::test

#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace ordel::test {

/// A port on 127.0.0.1 that the kernel just handed out and nobody listens on.
int freeLoopbackPort();

/// A TCP port on 127.0.0.1 whose connections the kernel accepts and nobody ever answers.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }
    /// Whether a connection has come, waiting to be answered. Never blocks.
    bool hasBeenReached() const;

private:
    int fd_ = -1;
    int port_ = 0;
};

/// A stalling SFTP subsystem for an `SshServer` (fault injection): the first `served` sessions
/// get OpenSSH's sftp-server, every later one a program that reads and never answers, so the
/// client's SFTP start waits until it gives up or its connection goes.
class StallingSftp {
public:
    explicit StallingSftp(int served);
    /// The sshd_config lines that put it in place of the server's own subsystem.
    QStringList config() const;
    /// The sessions started so far, and those whose program still runs.
    int started() const;
    int running() const;

private:
    QString sessionsFolder() const { return dir_.filePath("sessions"); }

    QTemporaryDir dir_;
};

/// Copies a relaying SFTP subsystem of the tests, a Python program at `sourcePath` below the
/// source tree that imports tests/support/sftp_relay.py, into `folder` beside that relay; the
/// copy's path, empty when a copy failed. The login user must be able to read `folder`.
QString installRelayingSubsystem(const QString& sourcePath, const QString& folder);

/// A real OpenSSH sshd on 127.0.0.1 on a free port: generated host keys (ed25519, ecdsa) in a
/// temporary folder, a log file the test can read, authorized keys the test sets, and, when the
/// tests run as root, an unprivileged login user with a password (removed again at the end).
class SshServer {
public:
    /// `extraConfig`: sshd_config lines placed before the defaults, so they win (e.g. "MaxStartups 2").
    explicit SshServer(const QStringList& extraConfig = {});
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    /// False when sshd could not be started; `errorText()` says why.
    bool isRunning() const { return process_.state() == QProcess::Running; }
    QString errorText() const { return error_; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return port_; }

    /// The user to log in as: the created unprivileged user when root, else the current user.
    QString loginUser() const { return user_; }
    /// That user's password; empty when the tests do not run as root (no password login then).
    QString loginPassword() const { return password_; }
    QString loginHome() const { return home_; }

    /// Replaces the authorized_keys file with these public-key lines (read by sshd at each login).
    void setAuthorizedKeys(const QStringList& publicKeyLines);

    /// The host's public-key line of one type ("ssh-ed25519", "ecdsa-sha2-nistp256"), as ssh-keygen wrote it.
    QString hostPublicKey(const QString& keyType) const;
    /// Path of that host key's .pub file.
    QString hostPublicKeyPath(const QString& keyType) const;

    QString logPath() const { return dir_.filePath("sshd.log"); }
    QString log() const;
    /// Waits until the log holds `text` (true) or `timeoutMs` passed (false).
    bool waitForLog(const QString& text, int timeoutMs = 10000) const;

private:
    bool createLoginUser();
    bool start(const QStringList& extraConfig);
    QString configText(const QStringList& extraConfig) const;

    QTemporaryDir dir_;
    QProcess process_;
    QString error_;
    int port_ = 0;
    QString user_, password_, home_;
    bool createdUser_ = false;
};

} // namespace ordel::test

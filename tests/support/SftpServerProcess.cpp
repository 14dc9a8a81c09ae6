/*
 * Launches one of two SFTP servers as a child process and holds the constructor until it is ready
 * or has failed. The Go server reports its host key and port on standard output, while rclone gets
 * a generated key and a port chosen beforehand and is probed until it accepts connections. A
 * failed start leaves its reason in the error text and the child killed.
 */
#include "SftpServerProcess.h"

#include "SshKeys.h"
#include "SshServer.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ordel::test {

namespace {

// On loopback a port without a listener refuses at once, so the blocking connect serves as a quick
// probe. The server sees a connection that closes straight away.
bool acceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

SftpServerProcess::SftpServerProcess(Kind kind, const QString& root, const QString& authorizedKeyPath)
    : kind_(kind), root_(root) {
    // Must come before the start, because the modifier takes effect when the child is launched.
    endWithThisProcess(process_);
    const bool started = kind == Kind::goSftp ? startGoSftp(authorizedKeyPath) : startRclone(authorizedKeyPath);
    if (!started && process_.state() == QProcess::Running) {
        process_.kill();
        process_.waitForFinished();
    }
}

SftpServerProcess::~SftpServerProcess() {
    if (process_.state() == QProcess::Running) {
        process_.kill(); // also when a test left it stopped
        process_.waitForFinished();
    }
}

QString SftpServerProcess::remotePath(const QString& relative) const {
    const QString base = kind_ == Kind::rclone ? QString() : root_;
    // For "a/b" rclone gives "/a/b" and the Go server with root "/tmp/x" gives "/tmp/x/a/b"; an
    // empty path gives "/" and "/tmp/x".
    return relative.isEmpty() ? (base.isEmpty() ? QStringLiteral("/") : base) : base + u'/' + relative;
}

bool SftpServerProcess::startGoSftp(const QString& authorizedKeyPath) {
    const QString program = qEnvironmentVariable("ORDEL_BINARY_DIR") + "/tests/support/gosftp";
    process_.start(program, {"-root", root_, "-authorized", authorizedKeyPath});
    if (!process_.waitForStarted(5000)) {
        error_ = program + " did not start: " + process_.errorString();
        return false;
    }
    // It prints its host key, then its port once it listens.
    QDeadlineTimer deadline(10000);
    while (port_ == 0 && !deadline.hasExpired() && process_.state() == QProcess::Running) {
        // Waits in short slices so that an exited server or the deadline is noticed soon.
        if (!process_.canReadLine() && !process_.waitForReadyRead(100))
            continue;
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        if (line.startsWith("hostkey "))
            hostKey_ = line.mid(8);
        else if (line.startsWith("port "))
            port_ = line.mid(5).toInt();
    }
    if (port_ == 0)
        error_ = "the Go SFTP server did not listen: " + QString::fromUtf8(process_.readAllStandardError());
    return port_ > 0;
}

bool SftpServerProcess::startRclone(const QString& authorizedKeyPath) {
    const QString hostKeyPath = dir_.filePath("host_ed25519");
    if (!generateSshKey(hostKeyPath, "ed25519")) {
        error_ = "ssh-keygen failed for the rclone host key";
        return false;
    }
    // Keeps the key type and the base64 part and drops the comment.
    hostKey_ = publicKeyLine(hostKeyPath).section(u' ', 0, 1);
    const int port = freeLoopbackPort();
    process_.start("rclone", {"serve", "sftp", root_, "--addr", "127.0.0.1:" + QString::number(port), "--key",
                              hostKeyPath, "--authorized-keys", authorizedKeyPath, "--config", "/dev/null", "-q"});
    if (!process_.waitForStarted(5000)) {
        error_ = "rclone did not start: " + process_.errorString();
        return false;
    }
    // Set before the wait, which probes this port, and reset to 0 on failure so that no unusable
    // port is reported.
    port_ = port;
    if (waitUntilListening())
        return true;
    port_ = 0;
    error_ = "rclone serve sftp did not listen: " + QString::fromUtf8(process_.readAllStandardError());
    return false;
}

bool SftpServerProcess::waitUntilListening() {
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        if (acceptsConnections(port_))
            return true;
        // Serves as a pause that ends early if the server exits, and lets QProcess update its
        // state without an event loop.
        process_.waitForFinished(50); // the server is still starting
    }
    return false;
}

} // namespace ordel::test

/*
 * Sets up a private sshd on loopback, along with listeners and scripts that imitate stuck servers.
 * The server's constructor creates host keys, an authorized_keys file and a login user before it
 * writes the configuration and starts sshd, since the configuration names those files. Readiness
 * and later events are read from sshd's log file. As root it creates a temporary account and
 * deletes it at the end; otherwise it uses the current user.
 */
#include "SshServer.h"

#include "SshKeys.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ordel::test {

namespace {

/// A socket bound to a fresh port on 127.0.0.1, and that port.
int boundLoopbackSocket(int& port) {
    // The port is left at 0 for bind, so the kernel picks a free one and getsockname reads it
    // back. On failure `port` stays 0. The caller closes the descriptor.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    return fd;
}

// Key generation and the HostKey lines both loop over this list, so a type added here reaches
// both.
const QStringList kHostKeyTypes{"ed25519", "ecdsa"};

QString hostKeyFileName(const QString& type) { return "ssh_host_" + type + "_key"; }

QString randomText(int length, const char* alphabet) {
    const int size = int(qstrlen(alphabet));
    QString text;
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(size)]);
    return text;
}

/// Login users are named after the test process that made them ("ordel<pid>-xxxx"); those of
/// processes that ended without cleaning up (a crash, a timeout) go now.
void removeUsersOfEndedTests() {
    // The pattern must match the names createLoginUser makes, or old accounts stay behind. It is
    // anchored at both ends so that other accounts are left alone.
    static const QRegularExpression name(QStringLiteral("^ordel(\\d+)-[a-z0-9]{4}$"));
    QFile passwdFile(QStringLiteral("/etc/passwd"));
    if (!passwdFile.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : passwdFile.readAll().split('\n')) {
        const QString user = QString::fromUtf8(line.left(line.indexOf(':')));
        const auto match = name.match(user);
        // Signal 0 only tests whether the process exists. ESRCH means it is gone; a failure such
        // as EPERM means it still runs, so its user is kept.
        if (match.hasMatch() && ::kill(pid_t(match.captured(1).toLongLong()), 0) != 0 && errno == ESRCH)
            runTool("userdel", {"-r", "-f", user});
    }
}

} // namespace

// The port is released before it is returned, so another program can take it before the caller
// binds it.
int freeLoopbackPort() {
    int port = 0;
    ::close(boundLoopbackSocket(port));
    return port;
}

SilentListener::SilentListener() {
    // The kernel completes the handshake by itself, so clients connect but get no answer.
    fd_ = boundLoopbackSocket(port_);
    ::listen(fd_, 16);
}

SilentListener::~SilentListener() { ::close(fd_); }

bool SilentListener::hasBeenReached() const {
    // A connection the kernel holds for an accept that never comes makes the listener readable.
    pollfd waiting{fd_, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
}

StallingSftp::StallingSftp(int served) {
    // The sessions run as the login user, who must read the script and note each session.
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QDir().mkpath(sessionsFolder());
    QFile::setPermissions(dir_.path(), everyone);
    QFile::setPermissions(sessionsFolder(), everyone);
    QFile script(dir_.filePath("sftp.sh"));
    // Each session counts the earlier ones, then leaves a file named after its process ID. `exec`
    // keeps that ID, so the file also identifies the program that follows. With `served` = 2 the
    // first two sessions count 0 and 1 and get a real SFTP server; the third counts 2 and gets
    // `cat`, which swallows requests without replying.
    if (script.open(QIODevice::WriteOnly))
        script.write(QStringLiteral("started=$(ls '%1' | wc -l)\n"
                                    ": > '%1'/$$\n"
                                    "[ \"$started\" -lt %2 ] && exec /usr/lib/openssh/sftp-server\n"
                                    "exec cat > /dev/null\n")
                         .arg(sessionsFolder())
                         .arg(served)
                         .toUtf8());
    script.setPermissions(everyone);
}

QStringList StallingSftp::config() const { return {"ForceCommand /bin/sh " + dir_.filePath("sftp.sh")}; }

// The files stay after a session ends, so this includes finished sessions.
int StallingSftp::started() const { return int(QDir(sessionsFolder()).entryList(QDir::Files).size()); }

int StallingSftp::running() const {
    int running = 0;
    for (const QString& pid : QDir(sessionsFolder()).entryList(QDir::Files)) {
        QFile status("/proc/" + pid + "/stat");
        // The state follows the name in parentheses; an ended program waiting to be reaped is "Z".
        const QByteArray line = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
        // The last parenthesis is used because the program name may contain one itself. In "12
        // (cat) S 1" the state is two characters after it. A process that is gone has no file,
        // which gives an empty line and is not counted.
        const qsizetype nameEnd = line.lastIndexOf(')');
        if (nameEnd >= 0 && line.mid(nameEnd + 2, 1) != "Z")
            ++running;
    }
    return running;
}

QString installRelayingSubsystem(const QString& sourcePath, const QString& folder) {
    const QString sources = qEnvironmentVariable("ORDEL_SOURCE_DIR") + u'/';
    const QString copy = folder + u'/' + QFileInfo(sourcePath).fileName();
    // QFile::copy does not overwrite, so a folder that already holds either file gives an empty
    // result.
    const bool copied = QFile::copy(sources + "tests/support/sftp_relay.py", folder + "/sftp_relay.py") &&
                        QFile::copy(sources + sourcePath, copy);
    return copied ? copy : QString();
}

SshServer::SshServer(const QStringList& extraConfig) {
    // A temporary folder is private to its owner by default, but the login user must be able to
    // reach authorized_keys in it.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    for (const QString& type : kHostKeyTypes)
        if (!generateSshKey(dir_.filePath(hostKeyFileName(type)), type)) {
            error_ = "ssh-keygen failed for the " + type + " host key";
            return;
        }
    setAuthorizedKeys({});
    if (!createLoginUser())
        return;
    // Another program may take the chosen port before sshd binds it, so each attempt picks a new
    // one.
    for (int attempt = 0; attempt < 5 && !isRunning(); ++attempt)
        start(extraConfig);
}

SshServer::~SshServer() {
    if (isRunning()) {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished();
    }
    // -f: a session of the user that is still closing must not keep the user behind.
    if (createdUser_)
        runTool("userdel", {"-r", "-f", user_});
}

bool SshServer::createLoginUser() {
    // Without root, sshd can log in only the user it runs as, so no account is made and no
    // password is set.
    if (::geteuid() != 0) {
        const passwd* entry = ::getpwuid(::geteuid());
        user_ = entry ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
        home_ = entry ? QString::fromLocal8Bit(entry->pw_dir) : QDir::homePath();
        return true;
    }
    // sshd as root needs its privilege-separation folder.
    QDir().mkpath("/run/sshd");
    removeUsersOfEndedTests();
    user_ = "ordel" + QString::number(::getpid()) + "-" + randomText(4, "abcdefghijklmnopqrstuvwxyz0123456789");
    password_ = randomText(20, "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    home_ = "/home/" + user_;
    // Other test programs may be adding users at the same time; useradd then finds /etc/passwd locked.
    ToolResult added;
    for (int attempt = 0; attempt < 50 && !added.ok(); ++attempt) {
        added = runTool("useradd", {"-m", "-d", home_, "-s", "/bin/sh", user_});
        if (!added.ok())
            QThread::msleep(100);
    }
    if (!added.ok()) {
        error_ = "useradd failed: " + QString::fromUtf8(added.output);
        return false;
    }
    // Set before the password step, so that the destructor removes the account even if chpasswd
    // fails.
    createdUser_ = true;
    ToolResult passwordSet;
    for (int attempt = 0; attempt < 50 && !passwordSet.ok(); ++attempt) {
        // The password goes through stdin because command-line arguments are visible in the
        // process list.
        passwordSet = runTool("chpasswd", {}, (user_ + ":" + password_ + "\n").toUtf8());
        if (!passwordSet.ok())
            QThread::msleep(100);
    }
    if (!passwordSet.ok())
        error_ = "chpasswd failed: " + QString::fromUtf8(passwordSet.output);
    return passwordSet.ok();
}

QString SshServer::configText(const QStringList& extraConfig) const {
    // The extra lines come first because sshd keeps the first value it finds for most keywords:
    // "PasswordAuthentication no" given here beats the "yes" below. An extra Match block would
    // also take in the lines that follow it.
    QStringList lines = extraConfig;
    lines << "ListenAddress 127.0.0.1" << "Port " + QString::number(port_);
    for (const QString& type : kHostKeyTypes)
        lines << "HostKey " + dir_.filePath(hostKeyFileName(type));
    lines << "PidFile none" << "UsePAM no" << "StrictModes no"
          << "AuthorizedKeysFile " + dir_.filePath("authorized_keys")
          << "PubkeyAuthentication yes" << "PasswordAuthentication yes" << "KbdInteractiveAuthentication no"
          << "PermitRootLogin prohibit-password" << "MaxAuthTries 30" << "LogLevel DEBUG1"
          << "Subsystem sftp internal-sftp";
    return lines.join('\n') + '\n';
}

bool SshServer::start(const QStringList& extraConfig) {
    port_ = freeLoopbackPort();
    const QString config = dir_.filePath("sshd_config");
    // sshd appends to its log file, so text from an earlier attempt would otherwise remain.
    QFile::remove(logPath());
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(configText(extraConfig).toUtf8()) < 0) {
        error_ = "cannot write " + config;
        return false;
    }
    // Flushes the configuration to disk before sshd reads it.
    file.close();
    // sshd re-executes itself, so it needs its absolute path.
    endWithThisProcess(process_);
    // -D keeps sshd in the foreground, so QProcess tracks the server itself and not a parent that
    // exits after forking.
    process_.start("/usr/sbin/sshd", {"-D", "-f", config, "-E", logPath()});
    if (!process_.waitForStarted(5000)) {
        error_ = "sshd did not start: " + process_.errorString();
        return false;
    }
    const QString listening = "Server listening on 127.0.0.1 port " + QString::number(port_);
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running && !log().contains(listening))
        process_.waitForFinished(20);
    if (log().contains(listening) && isRunning())
        return true;
    error_ = "sshd did not listen: " + log();
    // QProcess refuses to start while its program still runs, so a failed attempt has to end
    // before the next one.
    process_.kill();
    process_.waitForFinished();
    return false;
}

// sshd reads this file at each login attempt, so new keys apply without a restart.
void SshServer::setAuthorizedKeys(const QStringList& publicKeyLines) {
    QFile file(dir_.filePath("authorized_keys"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write((publicKeyLines.join('\n') + '\n').toUtf8());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

QString SshServer::hostPublicKeyPath(const QString& keyType) const {
    // "ecdsa-sha2-nistp256" selects the ECDSA key; a name without "ecdsa" falls back to ed25519.
    const QString type = keyType.contains("ecdsa") ? "ecdsa" : "ed25519";
    return dir_.filePath(hostKeyFileName(type) + ".pub");
}

QString SshServer::hostPublicKey(const QString& keyType) const {
    QFile file(hostPublicKeyPath(keyType));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

QString SshServer::log() const {
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool SshServer::waitForLog(const QString& text, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    // The log is searched from its start, so text written before the call matches at once, and
    // even a timeout of 0 gets one look.
    while (!log().contains(text)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace ordel::test

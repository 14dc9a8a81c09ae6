#pragma once

// Debian's `rclone serve webdav` as a real WebDAV peer on loopback, and a proxy in front of it
// that refuses chosen moves (tests/rclone/fixtures/refusing_webdav_proxy.py).

#include "SshServer.h" // freeLoopbackPort

#include <QProcess>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ordel::test {

inline bool acceptsConnections(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

/// A program listening on a loopback port, stopped when the object goes.
class LoopbackProcess {
public:
    LoopbackProcess(const QString& program, const QStringList& arguments, int port) : port_(port)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("RCLONE_CONFIG", "/dev/null");
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, arguments);
        // The callers check accepts() and fail on it.
        (void)QTest::qWaitFor([this] { return accepts(); }, 10000);
    }
    ~LoopbackProcess()
    {
        resume();
        process_.kill();
        process_.waitForFinished();
    }
    LoopbackProcess(const LoopbackProcess&) = delete;
    LoopbackProcess& operator=(const LoopbackProcess&) = delete;

    int port() const { return port_; }
    bool accepts() const { return acceptsConnections(port_); }
    void pause() { ::kill(pid_t(process_.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(process_.processId()), SIGCONT); }
    /// Ends the program at once (SIGKILL): its connections drop unanswered.
    void kill()
    {
        process_.kill();
        process_.waitForFinished();
    }

protected:
    /// What the program has printed since the last call.
    QByteArray newOutput() { return process_.readAllStandardOutput(); }

private:
    int port_;
    QProcess process_;
};

/// `rclone serve webdav` over a folder on 127.0.0.1.
class WebdavServer : public LoopbackProcess {
public:
    enum class Access { readWrite, readOnly };
    explicit WebdavServer(const QString& folder, Access access = Access::readWrite, int port = freeLoopbackPort())
        : LoopbackProcess("rclone",
                          QStringList{"serve", "webdav", "-q", "--addr", QString("127.0.0.1:%1").arg(port), folder} +
                              (access == Access::readOnly ? QStringList{"--read-only"} : QStringList{}),
                          port)
    {
    }
    QString url() const { return QString("http://127.0.0.1:%1").arg(port()); }
    /// The connection string of the served folder (vendor owncloud keeps modification times).
    QString fs() const { return QString(":webdav,url='%1',vendor=owncloud:").arg(url()); }
};

/// A proxy in front of `server` that lets the first move onto `target` (a name) pass and refuses
/// the next `refusals`, or leaves them unanswered until the client gives up (`Refusal::hang`).
class RefusingWebdavProxy : public LoopbackProcess {
public:
    enum class Refusal { fail, hang };
    RefusingWebdavProxy(const WebdavServer& server, const QString& target, int refusals,
                        Refusal refusal = Refusal::fail, int port = freeLoopbackPort())
        : LoopbackProcess("python3",
                          QStringList{qEnvironmentVariable("ORDEL_SOURCE_DIR") + "/tests/rclone/fixtures/refusing_webdav_proxy.py",
                                      QString::number(port), QString::number(server.port()), target,
                                      QString::number(refusals)} +
                              (refusal == Refusal::hang ? QStringList{"hang"} : QStringList{}),
                          port)
    {
    }
    QString fs() const { return QString(":webdav,url='http://127.0.0.1:%1',vendor=owncloud:").arg(port()); }
    /// The moves refused so far, held ones included: counted as they arrive.
    int refusedMoves()
    {
        output_ += newOutput();
        return int(output_.count("refused\n"));
    }

private:
    QByteArray output_;
};

} // namespace ordel::test
